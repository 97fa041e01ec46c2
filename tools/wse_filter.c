/* SPDX-License-Identifier: MIT */
/* wse-filter: explains what the subscription filter of a subscribe request becomes on the
 * device. It does what a web-service daemon does with the filter, through the public interface
 * of the library, and reads the result back through the host platform library. */
#include <wse.h>

#include "platform_cgi.h"
#include "platform_host.h"

#include "calls.h"
#include "event_file.h"
#include "hints.h"
#include "read_file.h"
#include "request.h"

#include <libxml/parser.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { EXIT_REJECTED = 1, EXIT_USAGE = 2 };

typedef struct {
  const char *name;
  const char *uri;
} Dialect;

static const Dialect topic_dialects[] = {
    {"ConcreteSet", WSE_DIALECT_CONCRETE_SET},
    {"Concrete", WSE_DIALECT_CONCRETE},
};

static const Dialect content_dialects[] = {
    {"ItemFilter", WSE_DIALECT_ITEM_FILTER},
    {"urlencoded", WSE_DIALECT_ITEM_FILTER_URLENCODED},
};

typedef struct {
  char *request;
  char **topics;
  char **contents;
  char *topic_dialect;
  char *content_dialect;
  char *onvif_prefix;
  char *vimo_prefix;
  char *url;
  gboolean calls;
  char *match;
  gboolean mend_habits;
  char **limit_options;
  WseLimits *limits;
  gboolean version;
} Options;

static void options_clear(Options *options)
{
  g_free(options->request);
  g_strfreev(options->topics);
  g_strfreev(options->contents);
  g_free(options->topic_dialect);
  g_free(options->content_dialect);
  g_free(options->onvif_prefix);
  g_free(options->vimo_prefix);
  g_free(options->url);
  g_free(options->match);
  g_strfreev(options->limit_options);
  g_clear_pointer(&options->limits, wse_limits_free);
}

/* The limits of --limit NAME=VALUE options, named by the nicks of WseLimit; NULL with error
 * set for a name or value that is none. */
static WseLimits *limits_of(char **given, GError **error)
{
  g_autoptr(WseLimits) limits = wse_limits_new();
  g_autoptr(GEnumClass) names = g_type_class_ref(WSE_TYPE_LIMIT);
  for (char **option = given; option != NULL && *option != NULL; ++option) {
    g_auto(GStrv) pair = g_strsplit(*option, "=", 2);
    const GEnumValue *limit = pair[0] != NULL ? g_enum_get_value_by_nick(names, pair[0]) : NULL;
    guint64 value = 0;
    if (limit == NULL || pair[1] == NULL ||
        !g_ascii_string_to_unsigned(pair[1], 10, 1, G_MAXUINT64, &value, NULL)) {
      g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                  "--limit takes NAME=VALUE, a NAME of filter-bytes, entries, disjuncts, tests, "
                  "filter-depth, subscription-bytes or tree-bytes and a VALUE from 1: '%s'",
                  *option);
      return NULL;
    }
    wse_limits_set(limits, (WseLimit)limit->value, value);
  }
  return g_steal_pointer(&limits);
}

/* Where the filter comes from: what the suggested runs may use, and how messages name it. */
typedef enum { FROM_REQUEST, FROM_ARGUMENTS, FROM_URL } Source;

static const char *dialect_uri(const Dialect *dialects, size_t count, const char *given)
{
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(given, dialects[i].name) == 0)
      return dialects[i].uri;
  }
  return given;
}

/* The dialect as the reader knows it: a short name for the supported ones. */
static char *dialect_label(const char *uri)
{
  if (uri == NULL)
    return g_strdup("no dialect");
  for (size_t i = 0; i < G_N_ELEMENTS(topic_dialects); ++i) {
    if (strcmp(uri, topic_dialects[i].uri) == 0)
      return g_strdup(topic_dialects[i].name);
  }
  for (size_t i = 0; i < G_N_ELEMENTS(content_dialects); ++i) {
    if (strcmp(uri, content_dialects[i].uri) == 0)
      return g_strdup_printf("ItemFilter%s", i == 0 ? "" : ", URL-encoded");
  }
  g_autofree char *escaped = wf_escape(uri);
  return g_strdup_printf("dialect %s", escaped);
}

