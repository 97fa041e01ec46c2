/* SPDX-License-Identifier: MIT */
#include "url_query.h"

#include <wse.h>

#include "hints.h"

#include <string.h>

/* GLib's URI parser would normalise escapes in the query, and the content value must reach the
 * library as it stands, so only the '?' and the '#' are looked for here. */
static char *query_of(const char *text, GPtrArray *notes)
{
  const char *scheme = g_uri_peek_scheme(text);
  if (*text != '?' && *text != '/' && scheme == NULL)
    return g_strdup(text);
  const char *mark = strchr(text, '?');
  if (mark == NULL) {
    g_ptr_array_add(notes, g_strdup("the URL has no query"));
    return g_strdup("");
  }
  return g_strndup(mark + 1, strcspn(mark + 1, "#"));
}

/* The two parameters of a query, separated at "&" as a daemon does, and their values as they
 * stand; other parameters are noted and left out. */
static gboolean split_query(const char *query, char **topic, char **content, GPtrArray *notes,
                            GError **error)
{
  g_auto(GStrv) pieces = g_strsplit(query, "&", -1);
  for (char **piece = pieces; *piece != NULL; ++piece) {
    if (**piece == '\0')
      continue;
    char **slot = NULL;
    if (g_str_has_prefix(*piece, "eventtopic="))
      slot = topic;
    else if (g_str_has_prefix(*piece, "eventcontent="))
      slot = content;
    if (slot == NULL) {
      g_ptr_array_add(notes, g_strdup_printf("ignored the query parameter '%s'", *piece));
      continue;
    }
    const char *equals = strchr(*piece, '=');
    if (*slot != NULL) {
      g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                  "the query has more than one %.*s parameter", (int)(equals - *piece), *piece);
      return FALSE;
    }
    *slot = g_strdup(equals + 1);
  }
  return TRUE;
}

/* The topic value's percent-escapes are decoded once, as a URL carries it; the library decodes
 * nothing in it. */
static char *topic_decode(const char *value, GPtrArray *notes)
{
  char *decoded = g_uri_unescape_string(value, NULL);
  if (decoded != NULL)
    return decoded;
  g_ptr_array_add(notes, g_strdup("the eventtopic value holds a '%' that starts no escape, or "
                                  "%00; it is passed as it stands"));
  return g_strdup(value);
}

gboolean wf_url_query_parse(const char *text, WfUrlQuery *query, GPtrArray *notes, GError **error)
{
  g_autofree char *own = query_of(text, notes);
  if (!split_query(own, &query->raw_topic, &query->content, notes, error))
    return FALSE;
  if (query->raw_topic == NULL && query->content == NULL)
    g_ptr_array_add(notes, g_strdup("the query has neither eventtopic= nor eventcontent="));
  if (query->raw_topic != NULL)
    query->topic = topic_decode(query->raw_topic, notes);
  return TRUE;
}

void wf_url_query_clear(WfUrlQuery *query)
{
  g_clear_pointer(&query->raw_topic, g_free);
  g_clear_pointer(&query->topic, g_free);
  g_clear_pointer(&query->content, g_free);
}

GPtrArray *wf_url_query_entries(const WfUrlQuery *query)
{
  GPtrArray *entries = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  if (query->topic != NULL) {
    g_auto(GStrv) pieces = g_strsplit(query->topic, ",", -1);
    for (guint i = 0; pieces[i] != NULL; ++i)
      g_ptr_array_add(entries,
                      wf_entry_new(TRUE, WSE_DIALECT_CONCRETE_SET, pieces[i], "onvif", "vimo"));
  }
  if (query->content != NULL)
    g_ptr_array_add(entries, wf_entry_new(FALSE, WSE_DIALECT_ITEM_FILTER_URLENCODED, query->content,
                                          NULL, NULL));
  return entries;
}
