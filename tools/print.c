/* SPDX-License-Identifier: MIT */
#include "print.h"

#include "platform_host.h"

#include "calls.h"
#include "dialects.h"
#include "event_file.h"

#include <stdio.h>
#include <string.h>

/* Writes results to standard output, and failures, notes, hints and warnings to standard error.
   Entry texts, error messages and event descriptions pass through wf_escape on their way out.
   print_failure, wf_print_lines and wf_print_suggestion flush standard output first, so that the
   two streams keep their order when both go to one place. wf_fail, wf_reject and wf_usage_error
   return an exit status, which lets a caller report and return in one step. */
void wf_print_entry(const WfEntry *entry, unsigned index)
{
  g_autofree char *dialect = wf_dialect_label(entry->dialect);
  g_autofree char *text = wf_escape(entry->text);
  const char *shown = *text != '\0' ? text : "(empty)";
  if (entry->is_topic) {
    g_autofree char *onvif = entry->onvif_prefix != NULL ? wf_escape(entry->onvif_prefix) : NULL;
    g_autofree char *vimo = entry->vimo_prefix != NULL ? wf_escape(entry->vimo_prefix) : NULL;
    printf("topic %u (%s, ONVIF prefix %s, vendor prefix %s): %s\n", index, dialect,
           onvif != NULL ? onvif : "none", vimo != NULL ? vimo : "none", shown);
  } else {
    printf("content %u (%s): %s\n", index, dialect, shown);
  }
}

void wf_print_mended(const WfEntry *entry, unsigned index, WseHabits mended)
{
  g_autoptr(GFlagsClass) habits = g_type_class_ref(WSE_TYPE_HABITS);
  g_autoptr(GString) line = g_string_new(NULL);
  /* WSE_HABIT_ALL is passed over because it shares a bit with every habit and would be listed
     beside the real ones. Each nick brings its own leading blank, which is why the format below
     has none after the colon. */
  for (guint v = 0; v < habits->n_values; ++v) {
    const GFlagsValue *value = &habits->values[v];
    if (value->value != WSE_HABIT_ALL && (mended & value->value) != 0)
      g_string_append_printf(line, " %s", value->value_nick);
  }
  printf("mended: %s %u:%s\n", entry->is_topic ? "topic" : "content", index, line->str);
}

static const char *error_code_name(int code)
{
  g_autoptr(GEnumClass) codes = g_type_class_ref(WSE_TYPE_ERROR);
  const GEnumValue *value = g_enum_get_value(codes, code);
  return value != NULL ? value->value_name : "unknown code";
}

/* The line of a failure: the library's message and code, or the tool's own message. */
static void print_failure(const GError *error)
{
  fflush(stdout);
  g_autofree char *message = wf_escape(error->message);
  /* A code has meaning only within its domain, so an error of GLib or of the tool itself is
     printed without a code name that would belong to something else. */
  if (error->domain == WSE_ERROR)
    fprintf(stderr, "wse-filter: %s (%s, code %d)\n", message, error_code_name(error->code),
            error->code);
  else
    fprintf(stderr, "wse-filter: %s\n", message);
}

int wf_fail(int status, const GError *error)
{
  print_failure(error);
  return status;
}

/* The fault that a daemon answers the request with, after the failure and its notes. */
int wf_reject(const GError *error, GPtrArray *notes)
{
  /* The order is failure, notes, fault. notes may be NULL, and an error that maps to no fault
     leaves out the last line without changing the status. */
  print_failure(error);
  if (notes != NULL)
    wf_print_notes(notes);
  const char *fault = wse_error_to_fault(error);
  if (fault != NULL)
    fprintf(stderr, "fault: wsnt:%s\n", fault);
  return WF_EXIT_REJECTED;
}

int wf_usage_error(const char *message)
{
  fprintf(stderr, "wse-filter: %s\nRun 'wse-filter --help' for usage.\n", message);
  return WF_EXIT_USAGE;
}

/* Lines on standard error, each led by lead: notes, hints, warnings. */
void wf_print_lines(const char *lead, GPtrArray *lines)
{
  fflush(stdout);
  for (guint i = 0; i < lines->len; ++i) {
    const char *line = g_ptr_array_index(lines, i);
    /* The array may have NULL elements, which print nothing; the array itself must not be NULL. */
    if (line == NULL)
      continue;
    g_autofree char *escaped = wf_escape(line);
    fprintf(stderr, "%s%s\n", lead, escaped);
  }
}

void wf_print_notes(GPtrArray *notes)
{
  wf_print_lines("wse-filter: note: ", notes);
}

static gboolean quoted_strings_hold(const char *text, const char *const *needles)
{
  size_t length = 0;
  /* Resumes one character past the delimiter, unless the string ended with the text. The argument
     is evaluated before the call overwrites length, so the step uses the old length. */
  for (const char *string = wf_content_string(text, &length); string != NULL;
       string = string[length] != '\0' ? wf_content_string(string + length + 1, &length) : NULL) {
    /* The copy ends the string where the filter does; strstr on the original would run on into the
       text after the closing quote. */
    g_autofree char *literal = g_strndup(string, length);
    for (const char *const *needle = needles; *needle != NULL; ++needle) {
      if (strstr(literal, *needle) != NULL)
        return TRUE;
    }
  }
  return FALSE;
}