static void print_entry(const WfEntry *entry, unsigned index)
{
  g_autofree char *dialect = dialect_label(entry->dialect);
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

static const char *error_code_name(int code)
{
  switch (code) {
  case WSE_ERROR_TOPIC_DIALECT:
    return "WSE_ERROR_TOPIC_DIALECT";
  case WSE_ERROR_CONTENT_DIALECT:
    return "WSE_ERROR_CONTENT_DIALECT";
  case WSE_ERROR_TOPIC_PARSE:
    return "WSE_ERROR_TOPIC_PARSE";
  case WSE_ERROR_CONTENT_PARSE:
    return "WSE_ERROR_CONTENT_PARSE";
  case WSE_ERROR_NO_MATCH:
    return "WSE_ERROR_NO_MATCH";
  case WSE_ERROR_TOO_COMPLEX:
    return "WSE_ERROR_TOO_COMPLEX";
  case WSE_ERROR_FAILED:
    return "WSE_ERROR_FAILED";
  }
  return "unknown code";
}

/* The line of a failure: the library's message and code, or the tool's own message. */
static void print_failure(const GError *error)
{
  fflush(stdout);
  g_autofree char *message = wf_escape(error->message);
  if (error->domain == WSE_ERROR)
    fprintf(stderr, "wse-filter: %s (%s, code %d)\n", message, error_code_name(error->code),
            error->code);
  else
    fprintf(stderr, "wse-filter: %s\n", message);
}

static int fail(int status, const GError *error)
{
  print_failure(error);
  return status;
}

/* The fault that a daemon answers the request with, after the failure and its notes. */
static int reject(const GError *error, GPtrArray *notes)
{
  print_failure(error);
  for (guint i = 0; i < notes->len; ++i) {
    g_autofree char *escaped = wf_escape(g_ptr_array_index(notes, i));
    fprintf(stderr, "wse-filter: note: %s\n", escaped);
  }
  const char *fault = wse_error_to_fault(error);
  if (fault != NULL)
    fprintf(stderr, "fault: wsnt:%s\n", fault);
  return EXIT_REJECTED;
}

static int usage_error(const char *message)
{
  fprintf(stderr, "wse-filter: %s\nRun 'wse-filter --help' for usage.\n", message);
  return EXIT_USAGE;
}

/* Lines on standard error, each led by lead: notes, hints, warnings. */
static void print_lines(const char *lead, GPtrArray *lines)
{
  fflush(stdout);
  for (guint i = 0; i < lines->len; ++i) {
    const char *line = g_ptr_array_index(lines, i);
    if (line == NULL)
      continue;
    g_autofree char *escaped = wf_escape(line);
    fprintf(stderr, "%s%s\n", lead, escaped);
  }
}

static void print_notes(GPtrArray *notes)
{
  print_lines("wse-filter: note: ", notes);
}

/* A quoted string of an ItemFilter text ends at the next double quote or line feed. */
static gboolean quoted_strings_hold(const char *text, const char *const *needles)
{
  for (const char *open = strchr(text, '"'); open != NULL;) {
    const char *start = open + 1;
    const size_t length = strcspn(start, "\"\n");
    g_autofree char *literal = g_strndup(start, length);
    for (const char *const *needle = needles; *needle != NULL; ++needle) {
      if (strstr(literal, *needle) != NULL)
        return TRUE;
    }
    if (start[length] == '\0')
      return FALSE;
    open = strchr(start + length + 1, '"');
  }
  return FALSE;
}

/* The platform's call text separates calls with "; ", arguments with ", " and ends a call with
 * ")"; a key or value holding them can be read in more than one way. Keys and values other than
 * topic levels come from the quoted strings of message content filters. */
static gboolean call_text_is_ambiguous(const char *const *contents)
{
  static const char *const separators[] = {", ", "; ", ")", NULL};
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
  g_autoptr(GPtrArray) warnings = g_ptr_array_new_with_free_func(g_free);
  for (guint i = 0; i < contradictions->len; ++i) {
    const char *why = g_ptr_array_index(contradictions, i);
    if (why != NULL)
      g_ptr_array_add(warnings, g_strdup_printf("alternative %u can never match: %s", i + 1, why));
  }
  if (warnings->len > 0 && warnings->len == contradictions->len)
    g_ptr_array_add(warnings, g_strdup("no alternative can ever match: the subscription will "
                                       "deliver nothing"));
  print_lines("warning: ", warnings);
}

static void print_subscription(SubscribeExpression *subscription, gboolean raw,
                               const char *const *decoded_contents)
{
  g_autofree char *calls = subscribe_expression_to_string(subscription);
  if (calls == NULL)
    calls = g_strdup("");
  g_autofree char *escaped = wf_escape(calls);
  g_autoptr(GError) error = NULL;
  g_autoptr(GPtrArray) alternatives = NULL;
  g_autoptr(GPtrArray) contradictions = NULL;
  const gboolean ambiguous = call_text_is_ambiguous(decoded_contents);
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

static void print_matches(SubscribeExpression *subscription, GPtrArray *events, const char *name)
{
  printf("events (%s):\n", name);
  guint matched = 0;
  for (guint i = 0; i < events->len; ++i) {
    const WfEvent *event = g_ptr_array_index(events, i);
    Event *built = wf_event_build(event);
    const gboolean matches = subscribe_expression_matches(subscription, built) != 0;
    event_free(built);
    matched += matches ? 1 : 0;
    g_autofree char *text = wf_event_describe(event);
    g_autofree char *escaped = wf_escape(text);
    printf("  %-9s %s\n", matches ? "match" : "no match", escaped);
  }
  printf("%u of %u event%s match\n", matched, events->len, events->len == 1 ? "" : "s");
}

/* A URL-encoded content text as the library reads it: decoded by the platform's CGI library. */
static char *content_decode(const char *text)
{
  char *decoded = g_strdup(text);
  CGI_decode(decoded);
  return decoded;
}

/* The query of what the user has at hand: a whole URL (with a scheme, or a path from '/'), a
 * query with its leading '?', or a bare query. GLib's URI parser would normalise escapes in the
 * query, and the content value must reach the library as it stands, so only the '?' and the
 * '#' are looked for here. */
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

/* The filter as a daemon builds it: with the library's add functions that mend every client
 * habit and take the bindings in scope when mend is set; else with the plain ones, passing the
 * two prefixes. Each habit mended is printed when print_mended is set. */
static WseFilter *filter_mended(GPtrArray *entries, const WseLimits *limits, gboolean mend,
                                gboolean print_mended)
{
  WseFilter *filter = wse_filter_new_with_limits(limits);
  g_autoptr(GFlagsClass) habits = g_type_class_ref(WSE_TYPE_HABITS);
  unsigned counts[2] = {0, 0};
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    const unsigned index = ++counts[entry->is_topic ? 0 : 1];
    if (mend) {
      const WseHabits mended = wf_entry_add(filter, entry, WSE_HABIT_ALL);
      if (!print_mended || mended == WSE_HABIT_NONE)
        continue;
      g_autoptr(GString) line = g_string_new(NULL);
      for (guint v = 0; v < habits->n_values; ++v) {
        const GFlagsValue *value = &habits->values[v];
        if (value->value != WSE_HABIT_ALL && (mended & value->value) != 0)
          g_string_append_printf(line, " %s", value->value_nick);
      }
      printf("mended: %s %u:%s\n", entry->is_topic ? "topic" : "content", index, line->str);
    } else if (entry->is_topic)
      wse_filter_add_topic_expression(filter, entry->onvif_prefix, entry->vimo_prefix,
                                      entry->dialect, entry->text);
    else
      wse_filter_add_message_content(filter, entry->dialect, entry->text);
  }
  return filter;
}

static WseFilter *filter_of(GPtrArray *entries)
{
  return filter_mended(entries, NULL, FALSE, FALSE);
}

/* The platform calls of the subscription that entries give, or NULL when the library rejects
 * them. (g_free) */
static char *calls_of(GPtrArray *entries)
{
  g_autoptr(WseFilter) filter = filter_of(entries);
  SubscribeExpression *subscription = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, NULL))
    return NULL;
  char *calls = subscribe_expression_to_string(subscription);
  subscribe_expression_free(subscription);
  return calls != NULL ? calls : g_strdup("");
}

