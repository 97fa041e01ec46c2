/* SPDX-License-Identifier: MIT */
#include "hints.h"

#include <wse.h>

#include "platform_cgi.h"

#include "request.h"

#include <string.h>

WfEntry *wf_entry_new(gboolean is_topic, const char *dialect, const char *text,
                      const char *onvif_prefix, const char *vimo_prefix)
{
  WfEntry *entry = g_new0(WfEntry, 1);
  entry->is_topic = is_topic;
  entry->dialect = g_strdup(dialect);
  entry->text = g_strdup(text);
  entry->onvif_prefix = g_strdup(onvif_prefix);
  entry->vimo_prefix = g_strdup(vimo_prefix);
  return entry;
}

void wf_entry_free(WfEntry *entry)
{
  if (entry == NULL)
    return;
  g_free(entry->dialect);
  g_free(entry->text);
  g_free(entry->onvif_prefix);
  g_free(entry->vimo_prefix);
  g_free(entry);
}

static gboolean is_url_encoded(const WfEntry *entry)
{
  return entry->dialect != NULL && strcmp(entry->dialect, WSE_DIALECT_ITEM_FILTER_URLENCODED) == 0;
}

char *wf_entry_content_text(const WfEntry *entry)
{
  char *text = g_strdup(entry->text);
  if (is_url_encoded(entry))
    CGI_decode(text);
  return text;
}

/* The prefix of the first level (the text before its first ':') that has one other than
 * vimo_prefix, or NULL. (g_free) */
static char *foreign_prefix(const char *text, const char *vimo_prefix)
{
  for (const char *level = text;;) {
    const size_t size = strcspn(level, "/|");
    const char *colon = memchr(level, ':', size);
    if (colon != NULL && colon > level) {
      const gsize length = (gsize)(colon - level);
      if (vimo_prefix == NULL || strlen(vimo_prefix) != length ||
          strncmp(level, vimo_prefix, length) != 0)
        return g_strndup(level, length);
    }
    if (level[size] == '\0')
      return NULL;
    level += size + 1;
  }
}

static const char white_space[] = " \t\r\n";

static char *without_white_space(const char *text)
{
  GString *out = g_string_sized_new(strlen(text));
  for (const char *c = text; *c != '\0'; ++c) {
    if (strchr(white_space, *c) == NULL)
      g_string_append_c(out, *c);
  }
  return g_string_free(out, FALSE);
}

static WfEntry *hints_topic(GPtrArray *hints, unsigned index, const WfEntry *entry)
{
  if (*entry->text == '\0') {
    g_ptr_array_add(hints, g_strdup_printf("topic expression %u is empty, and an empty text is "
                                           "no topic expression; a daemon that accepts it must "
                                           "leave it out",
                                           index));
    return NULL;
  }
  g_autoptr(WfEntry) mended =
      wf_entry_new(TRUE, entry->dialect, entry->text, entry->onvif_prefix, entry->vimo_prefix);
  if (entry->dialect == NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself, such as ConcreteSet",
                                    index));
    mended->dialect = g_strdup(WSE_DIALECT_CONCRETE_SET);
  }
  g_autofree char *prefix =
      entry->onvif_prefix == NULL ? foreign_prefix(entry->text, entry->vimo_prefix) : NULL;
  if (prefix != NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u uses the prefix %s, but no prefix is "
                                    "bound to " WSE_TOPIC_NAME_SPACE_ONVIF " where it stands; "
                                    "clients generated from the WSDLs often leave out that "
                                    "declaration, and a daemon may bind %s to it itself",
                                    index, prefix, prefix));
    mended->onvif_prefix = g_steal_pointer(&prefix);
  }
  if (strpbrk(entry->text, white_space) != NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("topic expression %u holds white space, such as blanks "
                                    "around '|' or '/', which no topic expression may hold; a "
                                    "daemon that accepts it must remove the white space first",
                                    index));
    g_free(mended->text);
    mended->text = without_white_space(entry->text);
  }
  return g_steal_pointer(&mended);
}

/* “ ” ‘ ’ in UTF-8 */
static const char *const typographic_quotes[] = {"\xe2\x80\x9c", "\xe2\x80\x9d", "\xe2\x80\x98",
                                                 "\xe2\x80\x99"};

static char *replace_typographic_quotes(const char *text)
{
  GString *out = g_string_sized_new(strlen(text));
  for (const char *c = text; *c != '\0';) {
    size_t i = 0;
    while (i < G_N_ELEMENTS(typographic_quotes) &&
           strncmp(c, typographic_quotes[i], strlen(typographic_quotes[i])) != 0)
      ++i;
    if (i < G_N_ELEMENTS(typographic_quotes)) {
      g_string_append_c(out, '"');
      c += strlen(typographic_quotes[i]);
    } else {
      g_string_append_c(out, *c++);
    }
  }
  return g_string_free(out, FALSE);
}

