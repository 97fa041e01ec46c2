/* SPDX-License-Identifier: MIT */
#include "explain.h"

#include <wse.h>

#include "platform_host.h"

#include "calls.h"
#include "convert.h"
#include "hints.h"
#include "print.h"
#include "read_file.h"
#include "request.h"
#include "suggest.h"
#include "url_query.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Where the filter comes from: what the suggested runs may use, and how messages name it. */
typedef enum { FROM_REQUEST, FROM_ARGUMENTS, FROM_URL } Source;

/* The filter as a daemon builds it: with the library's add functions that mend every client
 * habit and take the bindings in scope when mend is set, printing each habit mended; else with
 * the plain ones, passing the two prefixes. */
static WseFilter *filter_mended(GPtrArray *entries, const WseLimits *limits, gboolean mend)
{
  if (!mend)
    return wf_convert_filter(entries, limits);
  WseFilter *filter = wse_filter_new_with_limits(limits);
  unsigned counts[2] = {0, 0};
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    const unsigned index = ++counts[entry->is_topic ? 0 : 1];
    const WseHabits mended = wf_entry_add(filter, entry, WSE_HABIT_ALL);
    if (mended != WSE_HABIT_NONE)
      wf_print_mended(entry, index, mended);
  }
  return filter;
}

/* Adds the hints on entries, numbered per kind, to hints. Returns the entries with every habit
 * mended that a daemon can mend (WfEntry *), or NULL when the hints mend nothing. */
static GPtrArray *hints_of(GPtrArray *entries, GPtrArray *hints)
{
  g_autoptr(GPtrArray) mended = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  gboolean mended_any = FALSE;
  unsigned counts[2] = {0, 0};
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    WfEntry *fixed = wf_hints_entry(hints, ++counts[entry->is_topic ? 0 : 1], entry, &mended_any);
    if (fixed != NULL)
      g_ptr_array_add(mended, fixed);
  }
  return mended_any ? g_steal_pointer(&mended) : NULL;
}

/* Where the library's message shows an entry otherwise than the request held it (a topic
 * expression with the prefixes rewritten, 'NULL' for a missing dialect), a note with what it
 * held. The entry at fault is the first of its kind that fails on its own, as the library
 * compiles them in order. */
static void add_held_notes(GPtrArray *entries, const GError *error, Source source, GPtrArray *notes)
{
  if (error->domain != WSE_ERROR || error->code > WSE_ERROR_CONTENT_PARSE)
    return;
  const gboolean topics =
      error->code == WSE_ERROR_TOPIC_DIALECT || error->code == WSE_ERROR_TOPIC_PARSE;
  const char *where = source == FROM_REQUEST ? "in the request"
                      : source == FROM_URL   ? "in the query"
                                             : "as given";
  unsigned index = 0;
  for (guint i = 0; i < entries->len; ++i) {
    WfEntry *entry = g_ptr_array_index(entries, i);
    if (entry->is_topic != topics)
      continue;
    ++index;
    g_autoptr(GPtrArray) one = g_ptr_array_new();
    g_ptr_array_add(one, entry);
    g_autoptr(WseFilter) filter = wf_convert_filter(one, NULL);
    g_autoptr(GError) own = NULL;
    if (wse_filter_to_subscription(filter, NULL, &own))
      continue;
    if (own->code != error->code || strcmp(own->message, error->message) != 0)
      return;
    const char *kind = topics ? "topic expression" : "message content filter";
    if ((error->code == WSE_ERROR_TOPIC_DIALECT || error->code == WSE_ERROR_CONTENT_DIALECT) &&
        (entry->dialect == NULL || *entry->dialect == '\0') && strstr(error->message, "'NULL'"))
      g_ptr_array_add(notes, g_strdup_printf("%s %u has %s Dialect attribute %s; the message "
                                             "writes that as 'NULL'",
                                             kind, index,
                                             entry->dialect == NULL ? "no" : "an empty", where));
    if (error->code == WSE_ERROR_TOPIC_PARSE) {
      g_autofree char *quoted =
          g_strdup_printf("failed to parse topic expression '%s'", entry->text);
      if (strcmp(quoted, error->message) != 0)
        g_ptr_array_add(notes, g_strdup_printf("topic expression %u reads '%s' %s; the message "
                                               "quotes it as the library stores it, with the "
                                               "prefix words onvif and vimo",
                                               index, entry->text, where));
    }
    return;
  }
}

/* A rejected filter: the run that shows what it gives once mended (mended NULL: nothing was),
 * then the library's failure with what the entries held. */
static int rejected(GPtrArray *entries, GPtrArray *mended, Source source, const GError *error)
{
  g_autofree char *command = mended != NULL ? wf_suggest_run(mended, source == FROM_URL) : NULL;
  if (command != NULL)
    wf_print_suggestion(command);
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  add_held_notes(entries, error, source, notes);
  return wf_reject(error, notes);
}