/* The platform's call text separates calls with "; ", arguments with ", " and ends a call with
 * ")"; a key or value holding them can be read in more than one way. Keys and values other than
 * topic levels come from the quoted strings of message content filters. */
static gboolean call_text_is_ambiguous(const char *const *contents)
{
  static const char *const separators[] = {", ", "; ", ")", NULL};
  /* The list ends with NULL and must not be NULL itself. Its texts must be decoded already: in an
     encoded one a comma and blank written as %2C%20 would go unnoticed. */
  for (const char *const *text = contents; *text != NULL; ++text) {
    if (quoted_strings_hold(*text, separators))
      return TRUE;
  }
  return FALSE;
}

/* Topic expressions, and content tests, must all hold at once: two that name different values
 * of one key leave alternatives that nothing satisfies, which the library accepts as they are. */
static void print_warnings(GPtrArray *contradictions)
{
  /* contradictions has one place per alternative, NULL where there is no conflict. Adding 1 to the
     index gives the numbers under which wf_print_subscription lists them. */
  g_autoptr(GPtrArray) warnings = g_ptr_array_new_with_free_func(g_free);
  for (guint i = 0; i < contradictions->len; ++i) {
    const char *why = g_ptr_array_index(contradictions, i);
    if (why != NULL)
      g_ptr_array_add(warnings, g_strdup_printf("alternative %u can never match: %s", i + 1, why));
  }
  /* Added only when every alternative is contradictory: two out of two give three lines. An empty
     list gives none. */
  if (warnings->len > 0 && warnings->len == contradictions->len)
    g_ptr_array_add(warnings, g_strdup("no alternative can ever match: the subscription will "
                                       "deliver nothing"));
  wf_print_lines("warning: ", warnings);
}

void wf_print_subscription(SubscribeExpression *subscription, gboolean raw,
                           const char *const *decoded_contents)
{
  g_autofree char *calls = subscribe_expression_to_string(subscription);
  /* A NULL call text is treated as empty, so the functions below get a string and the calls are
     shown as (none). */
  if (calls == NULL)
    calls = g_strdup("");
  g_autofree char *escaped = wf_escape(calls);
  g_autoptr(GError) error = NULL;
  g_autoptr(GPtrArray) alternatives = NULL;
  g_autoptr(GPtrArray) contradictions = NULL;
  const gboolean ambiguous = call_text_is_ambiguous(decoded_contents);
  /* Skipped for ambiguous text, which leaves both alternatives and contradictions NULL: the exact
     calls are printed and no warnings follow. With raw the description is still made, because the
     warnings come from it. */
  if (!ambiguous)
    alternatives = wf_calls_describe(calls, &contradictions, &error);
  if (raw || alternatives == NULL) {
    /* Better the exact calls than a readable guess. */
    if (!raw)
      printf("subscription: a content string holds \", \", \"; \" or \")\", so the calls are "
             "shown as they are\n");
    printf("calls: %s\n", *escaped != '\0' ? escaped : "(none)");
  } else {
    printf("subscription: %u alternative%s\n", alternatives->len,
           alternatives->len == 1 ? "" : "s");
    for (guint i = 0; i < alternatives->len; ++i)
      printf("  %u: %s\n", i + 1, (const char *)g_ptr_array_index(alternatives, i));
  }
  if (contradictions != NULL)
    print_warnings(contradictions);
}

void wf_print_matches(SubscribeExpression *subscription, GPtrArray *events, const char *name)
{
  printf("events (%s):\n", name);
  guint matched = 0;
  for (guint i = 0; i < events->len; ++i) {
    const WfEvent *event = g_ptr_array_index(events, i);
    /* The platform event exists only for the match and is freed at once; the printed description
       is made from the parsed event instead. */
    Event *built = wf_event_build(event);
    const gboolean matches = subscribe_expression_matches(subscription, built) != 0;
    event_free(built);
    matched += matches ? 1 : 0;
    g_autofree char *text = wf_event_describe(event);
    g_autofree char *escaped = wf_escape(text);
    /* The width of 9 fits "no match" with a blank to spare, so the descriptions line up. */
    printf("  %-9s %s\n", matches ? "match" : "no match", escaped);
  }
  printf("%u of %u event%s match\n", matched, events->len, events->len == 1 ? "" : "s");
}

/* The command is printed as given, since escaping it here could change what a shell reads; the
   caller must pass it ready to run. */
void wf_print_suggestion(const char *command)
{
  fflush(stdout);
  fprintf(stderr, "hint: with the habits above mended, the filter converts:\n");
  fprintf(stderr, "hint:   $ %s\n", command);
}