/* The entries of --topic and --content, as the options give them. */
static GPtrArray *arguments_entries(const Options *options)
{
  const char *topic_dialect =
      options->topic_dialect != NULL
          ? dialect_uri(topic_dialects, G_N_ELEMENTS(topic_dialects), options->topic_dialect)
          : topic_dialects[0].uri;
  const char *content_dialect =
      options->content_dialect != NULL
          ? dialect_uri(content_dialects, G_N_ELEMENTS(content_dialects), options->content_dialect)
          : content_dialects[0].uri;
  /* An empty prefix stands for a request that binds none. */
  const char *onvif = options->onvif_prefix != NULL ? options->onvif_prefix : "tns1";
  const char *vimo = options->vimo_prefix != NULL ? options->vimo_prefix : "tnsvimo";

  GPtrArray *entries = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  for (char **topic = options->topics; topic != NULL && *topic != NULL; ++topic)
    g_ptr_array_add(entries,
                    wf_entry_new(TRUE, topic_dialect, *topic, *onvif != '\0' ? onvif : NULL,
                                 *vimo != '\0' ? vimo : NULL));
  for (char **content = options->contents; content != NULL && *content != NULL; ++content)
    g_ptr_array_add(entries, wf_entry_new(FALSE, content_dialect, *content, NULL, NULL));
  return entries;
}

