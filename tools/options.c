/* SPDX-License-Identifier: MIT */
#include "options.h"

#include "dialects.h"
#include "hints.h"

/* Reads the command line into a WfOptions and makes filter entries from it. wf_options_parse has
   GLib write the values straight into the struct, then lets limits_of turn the --limit texts into
   a WseLimits. wf_options_entries runs after a successful parse and supplies the defaults for
   options left NULL. The strings and the limits belong to the struct, and wf_options_clear
   releases them. */
void wf_options_clear(WfOptions *options)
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
  /* Starts from the library's own limits, so a NULL or absent list returns them unchanged and each
     option alters one of them. */
  g_autoptr(WseLimits) limits = wse_limits_new();
  /* The lookup by nick needs the enum class loaded. The values it returns lie in the class, which
     this reference holds until the function returns. */
  g_autoptr(GEnumClass) names = g_type_class_ref(WSE_TYPE_LIMIT);
  for (char **option = given; option != NULL && *option != NULL; ++option) {
    /* At most two parts: entries=16 gives entries and 16, while entries alone leaves pair[1] NULL.
       An empty argument gives no parts at all, hence the check of pair[0] before the lookup. */
    g_auto(GStrv) pair = g_strsplit(*option, "=", 2);
    const GEnumValue *limit = pair[0] != NULL ? g_enum_get_value_by_nick(names, pair[0]) : NULL;
    guint64 value = 0;
    /* The number must be plain decimal digits from 1 up to the largest guint64: 0, a sign,
       trailing text or an overflow is refused. Its own error is not asked for, since the message
       below names the whole option instead. */
    if (limit == NULL || pair[1] == NULL ||
        !g_ascii_string_to_unsigned(pair[1], 10, 1, G_MAXUINT64, &value, NULL)) {
      g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
                  "--limit takes NAME=VALUE, a NAME of filter-bytes, entries, disjuncts, tests, "
                  "filter-depth, subscription-bytes or tree-bytes and a VALUE from 1: '%s'",
                  *option);
      /* The partly filled limits are freed on the way out, so a single bad option discards the
         ones before it. */
      return NULL;
    }
    wse_limits_set(limits, (WseLimit)limit->value, value);
  }
  return g_steal_pointer(&limits);
}

/* Help shows this text above the list of options and description below it. The vendor name space
   is joined in from its macro, which must therefore remain a string literal. */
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

/* The leads 'hint:', 'warning:' and 'fault: wsnt:' and the form of the suggested command repeat
   what the print functions write; a change to either needs the same change in the other. */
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

/* GLib handles --help itself, printing the help and ending the process, so no field stands for it.
   An option that takes one value keeps the last one given, while the array options collect every
   one. */
