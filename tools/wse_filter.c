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
#include "wse_filter_config.h"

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
}

/* One filter entry, whichever way it was given. */
typedef struct {
  gboolean is_topic;
  const char *dialect;
  const char *text;
  const char *onvif_prefix;
  const char *vimo_prefix;
} Entry;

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

static void print_entry(const Entry *entry, unsigned index)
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
  }
  return "unknown code";
}

/* The one line of a failure: the library's message and code, or the tool's own message. */
static int fail(int status, const GError *error)
{
  fflush(stdout);
  g_autofree char *message = wf_escape(error->message);
  if (error->domain == WSE_ERROR)
    fprintf(stderr, "wse-filter: %s (%s, code %d)\n", message, error_code_name(error->code),
            error->code);
  else
    fprintf(stderr, "wse-filter: %s\n", message);
  return status;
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

  g_autofree char *topic = raw_topic != NULL ? topic_decode(raw_topic, notes) : NULL;
  g_autofree char *decoded = content != NULL ? content_decode(content) : NULL;
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  if (topic != NULL) {
    g_autofree char *shown = wf_escape(topic);
    printf("eventtopic%s: %s\n", strcmp(topic, raw_topic) != 0 ? " (decoded)" : "", shown);
    g_auto(GStrv) pieces = g_strsplit(topic, ",", -1);
    for (guint i = 0; pieces[i] != NULL; ++i)
      wf_hints_topic(hints, i + 1, WSE_DIALECT_CONCRETE_SET, pieces[i], "onvif", "vimo");
  }
  if (content != NULL) {
    g_autofree char *shown = wf_escape(decoded);
    printf("eventcontent (decoded): %s\n", shown);
    wf_hints_content(hints, 1, WSE_DIALECT_ITEM_FILTER_URLENCODED, decoded);
  }
  print_notes(notes);
  print_lines("hint: ", hints);

  SubscribeExpression *subscription = NULL;
  if (!wse_url_params_to_subscription(topic, content, &subscription, &error))
    return fail(EXIT_REJECTED, error);
  const char *contents[] = {decoded, NULL};
  print_subscription(subscription, options->calls, decoded != NULL ? contents : contents + 1);
  if (events != NULL)
    print_matches(subscription, events, events_name);
  subscribe_expression_free(subscription);
  return EXIT_SUCCESS;
}

/* The filter as a daemon builds it, then what it becomes. */
static int explain_entries(GArray *entries, const Options *options, GPtrArray *events,
                           const char *events_name)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  g_autoptr(GPtrArray) contents = g_ptr_array_new_with_free_func(g_free);
  g_autoptr(GPtrArray) hints = g_ptr_array_new_with_free_func(g_free);
  unsigned topics = 0;
  unsigned content_count = 0;
  for (guint i = 0; i < entries->len; ++i) {
    const Entry *entry = &g_array_index(entries, Entry, i);
    const unsigned index = entry->is_topic ? ++topics : ++content_count;
    print_entry(entry, index);
    if (entry->is_topic) {
      wse_filter_add_topic_expression(filter, entry->onvif_prefix, entry->vimo_prefix,
                                      entry->dialect, entry->text);
      wf_hints_topic(hints, index, entry->dialect, entry->text, entry->onvif_prefix,
                     entry->vimo_prefix);
    } else {
      wse_filter_add_message_content(filter, entry->dialect, entry->text);
      const gboolean encoded =
          entry->dialect != NULL && strcmp(entry->dialect, WSE_DIALECT_ITEM_FILTER_URLENCODED) == 0;
      char *text = encoded ? content_decode(entry->text) : g_strdup(entry->text);
      g_ptr_array_add(contents, text);
      wf_hints_content(hints, index, entry->dialect, text);
    }
  }
  g_ptr_array_add(contents, NULL);
  print_lines("hint: ", hints);

  g_autoptr(GError) error = NULL;
  SubscribeExpression *subscription = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, &error))
    return fail(EXIT_REJECTED, error);
  print_subscription(subscription, options->calls, (const char *const *)contents->pdata);

  g_autofree char *url_params = NULL;
  if (!wse_filter_to_url_params(filter, &url_params, &error)) {
    subscribe_expression_free(subscription);
    return fail(EXIT_REJECTED, error);
  }
  g_autofree char *shown = wf_escape(url_params);
  printf("url parameters: %s\n", shown);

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
      wf_request_parse(data, length, name, WSE_FILTER_VENDOR_TOPIC_NAMESPACE, &error);
  if (request == NULL)
    return fail(EXIT_USAGE, error);

  printf("request: %s (SOAP %s), %u topic expression%s, %u message content filter%s\n",
         request->operation, request->soap_version, request->topics->len,
         request->topics->len == 1 ? "" : "s", request->contents->len,
         request->contents->len == 1 ? "" : "s");
  print_notes(request->notes);

  g_autoptr(GArray) entries = g_array_new(FALSE, TRUE, sizeof(Entry));
  for (guint i = 0; i < request->topics->len; ++i) {
    const WfTopicExpression *topic = g_ptr_array_index(request->topics, i);
    Entry entry = {TRUE, topic->dialect, topic->text, topic->onvif_prefix, topic->vimo_prefix};
    g_array_append_val(entries, entry);
  }
  for (guint i = 0; i < request->contents->len; ++i) {
    const WfMessageContent *content = g_ptr_array_index(request->contents, i);
    Entry entry = {FALSE, content->dialect, content->text, NULL, NULL};
    g_array_append_val(entries, entry);
  }
  return explain_entries(entries, options, events, events_name);
}

static int explain_arguments(const Options *options, GPtrArray *events, const char *events_name)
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

  g_autoptr(GArray) entries = g_array_new(FALSE, TRUE, sizeof(Entry));
  for (char **topic = options->topics; topic != NULL && *topic != NULL; ++topic) {
    Entry entry = {TRUE, topic_dialect, *topic, *onvif != '\0' ? onvif : NULL,
                   *vimo != '\0' ? vimo : NULL};
    g_array_append_val(entries, entry);
  }
  for (char **content = options->contents; content != NULL && *content != NULL; ++content) {
    Entry entry = {FALSE, content_dialect, *content, NULL, NULL};
    g_array_append_val(entries, entry);
  }
  return explain_entries(entries, options, events, events_name);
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
    "                    " WSE_FILTER_VENDOR_TOPIC_NAMESPACE ".\n"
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
    "result (a prefix not bound to the ONVIF topic name space, a missing Dialect, white space\n"
    "inside a topic expression, typographic quotes) and what a daemon can do about it. Lines\n"
    "beginning with 'warning:' name alternatives that can never match, since all topic\n"
    "expressions and content filters of a filter must hold at once. Neither changes the result.\n"
    "\n"
    "Exit status: 0 when the library converts the filter; 1 when it rejects the filter (its\n"
    "message and error code on standard error); 2 for bad usage, or a request or events file\n"
    "that cannot be read or is malformed.";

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
  if (!parsed) {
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