/* --- Suggested runs ------------------------------------------------------------------------ */

/* A suggested command is printed on one line, for a reader to copy. */
static gboolean fits_one_line(const char *word)
{
  for (const unsigned char *c = (const unsigned char *)word; *c != '\0'; ++c) {
    if (*c < 0x20 || *c == 0x7f)
      return FALSE;
  }
  return TRUE;
}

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

static const char *dialect_name(const Dialect *dialects, size_t count, const char *uri)
{
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(uri, dialects[i].uri) == 0)
      return dialects[i].name;
  }
  return uri;
}

/* The options of a run with --topic and --content that passes entries, leaving out the prefix
 * options that omit asks to (bit 0 the ONVIF one, bit 1 the vendor one). FALSE when no such run
 * can pass them: one dialect and one pair of prefixes go with all --topic expressions, one
 * dialect with all --content filters. */
static gboolean options_for(GPtrArray *entries, unsigned omit, Options *options)
{
  g_autoptr(GPtrArray) topics = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) contents = g_ptr_array_new_with_free_func(g_free);
  const WfEntry *topic = NULL;
  const WfEntry *content = NULL;
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    const WfEntry **first = entry->is_topic ? &topic : &content;
    if (entry->dialect == NULL || !fits_one_line(entry->text))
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
    if (strcmp(topic->dialect, topic_dialects[0].uri) != 0)
      options->topic_dialect =
          g_strdup(dialect_name(topic_dialects, G_N_ELEMENTS(topic_dialects), topic->dialect));
    if ((omit & 1) == 0 && g_strcmp0(topic->onvif_prefix, "tns1") != 0)
      options->onvif_prefix = g_strdup(topic->onvif_prefix != NULL ? topic->onvif_prefix : "");
    if ((omit & 2) == 0 && g_strcmp0(topic->vimo_prefix, "tnsvimo") != 0)
      options->vimo_prefix = g_strdup(topic->vimo_prefix != NULL ? topic->vimo_prefix : "");
    g_ptr_array_add(topics, NULL);
    options->topics = (char **)g_ptr_array_free(g_steal_pointer(&topics), FALSE);
  }
  if (content != NULL) {
    if (strcmp(content->dialect, content_dialects[0].uri) != 0)
      options->content_dialect = g_strdup(
          dialect_name(content_dialects, G_N_ELEMENTS(content_dialects), content->dialect));
    g_ptr_array_add(contents, NULL);
    options->contents = (char **)g_ptr_array_free(g_steal_pointer(&contents), FALSE);
  }
  return TRUE;
}