gboolean wf_options_parse(WfOptions *options, int *argc, char ***argv, GError **error)
{
  /* The table is built on each call because it holds addresses within the caller's struct.
     Expressions, dialects and prefixes use the FILENAME kinds, which on Unix keep the bytes as
     typed; the STRING kinds convert from the locale to UTF-8 and fail on bytes that do not
     convert. Only --limit, made of names and digits, is a STRING. */
  const GOptionEntry option_entries[] = {
      {"request", 'r', 0, G_OPTION_ARG_FILENAME, &options->request,
       "Explain the filter of a captured request (- for standard input)", "FILE"},
      {"topic", 't', 0, G_OPTION_ARG_FILENAME_ARRAY, &options->topics, "Add a topic expression",
       "EXPR"},
      {"content", 'c', 0, G_OPTION_ARG_FILENAME_ARRAY, &options->contents,
       "Add a message content filter", "TEXT"},
      {"topic-dialect", 0, 0, G_OPTION_ARG_FILENAME, &options->topic_dialect,
       "Dialect of the --topic expressions (ConcreteSet)", "URI"},
      {"content-dialect", 0, 0, G_OPTION_ARG_FILENAME, &options->content_dialect,
       "Dialect of the --content filters (ItemFilter)", "URI"},
      {"onvif-prefix", 0, 0, G_OPTION_ARG_FILENAME, &options->onvif_prefix,
       "Prefix of the ONVIF topic name space in --topic (tns1)", "PREFIX"},
      {"vimo-prefix", 0, 0, G_OPTION_ARG_FILENAME, &options->vimo_prefix,
       "Prefix of the vendor topic name space in --topic (tnsvimo)", "PREFIX"},
      {"url", 'u', 0, G_OPTION_ARG_FILENAME, &options->url,
       "Explain the URL parameters of a query or a whole URL", "QUERY"},
      {"calls", 0, 0, G_OPTION_ARG_NONE, &options->calls,
       "Print the platform call sequence instead of the alternatives", NULL},
      {"match", 'm', 0, G_OPTION_ARG_FILENAME, &options->match,
       "Tell for each event in FILE whether the subscription matches it (- for standard input)",
       "FILE"},
      {"mend-habits", 0, 0, G_OPTION_ARG_NONE, &options->mend_habits,
       "Convert as a daemon that mends every client habit the library knows (not with --url)",
       NULL},
      {"limit", 0, 0, G_OPTION_ARG_STRING_ARRAY, &options->limit_options,
       "Convert within a tighter bound, such as entries=16 (may be repeated)", "NAME=VALUE"},
      {"version", 0, 0, G_OPTION_ARG_NONE, &options->version, "Print the version", NULL},
      {NULL, 0, 0, G_OPTION_ARG_NONE, NULL, NULL, NULL},
  };

  GOptionContext *context = g_option_context_new(NULL);
  g_option_context_set_summary(context, summary);
  g_option_context_set_description(context, description);
  g_option_context_add_main_entries(context, option_entries, NULL);
  /* On success the recognised options are removed from argv and argc is lowered, leaving the other
     arguments to the caller. On failure both stay as they were. */
  const gboolean parsed = g_option_context_parse(context, argc, argv, error);
  g_option_context_free(context);
  /* Limits are built only after a successful parse, because a failed one has already set error and
     a GError must not be set twice. If limits_of fails, limits stays NULL and the result below is
     FALSE. */
  if (parsed)
    options->limits = limits_of(options->limit_options, error);
  return parsed && options->limits != NULL;
}

/* Topics come before contents whatever their order on the command line, since GLib collects each
   option in an array of its own; within a kind the order given is kept. */
GPtrArray *wf_options_entries(const WfOptions *options)
{
  /* Only an absent option takes the default. A given one goes through wf_dialect_uri, whose first
     argument tells topic dialects from message content ones. */
  const char *topic_dialect = options->topic_dialect != NULL
                                  ? wf_dialect_uri(TRUE, options->topic_dialect)
                                  : WF_DEFAULT_TOPIC_DIALECT;
  const char *content_dialect = options->content_dialect != NULL
                                    ? wf_dialect_uri(FALSE, options->content_dialect)
                                    : WF_DEFAULT_CONTENT_DIALECT;
  /* An empty prefix stands for a request that binds none. */
  const char *onvif =
      options->onvif_prefix != NULL ? options->onvif_prefix : WF_DEFAULT_ONVIF_PREFIX;
  /* Absent and empty differ: without --vimo-prefix this is tnsvimo, while an empty --vimo-prefix
     gives an empty string, which becomes NULL in the entries below and so binds nothing. */
  const char *vimo = options->vimo_prefix != NULL ? options->vimo_prefix : WF_DEFAULT_VIMO_PREFIX;

  /* The array owns its entries and frees them with itself. wf_entry_new copies each string, so the
     array remains usable after wf_options_clear. */
  GPtrArray *entries = g_ptr_array_new_with_free_func((GDestroyNotify)wf_entry_free);
  for (char **topic = options->topics; topic != NULL && *topic != NULL; ++topic)
    g_ptr_array_add(entries,
                    wf_entry_new(TRUE, topic_dialect, *topic, *onvif != '\0' ? onvif : NULL,
                                 *vimo != '\0' ? vimo : NULL));
  /* Prefixes apply to topic expressions only, so content entries get NULL for both. */
  for (char **content = options->contents; content != NULL && *content != NULL; ++content)
    g_ptr_array_add(entries, wf_entry_new(FALSE, content_dialect, *content, NULL, NULL));
  return entries;
}
