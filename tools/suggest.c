/* SPDX-License-Identifier: MIT */
#include "suggest.h"

#include <wse.h>

#include "calls.h"
#include "convert.h"
#include "dialects.h"
#include "hints.h"
#include "options.h"
#include "url_query.h"

#include <string.h>

/* word as a POSIX shell reads it back: as it is when plain, else between single quotes. */
static void append_word(GString *command, const char *word)
{
  gboolean plain = *word != '\0';
  for (const char *c = word; plain && *c != '\0'; ++c)
    plain = g_ascii_isalnum(*c) || *c == '_' || *c == '.' || *c == '-';
  g_string_append_c(command, ' ');
  if (plain) {
    g_string_append(command, word);
  } else {
    g_autofree char *quoted = g_shell_quote(word);
    g_string_append(command, quoted);
  }
}

/* The options of a run with --topic and --content that passes entries, leaving out the prefix
 * options that omit asks to (bit 0 the ONVIF one, bit 1 the vendor one). FALSE when no such run
 * can pass them: one dialect and one pair of prefixes go with all --topic expressions, one
 * dialect with all --content filters. */
static gboolean options_for(GPtrArray *entries, unsigned omit, WfOptions *options)
{
  g_autoptr(GPtrArray) topics = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) contents = g_ptr_array_new_with_free_func(g_free);
  const WfEntry *topic = NULL;
  const WfEntry *content = NULL;
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    const WfEntry **first = entry->is_topic ? &topic : &content;
    /* A suggested command is printed on one line, for a reader to copy. */
    if (entry->dialect == NULL || !wf_is_one_line(entry->text))
      return FALSE;
    if (*first == NULL)
      *first = entry;
    else if (strcmp(entry->dialect, (*first)->dialect) != 0 ||
             g_strcmp0(entry->onvif_prefix, (*first)->onvif_prefix) != 0 ||
             g_strcmp0(entry->vimo_prefix, (*first)->vimo_prefix) != 0)
      return FALSE;
    g_ptr_array_add(entry->is_topic ? topics : contents, g_strdup(entry->text));
  }
  if (topic == NULL && content == NULL)
    return FALSE;
  if (topic != NULL) {
    if (strcmp(topic->dialect, WF_DEFAULT_TOPIC_DIALECT) != 0)
      options->topic_dialect = g_strdup(wf_dialect_name(TRUE, topic->dialect));
    if ((omit & 1) == 0 && g_strcmp0(topic->onvif_prefix, WF_DEFAULT_ONVIF_PREFIX) != 0)
      options->onvif_prefix = g_strdup(topic->onvif_prefix != NULL ? topic->onvif_prefix : "");
    if ((omit & 2) == 0 && g_strcmp0(topic->vimo_prefix, WF_DEFAULT_VIMO_PREFIX) != 0)
      options->vimo_prefix = g_strdup(topic->vimo_prefix != NULL ? topic->vimo_prefix : "");
    g_ptr_array_add(topics, NULL);
    options->topics = (char **)g_ptr_array_free(g_steal_pointer(&topics), FALSE);
  }
  if (content != NULL) {
    if (strcmp(content->dialect, WF_DEFAULT_CONTENT_DIALECT) != 0)
      options->content_dialect = g_strdup(wf_dialect_name(FALSE, content->dialect));
    g_ptr_array_add(contents, NULL);
    options->contents = (char **)g_ptr_array_free(g_steal_pointer(&contents), FALSE);
  }
  return TRUE;
}

static char *arguments_command(const WfOptions *options)
{
  GString *command = g_string_new("wse-filter");
  const char *const named[][2] = {{"--topic-dialect", options->topic_dialect},
                                  {"--onvif-prefix", options->onvif_prefix},
                                  {"--vimo-prefix", options->vimo_prefix}};
  for (size_t i = 0; i < G_N_ELEMENTS(named); ++i) {
    if (named[i][1] != NULL) {
      append_word(command, named[i][0]);
      append_word(command, named[i][1]);
    }
  }
  for (char **topic = options->topics; topic != NULL && *topic != NULL; ++topic) {
    append_word(command, "--topic");
    append_word(command, *topic);
  }
  if (options->content_dialect != NULL) {
    append_word(command, "--content-dialect");
    append_word(command, options->content_dialect);
  }
  for (char **content = options->contents; content != NULL && *content != NULL; ++content) {
    append_word(command, "--content");
    append_word(command, *content);
  }
  return g_string_free(command, FALSE);
}

/* The shortest run with --topic and --content whose subscription is the one mended gives, or
 * NULL when there is none. (g_free) */
static char *suggest_arguments(GPtrArray *mended)
{
  g_autofree char *wanted = wf_convert_calls(mended);
  if (wanted == NULL)
    return NULL;
  /* The prefix options are left out where their defaults give the same subscription, as they
   * do for a request that binds nothing to the vendor's name space and uses no vendor prefix. */
  for (unsigned omit = 3;; --omit) {
    WfOptions options = {0};
    char *command = NULL;
    if (options_for(mended, omit, &options)) {
      g_autoptr(GPtrArray) entries = wf_options_entries(&options);
      g_autofree char *calls = wf_convert_calls(entries);
      if (calls != NULL && strcmp(calls, wanted) == 0)
        command = arguments_command(&options);
    }
    wf_options_clear(&options);
    if (command != NULL || omit == 0)
      return command;
  }
}

/* Whether a run with --url QUERY converts, with the query read as that run reads it. */
static gboolean url_converts(const char *text)
{
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  g_auto(WfUrlQuery) query = {NULL, NULL, NULL};
  return wf_url_query_parse(text, &query, notes, NULL) &&
         wse_url_params_to_subscription(query.topic, query.content, NULL, NULL);
}

/* A run with --url that passes mended, or NULL when it does not convert. The topic value is
 * escaped so that decoding it once gives the expressions back. (g_free) */
static char *suggest_url(GPtrArray *mended)
{
  g_autoptr(GString) topic = NULL;
  const char *content = NULL;
  for (guint i = 0; i < mended->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(mended, i);
    if (!entry->is_topic) {
      content = entry->text;
      continue;
    }
    if (topic == NULL)
      topic = g_string_new("eventtopic=");
    else
      g_string_append_c(topic, ',');
    g_autofree char *escaped = g_uri_escape_string(entry->text, ":/|", FALSE);
    g_string_append(topic, escaped);
  }
  if (topic == NULL && content == NULL)
    return NULL;
  g_autoptr(GString) query = g_string_new(topic != NULL ? topic->str : "");
  if (content != NULL)
    g_string_append_printf(query, "%seventcontent=%s", topic != NULL ? "&" : "", content);
  if (!wf_is_one_line(query->str) || !url_converts(query->str))
    return NULL;
  GString *command = g_string_new("wse-filter");
  append_word(command, "--url");
  append_word(command, query->str);
  return g_string_free(command, FALSE);
}

char *wf_suggest_run(GPtrArray *mended, gboolean from_url)
{
  return from_url ? suggest_url(mended) : suggest_arguments(mended);
}
