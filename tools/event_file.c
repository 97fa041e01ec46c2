/* SPDX-License-Identifier: MIT */
#include "event_file.h"

#include "platform_host.h"

#include <string.h>

/* Turns text with one event per line into WfEvent records, and turns a record into a platform
   event or back into text. Parsing narrows from the whole text to lines, words and items, and the
   first bad word discards the events read before it. The outer array owns its events and each
   event owns its items, so unreferencing the outer array frees everything through the two free
   functions. */
static void item_free(gpointer data)
{
  WfItem *item = data;
  g_free(item->key);
  g_free(item->value);
  g_free(item->name_space);
  g_free(item);
}

static void event_entry_free(gpointer data)
{
  WfEvent *event = data;
  g_ptr_array_unref(event->items);
  g_free(event);
}

/* key=value, or key=value@namespace: the last '@' starts the name space. */
static WfItem *parse_item(const char *word)
{
  /* The first '=' ends the key, so a value may itself hold '=' and '@': "a=b=c@d@e" gives key "a",
     value "b=c@d" and name space "e". An empty key is refused, an empty value is not. */
  const char *equals = strchr(word, '=');
  if (equals == NULL || equals == word)
    return NULL;
  const char *value = equals + 1;
  const char *at = strrchr(value, '@');
  if (at != NULL && at[1] == '\0')
    return NULL;
  WfItem *item = g_new0(WfItem, 1);
  item->key = g_strndup(word, (gsize)(equals - word));
  item->value = at != NULL ? g_strndup(value, (gsize)(at - value)) : g_strdup(value);
  item->name_space = at != NULL ? g_strdup(at + 1) : NULL;
  return item;
}

static WfEvent *parse_line(const char *line, unsigned number, const char *name, GError **error)
{
  g_autoptr(GPtrArray) items = g_ptr_array_new_with_free_func(item_free);
  g_auto(GStrv) words = g_strsplit_set(line, " \t", -1);
  for (char **word = words; *word != NULL; ++word) {
    /* Two separators in a row give an empty word, which is no item. */
    if (**word == '\0')
      continue;
    WfItem *item = parse_item(*word);
    if (item == NULL) {
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                  "%s:%u: '%s' is not an item key=value or key=value@namespace", name, number,
                  *word);
      return NULL;
    }
    g_ptr_array_add(items, item);
  }
  WfEvent *event = g_new0(WfEvent, 1);
  event->line = number;
  event->items = g_steal_pointer(&items);
  return event;
}

GPtrArray *wf_event_file_parse(const char *text, gsize length, const char *name, GError **error)
{
  /* g_strsplit stops at the first NUL, so later events would be lost silently. length serves this
     check only; text must also be NUL-terminated. */
  if (memchr(text, '\0', length) != NULL) {
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                "%s: holds a NUL byte; events are text", name);
    return NULL;
  }
  g_autoptr(GPtrArray) events = g_ptr_array_new_with_free_func(event_entry_free);
  g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
  unsigned number = 0;
  for (char **line = lines; *line != NULL; ++line) {
    /* Counted before comments and empty lines are skipped, so that messages give the line of the
       input. */
    ++number;
    char *trimmed = g_strstrip(*line); /* also drops the carriage return of CRLF files */
    if (*trimmed == '\0' || *trimmed == '#')
      continue;
    WfEvent *event = parse_line(trimmed, number, name, error);
    if (event == NULL)
      return NULL;
    g_ptr_array_add(events, event);
  }
  return g_steal_pointer(&events);
}

Event *wf_event_build(const WfEvent *event)
{
  Event *built = event_new();
  for (guint i = 0; i < event->items->len; ++i) {
    const WfItem *item = g_ptr_array_index(event->items, i);
    event_add_item(built, item->key, item->value, item->name_space);
  }
  return built;
}

char *wf_event_describe(const WfEvent *event)
{
  GString *text = g_string_new(NULL);
  for (guint i = 0; i < event->items->len; ++i) {
    const WfItem *item = g_ptr_array_index(event->items, i);
    if (i > 0)
      g_string_append_c(text, ' ');
    g_string_append_printf(text, "%s=%s", item->key, item->value);
    if (item->name_space != NULL)
      g_string_append_printf(text, "@%s", item->name_space);
  }
  return g_string_free(text, FALSE);
}