static char *arguments_command(const Options *options)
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
  g_autofree char *wanted = calls_of(mended);
  if (wanted == NULL)
    return NULL;
  /* The prefix options are left out where their defaults give the same subscription, as they
   * do for a request that binds nothing to the vendor's name space and uses no vendor prefix. */
  for (unsigned omit = 3;; --omit) {
    Options options = {0};
    char *command = NULL;
    if (options_for(mended, omit, &options)) {
      g_autoptr(GPtrArray) entries = arguments_entries(&options);
      g_autofree char *calls = calls_of(entries);
      if (calls != NULL && strcmp(calls, wanted) == 0)
        command = arguments_command(&options);
    }
    options_clear(&options);
    if (command != NULL || omit == 0)
      return command;
  }
}

/* Whether a run with --url QUERY converts, as explain_url reads the query. */
static gboolean url_converts(const char *query)
{
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  g_autofree char *raw_topic = NULL;
  g_autofree char *content = NULL;
  g_autofree char *own = query_of(query, notes);
  if (!split_query(own, &raw_topic, &content, notes, NULL))
    return FALSE;
  g_autofree char *topic = raw_topic != NULL ? topic_decode(raw_topic, notes) : NULL;
  return wse_url_params_to_subscription(topic, content, NULL, NULL);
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
  if (!fits_one_line(query->str) || !url_converts(query->str))
    return NULL;
  GString *command = g_string_new("wse-filter");
  append_word(command, "--url");
  append_word(command, query->str);
  return g_string_free(command, FALSE);
}

/* After a rejection: the run that shows what the filter gives once every habit the hints name
 * is mended, on a line of its own, when there is one. */
static void print_suggestion(GPtrArray *mended, Source source)
{
  g_autofree char *command = source == FROM_URL ? suggest_url(mended) : suggest_arguments(mended);
  if (command == NULL)
    return;
  fflush(stdout);
  fprintf(stderr, "hint: with the habits above mended, the filter converts:\n");
  fprintf(stderr, "hint:   $ %s\n", command);
}

/* --- What the request held ----------------------------------------------------------------- */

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
    g_autoptr(WseFilter) filter = filter_of(one);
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

/* --- The three sources --------------------------------------------------------------------- */

/* The filter as a daemon builds it, then what it becomes. */
static int explain_entries(GPtrArray *entries, Source source, const Options *options,
                           GPtrArray *events, const char *events_name)
{
  g_autoptr(WseFilter) filter = filter_mended(entries, options->limits, options->mend_habits, TRUE);
  g_autoptr(GPtrArray) contents = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) mended = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  gboolean mended_any = FALSE;
  unsigned topics = 0;
  unsigned content_count = 0;
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    const unsigned index = entry->is_topic ? ++topics : ++content_count;
    print_entry(entry, index);
    if (!entry->is_topic)
      g_ptr_array_add(contents, wf_entry_content_text(entry));
    WfEntry *fixed = wf_hints_entry(hints, index, entry, &mended_any);
    if (fixed != NULL)
      g_ptr_array_add(mended, fixed);
  }
  g_ptr_array_add(contents, NULL);
  print_lines("hint: ", hints);

  g_autoptr(GError) error = NULL;
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  SubscribeExpression *subscription = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, &error)) {
    if (mended_any)
      print_suggestion(mended, source);
    add_held_notes(entries, error, source, notes);
    return reject(error, notes);
  }
  print_subscription(subscription, options->calls, (const char *const *)contents->pdata);

  g_autofree char *url_params = NULL;
  if (!wse_filter_to_url_params(filter, &url_params, &error)) {
    subscribe_expression_free(subscription);
    return reject(error, notes);
  }
  g_autofree char *shown = wf_escape(url_params);
  printf("url parameters: %s\n", shown);

  if (events != NULL)
    print_matches(subscription, events, events_name);
  subscribe_expression_free(subscription);
  return EXIT_SUCCESS;
}