/* The filter as a daemon builds it, then what it becomes. */
static int explain_entries(GPtrArray *entries, Source source, const WfOptions *options,
                           GPtrArray *events, const char *events_name)
{
  g_autoptr(WseFilter) filter = filter_mended(entries, options->limits, options->mend_habits);
  g_autoptr(GPtrArray) contents = g_ptr_array_new_with_free_func(g_free);
  unsigned counts[2] = {0, 0};
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    wf_print_entry(entry, ++counts[entry->is_topic ? 0 : 1]);
    if (!entry->is_topic)
      g_ptr_array_add(contents, wf_entry_content_text(entry));
  }
  g_ptr_array_add(contents, NULL);
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) mended = hints_of(entries, hints);
  wf_print_lines("hint: ", hints);

  g_autoptr(GError) error = NULL;
  SubscribeExpression *subscription = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, &error))
    return rejected(entries, mended, source, error);
  wf_print_subscription(subscription, options->calls, (const char *const *)contents->pdata);

  g_autofree char *url_params = NULL;
  if (!wse_filter_to_url_params(filter, &url_params, &error)) {
    subscribe_expression_free(subscription);
    return wf_reject(error, NULL);
  }
  g_autofree char *shown = wf_escape(url_params);
  printf("url parameters: %s\n", shown);

  if (events != NULL)
    wf_print_matches(subscription, events, events_name);
  subscribe_expression_free(subscription);
  return EXIT_SUCCESS;
}

int wf_explain_url(const WfOptions *options, GPtrArray *events, const char *events_name)
{
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GError) error = NULL;
  g_auto(WfUrlQuery) query = {NULL, NULL, NULL};
  if (!wf_url_query_parse(options->url, &query, notes, &error))
    return wf_fail(WF_EXIT_USAGE, error);

  /* The entries that the values give, for the hints; the conversion is the library's own. */
  g_autoptr(GPtrArray) entries = wf_url_query_entries(&query);
  g_autofree char *decoded = NULL;
  if (query.topic != NULL) {
    g_autofree char *shown = wf_escape(query.topic);
    printf("eventtopic%s: %s\n", strcmp(query.topic, query.raw_topic) != 0 ? " (decoded)" : "",
           shown);
  }
  if (query.content != NULL) {
    decoded = wf_entry_content_text(g_ptr_array_index(entries, entries->len - 1));
    g_autofree char *shown = wf_escape(decoded);
    printf("eventcontent (decoded): %s\n", shown);
  }
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) mended = hints_of(entries, hints);
  wf_print_notes(notes);
  wf_print_lines("hint: ", hints);

  SubscribeExpression *subscription = NULL;
  if (!wse_url_params_to_subscription_with_limits(query.topic, query.content, options->limits,
                                                  &subscription, &error))
    return rejected(entries, mended, FROM_URL, error);
  const char *contents[] = {decoded, NULL};
  wf_print_subscription(subscription, options->calls, decoded != NULL ? contents : contents + 1);
  if (events != NULL)
    wf_print_matches(subscription, events, events_name);
  subscribe_expression_free(subscription);
  return EXIT_SUCCESS;
}

int wf_explain_request(const WfOptions *options, GPtrArray *events, const char *events_name)
{
  const char *name = wf_input_name(options->request);
  g_autofree char *data = NULL;
  gsize length = 0;
  g_autoptr(GError) error = NULL;
  if (!wf_read_file(options->request, &data, &length, &error)) {
    g_prefix_error(&error, "%s: ", name);
    return wf_fail(WF_EXIT_USAGE, error);
  }
  g_autoptr(WfRequest) request =
      wf_request_parse(data, length, name, WSE_TOPIC_NAME_SPACE_VENDOR, &error);
  if (request == NULL)
    return wf_fail(WF_EXIT_USAGE, error);

  printf("request: %s (SOAP %s), %u topic expression%s, %u message content filter%s\n",
         request->operation, request->soap_version, request->topics->len,
         request->topics->len == 1 ? "" : "s", request->contents->len,
         request->contents->len == 1 ? "" : "s");
  wf_print_notes(request->notes);

  g_autoptr(GPtrArray) entries = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  for (guint i = 0; i < request->topics->len; ++i) {
    const WfTopicExpression *topic = g_ptr_array_index(request->topics, i);
    WfEntry *entry =
        wf_entry_new(TRUE, topic->dialect, topic->text, topic->onvif_prefix, topic->vimo_prefix);
    entry->bindings = g_strdupv(topic->bindings);
    g_ptr_array_add(entries, entry);
  }
  for (guint i = 0; i < request->contents->len; ++i) {
    const WfMessageContent *content = g_ptr_array_index(request->contents, i);
    g_ptr_array_add(entries, wf_entry_new(FALSE, content->dialect, content->text, NULL, NULL));
  }
  return explain_entries(entries, FROM_REQUEST, options, events, events_name);
}

int wf_explain_arguments(const WfOptions *options, GPtrArray *events, const char *events_name)
{
  g_autoptr(GPtrArray) entries = wf_options_entries(options);
  return explain_entries(entries, FROM_ARGUMENTS, options, events, events_name);
}