/* text with each string between single quotes, outside the strings between double quotes,
 * written between double quotes; *found tells whether there was one. NULL when one of them
 * cannot be written so: it holds a double quote or a line feed, or is not closed. */
static char *single_quotes_doubled(const char *text, gboolean *found)
{
  g_autoptr(GString) out = g_string_sized_new(strlen(text));
  gboolean mendable = TRUE;
  *found = FALSE;
  for (const char *c = text; *c != '\0';) {
    if (*c == '"') {
      /* As the lexer reads a string: up to the next double quote or line feed. */
      const size_t length = strcspn(c + 1, "\"\n");
      const size_t taken = 1 + length + (c[1 + length] != '\0' ? 1 : 0);
      g_string_append_len(out, c, (gssize)taken);
      c += taken;
    } else if (*c == '\'') {
      *found = TRUE;
      const size_t length = strcspn(c + 1, "'\"\n");
      if (c[1 + length] != '\'') {
        mendable = FALSE;
        break;
      }
      g_string_append_c(out, '"');
      g_string_append_len(out, c + 1, (gssize)length);
      g_string_append_c(out, '"');
      c += length + 2;
    } else {
      g_string_append_c(out, *c++);
    }
  }
  return mendable ? g_string_free(g_steal_pointer(&out), FALSE) : NULL;
}

static WfEntry *hints_content(GPtrArray *hints, unsigned index, const WfEntry *entry)
{
  g_autofree char *text = wf_entry_content_text(entry);
  if (*text == '\0') {
    g_ptr_array_add(hints, g_strdup_printf("message content filter %u is empty, and an empty "
                                           "text is no ItemFilter; a daemon that accepts it must "
                                           "leave it out",
                                           index));
    return NULL;
  }
  g_autoptr(WfEntry) mended = wf_entry_new(FALSE, entry->dialect, NULL, NULL, NULL);
  if (entry->dialect == NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u has no Dialect attribute, which "
                                    "WS-BaseNotification requires; a daemon that accepts it must "
                                    "supply a dialect itself, such as ItemFilter",
                                    index));
    mended->dialect = g_strdup(WSE_DIALECT_ITEM_FILTER);
  }
  for (size_t i = 0; i < G_N_ELEMENTS(typographic_quotes); ++i) {
    if (strstr(text, typographic_quotes[i]) == NULL)
      continue;
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u holds the typographic quote %s, "
                                    "as a text copied from a document does; ItemFilter strings "
                                    "are delimited by \" only, and a daemon that accepts it must "
                                    "replace such quotes by \" first",
                                    index, typographic_quotes[i]));
    char *replaced = replace_typographic_quotes(text);
    g_free(text);
    text = replaced;
    break;
  }
  gboolean single = FALSE;
  char *doubled = single_quotes_doubled(text, &single);
  if (single && doubled != NULL) {
    g_ptr_array_add(hints,
                    g_strdup_printf("message content filter %u writes strings between single "
                                    "quotes, as XPath allows; ItemFilter strings are delimited "
                                    "by \" only, so a daemon that accepts it must pass %s",
                                    index, doubled));
    g_free(text);
    text = doubled;
  } else {
    g_free(doubled);
    if (single)
      g_ptr_array_add(hints, g_strdup_printf("message content filter %u writes a string between "
                                             "single quotes; ItemFilter strings are delimited by "
                                             "\" only",
                                             index));
  }
  /* Encoded again only when mended: the client's own escapes stay as they were. */
  g_autofree char *decoded = wf_entry_content_text(entry);
  if (strcmp(text, decoded) == 0)
    mended->text = g_strdup(entry->text);
  else
    mended->text = is_url_encoded(entry) ? CGI_encode(text) : g_strdup(text);
  return g_steal_pointer(&mended);
}

WfEntry *wf_hints_entry(GPtrArray *hints, unsigned index, const WfEntry *entry,
                        gboolean *mended_any)
{
  WfEntry *mended =
      entry->is_topic ? hints_topic(hints, index, entry) : hints_content(hints, index, entry);
  if (mended == NULL) {
    *mended_any = TRUE;
    return NULL;
  }
  const gboolean same = g_strcmp0(mended->dialect, entry->dialect) == 0 &&
                        strcmp(mended->text, entry->text) == 0 &&
                        g_strcmp0(mended->onvif_prefix, entry->onvif_prefix) == 0 &&
                        g_strcmp0(mended->vimo_prefix, entry->vimo_prefix) == 0;
  if (!same)
    *mended_any = TRUE;
  return mended;
}