static int explain_url(const Options *options, GPtrArray *events, const char *events_name)
{
  g_autofree char *raw_topic = NULL;
  g_autofree char *content = NULL;
  g_autoptr(GPtrArray) notes = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GError) error = NULL;
  g_autofree char *query = query_of(options->url, notes);
  if (!split_query(query, &raw_topic, &content, notes, &error))
    return fail(EXIT_USAGE, error);
  if (raw_topic == NULL && content == NULL)
    g_ptr_array_add(notes, g_strdup("the query has neither eventtopic= nor eventcontent="));

  /* The entries that the values give, for the hints; the conversion is the library's own. */
  g_autoptr(GPtrArray) entries = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  g_autofree char *topic = raw_topic != NULL ? topic_decode(raw_topic, notes) : NULL;
  g_autofree char *decoded = content != NULL ? content_decode(content) : NULL;
  if (topic != NULL) {
    g_autofree char *shown = wf_escape(topic);
    printf("eventtopic%s: %s\n", strcmp(topic, raw_topic) != 0 ? " (decoded)" : "", shown);
    g_auto(GStrv) pieces = g_strsplit(topic, ",", -1);
    for (guint i = 0; pieces[i] != NULL; ++i)
      g_ptr_array_add(entries,
                      wf_entry_new(TRUE, WSE_DIALECT_CONCRETE_SET, pieces[i], "onvif", "vimo"));
  }
  if (content != NULL) {
    g_autofree char *shown = wf_escape(decoded);
    printf("eventcontent (decoded): %s\n", shown);
    g_ptr_array_add(entries,
                    wf_entry_new(FALSE, WSE_DIALECT_ITEM_FILTER_URLENCODED, content, NULL, NULL));
  }
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) mended = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  gboolean mended_any = FALSE;
  unsigned topics = 0;
  for (guint i = 0; i < entries->len; ++i) {
    const WfEntry *entry = g_ptr_array_index(entries, i);
    WfEntry *fixed = wf_hints_entry(hints, entry->is_topic ? ++topics : 1, entry, &mended_any);
    if (fixed != NULL)
      g_ptr_array_add(mended, fixed);
  }
  print_notes(notes);
  print_lines("hint: ", hints);

  SubscribeExpression *subscription = NULL;
  if (!wse_url_params_to_subscription_with_limits(topic, content, options->limits, &subscription,
                                                  &error)) {
    if (mended_any)
      print_suggestion(mended, FROM_URL);
    g_autoptr(GPtrArray) held = g_ptr_array_new_with_free_func(g_free);
    add_held_notes(entries, error, FROM_URL, held);
    return reject(error, held);
  }
  const char *contents[] = {decoded, NULL};
  print_subscription(subscription, options->calls, decoded != NULL ? contents : contents + 1);
  if (events != NULL)
    print_matches(subscription, events, events_name);
  subscribe_expression_free(subscription);
  return EXIT_SUCCESS;
}

static int explain_request(const Options *options, GPtrArray *events, const char *events_name)
{
  const char *name = wf_input_name(options->request);
  g_autofree char *data = NULL;
  gsize length = 0;
  g_autoptr(GError) error = NULL;
  if (!wf_read_file(options->request, &data, &length, &error)) {
    g_prefix_error(&error, "%s: ", name);
    return fail(EXIT_USAGE, error);
  }
  g_autoptr(WfRequest) request =
      wf_request_parse(data, length, name, WSE_TOPIC_NAME_SPACE_VENDOR, &error);
  if (request == NULL)
    return fail(EXIT_USAGE, error);

  printf("request: %s (SOAP %s), %u topic expression%s, %u message content filter%s\n",
         request->operation, request->soap_version, request->topics->len,
         request->topics->len == 1 ? "" : "s", request->contents->len,
         request->contents->len == 1 ? "" : "s");
  print_notes(request->notes);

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

static int explain_arguments(const Options *options, GPtrArray *events, const char *events_name)
{
  g_autoptr(GPtrArray) entries = arguments_entries(options);
  return explain_entries(entries, FROM_ARGUMENTS, options, events, events_name);
}

static const char summary[] =
    "Explains what a subscription filter becomes on this device: the alternatives of the\n"
    "platform subscription expression that the library makes of it, the filter's URL\n"
    "parameters, and which events the subscription matches.\n"
    "\n"
    "The filter comes from one of:\n"
    "  --request FILE    a captured SOAP 1.1 or 1.2 Subscribe or CreatePullPointSubscription\n"
    "                    request: every TopicExpression and MessageContent of its Filter, with\n"
    "                    its Dialect attribute and text. The white space around an element's\n"
    "                    text is trimmed, since clients (and ONVIF's own request examples) wrap\n"
    "                    expressions in line breaks and indentation; white space inside an\n"
    "                    expression is passed on, and the library rejects it. For each topic\n"
    "                    expression the prefixes passed are those bound where it stands to\n"
    "                    http://www.onvif.org/ver10/topics and to the vendor's topic name space\n"
    "                    " WSE_TOPIC_NAME_SPACE_VENDOR ".\n"
    "                    A request without a Filter, or with an empty one, receives every\n"
    "                    event; text or other elements in a Filter are refused.\n"
    "  --topic EXPR, --content TEXT\n"
    "                    expressions given here; each option may be repeated, and the\n"
    "                    expressions are added in the order given.\n"
    "  --url QUERY       the URL form of a filter: eventtopic=...&eventcontent=..., the same\n"
    "                    with its leading '?', or a whole URL. The topic value is decoded\n"
    "                    once, as a URL carries it; the content value is passed as it stands,\n"
    "                    since it is URL-encoded by design.";

static const char description[] =
    "Dialect options take a URI or one of the names ConcreteSet, Concrete (topics) and\n"
    "ItemFilter, urlencoded (message content). An empty --onvif-prefix or --vimo-prefix stands\n"
    "for a request that binds no prefix to that name space.\n"
    "\n"
    "Events (--match FILE): one event per line, items separated by blanks, each key=value or\n"
    "key=value@namespace, for example\n"
    "  topic0=Device@tns1 topic1=Trigger@tns1 topic2=Relay@tns1 RelayToken=1\n"
    "Empty lines and lines beginning with # are skipped.\n"
    "\n"
    "Lines on standard error beginning with 'hint:' name a known client habit that explains the\n"
    "result (a prefix not bound to the ONVIF topic name space, a missing Dialect, an empty\n"
    "expression, white space inside a topic expression, typographic quotes, strings in single\n"
    "quotes) and what a daemon can do about it. When the library rejects the filter and the\n"
    "mended filter converts, the last hint is the run that shows it, a command of its own:\n"
    "  hint:   $ wse-filter --topic 'tns1:RuleEngine//.'\n"
    "Lines beginning with 'warning:' name alternatives that can never match, since all topic\n"
    "expressions and content filters of a filter must hold at once. Neither changes the result.\n"
    "\n"
    "A rejected filter gives the library's message and error code, notes where the message\n"
    "shows the request's text otherwise than the request holds it, and the WS-BaseNotification\n"
    "fault a daemon answers with, such as 'fault: wsnt:InvalidTopicExpressionFault'.\n"
    "\n"
    "Exit status: 0 when the library converts the filter; 1 when it rejects the filter; 2 for\n"
    "bad usage, or a request or events file that cannot be read or is malformed.";

int main(int argc, char **argv)
{
  Options options = {0};
  const GOptionEntry option_entries[] = {
      {"request", 'r', 0, G_OPTION_ARG_FILENAME, &options.request,
       "Explain the filter of a captured request (- for standard input)", "FILE"},
      {"topic", 't', 0, G_OPTION_ARG_FILENAME_ARRAY, &options.topics, "Add a topic expression",
       "EXPR"},
      {"content", 'c', 0, G_OPTION_ARG_FILENAME_ARRAY, &options.contents,
       "Add a message content filter", "TEXT"},
      {"topic-dialect", 0, 0, G_OPTION_ARG_FILENAME, &options.topic_dialect,
       "Dialect of the --topic expressions (ConcreteSet)", "URI"},
      {"content-dialect", 0, 0, G_OPTION_ARG_FILENAME, &options.content_dialect,
       "Dialect of the --content filters (ItemFilter)", "URI"},
      {"onvif-prefix", 0, 0, G_OPTION_ARG_FILENAME, &options.onvif_prefix,
       "Prefix of the ONVIF topic name space in --topic (tns1)", "PREFIX"},
      {"vimo-prefix", 0, 0, G_OPTION_ARG_FILENAME, &options.vimo_prefix,
       "Prefix of the vendor topic name space in --topic (tnsvimo)", "PREFIX"},
      {"url", 'u', 0, G_OPTION_ARG_FILENAME, &options.url,
       "Explain the URL parameters of a query or a whole URL", "QUERY"},
      {"calls", 0, 0, G_OPTION_ARG_NONE, &options.calls,
       "Print the platform call sequence instead of the alternatives", NULL},
      {"match", 'm', 0, G_OPTION_ARG_FILENAME, &options.match,
       "Tell for each event in FILE whether the subscription matches it (- for standard input)",
       "FILE"},
      {"mend-habits", 0, 0, G_OPTION_ARG_NONE, &options.mend_habits,
       "Convert as a daemon that mends every client habit the library knows (not with --url)",
       NULL},
      {"limit", 0, 0, G_OPTION_ARG_STRING_ARRAY, &options.limit_options,
       "Convert within a tighter bound, such as entries=16 (may be repeated)", "NAME=VALUE"},
      {"version", 0, 0, G_OPTION_ARG_NONE, &options.version, "Print the version", NULL},
      {NULL, 0, 0, G_OPTION_ARG_NONE, NULL, NULL, NULL},
  };

  g_set_prgname("wse-filter");
  GOptionContext *context = g_option_context_new(NULL);
  g_option_context_set_summary(context, summary);
  g_option_context_set_description(context, description);
  g_option_context_add_main_entries(context, option_entries, NULL);
  g_autoptr(GError) error = NULL;
  const gboolean parsed = g_option_context_parse(context, &argc, &argv, &error);
  g_option_context_free(context);

  int status = EXIT_USAGE;
  const gboolean from_arguments = options.topics != NULL || options.contents != NULL;
  const int sources = (options.request != NULL) + from_arguments + (options.url != NULL);
  const gboolean entry_options = options.topic_dialect != NULL || options.content_dialect != NULL ||
                                 options.onvif_prefix != NULL || options.vimo_prefix != NULL;
  if (parsed)
    options.limits = limits_of(options.limit_options, &error);
  if (!parsed || options.limits == NULL) {
    status = usage_error(error->message);
  } else if (options.version) {
    printf("wse-filter %d.%d.%d\n", WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION);
    status = EXIT_SUCCESS;
  } else if (argc > 1) {
    g_autofree char *message = g_strdup_printf("unexpected argument '%s'", argv[1]);
    status = usage_error(message);
  } else if (sources != 1) {
    status = usage_error(sources == 0 ? "give a filter: --request, --topic/--content or --url"
                                      : "give only one of --request, --topic/--content and --url");
  } else if (options.mend_habits && options.url != NULL) {
    status = usage_error("--mend-habits goes with --request and --topic/--content only");
  } else if (entry_options && !from_arguments) {
    status = usage_error("the dialect and prefix options go with --topic and --content only");
  } else if (options.match != NULL && options.request != NULL && strcmp(options.match, "-") == 0 &&
             strcmp(options.request, "-") == 0) {
    status = usage_error("the request and the events cannot both come from standard input");
  } else {
    g_autoptr(GPtrArray) events = NULL;
    const char *events_name = options.match != NULL ? wf_input_name(options.match) : NULL;
    if (options.match != NULL) {
      g_autofree char *data = NULL;
      gsize length = 0;
      if (wf_read_file(options.match, &data, &length, &error))
        events = wf_event_file_parse(data, length, events_name, &error);
      else
        g_prefix_error(&error, "%s: ", events_name);
    }
    if (options.match != NULL && events == NULL)
      status = fail(EXIT_USAGE, error);
    else if (options.request != NULL)
      status = explain_request(&options, events, events_name);
    else if (options.url != NULL)
      status = explain_url(&options, events, events_name);
    else
      status = explain_arguments(&options, events, events_name);
  }

  options_clear(&options);
  xmlCleanupParser();
  return status;
}
