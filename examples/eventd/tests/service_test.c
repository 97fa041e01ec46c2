/* SPDX-License-Identifier: MIT */
/* eventd over HTTP: the requests of examples/ and tests/tools as a table of answers, events
 * through filters and serializers, the limits, authentication and malformed requests. Each
 * test starts the service as a user would, drives it over loopback, and stops it by closing
 * its standard input; a clean exit is part of every test (under the sanitizers, a leak fails
 * it). */
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <string.h>

static const char *eventd_path;
static const char *examples_dir;
static const char *inputs_dir;

typedef struct {
  GSubprocess *process;
  GOutputStream *in;
  GDataInputStream *out;
  char *url;  /* the device service */
  char *base; /* http://127.0.0.1:port */
  SoupSession *session;
  unsigned events;
} Eventd;

static void eventd_start(Eventd *d, const char *const *options)
{
  memset(d, 0, sizeof *d);
  g_autoptr(GPtrArray) argv = g_ptr_array_new();
  g_ptr_array_add(argv, (gpointer)eventd_path);
  g_autofree char *topics = g_build_filename(examples_dir, "events.txt", NULL);
  const char *fixed[] = {"--port", "0", "--events", "-", "--topics", topics};
  for (guint i = 0; i < G_N_ELEMENTS(fixed); ++i)
    g_ptr_array_add(argv, (gpointer)fixed[i]);
  for (; options != NULL && *options != NULL; ++options)
    g_ptr_array_add(argv, (gpointer)*options);
  g_ptr_array_add(argv, NULL);
  g_autoptr(GError) error = NULL;
  d->process =
      g_subprocess_newv((const char *const *)argv->pdata,
                        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  g_assert_no_error(error);
  d->in = g_subprocess_get_stdin_pipe(d->process);
  d->out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(d->process));
  g_autofree char *line = g_data_input_stream_read_line(d->out, NULL, NULL, &error);
  g_assert_no_error(error);
  g_assert_true(g_str_has_prefix(line, "eventd: listening on "));
  d->url = g_strdup(line + strlen("eventd: listening on "));
  d->base = g_strndup(d->url, (gsize)(strstr(d->url, "/onvif/") - d->url));
  d->session = soup_session_new();
}

/* The service, once stopped, must exit cleanly. */
static void eventd_finish(Eventd *d)
{
  g_autoptr(GError) error = NULL;
  g_subprocess_wait(d->process, NULL, &error);
  g_assert_no_error(error);
  g_assert_true(g_subprocess_get_if_exited(d->process));
  g_assert_cmpint(g_subprocess_get_exit_status(d->process), ==, 0);
  g_clear_object(&d->session);
  g_clear_object(&d->out);
  g_clear_object(&d->process);
  g_free(d->url);
  g_free(d->base);
}

/* Closing standard input stops the service. */
static void eventd_stop(Eventd *d)
{
  g_autoptr(GError) error = NULL;
  g_output_stream_close(d->in, NULL, &error);
  g_assert_no_error(error);
  eventd_finish(d);
}

/* Plays one event line and waits until the service has handled it. */
static void send_event(Eventd *d, const char *line)
{
  g_autoptr(GError) error = NULL;
  g_autofree char *text = g_strconcat(line, "\n", NULL);
  g_output_stream_write_all(d->in, text, strlen(text), NULL, NULL, &error);
  g_assert_no_error(error);
  g_autofree char *ack = g_data_input_stream_read_line(d->out, NULL, NULL, &error);
  g_assert_no_error(error);
  g_autofree char *expected = g_strdup_printf("eventd: event %u ", ++d->events);
  g_assert_true(g_str_has_prefix(ack, expected));
}

/* POSTs body to url (a path is taken from the service's base) and returns the response. */
static char *post(Eventd *d, const char *url, const char *body, guint *status)
{
  g_autofree char *full = url[0] == '/' ? g_strconcat(d->base, url, NULL) : g_strdup(url);
  g_autoptr(SoupMessage) msg = soup_message_new(SOUP_METHOD_POST, full);
  g_assert_nonnull(msg);
  g_autoptr(GBytes) bytes = g_bytes_new(body, strlen(body));
  soup_message_set_request_body_from_bytes(msg, "application/soap+xml; charset=utf-8", bytes);
  g_autoptr(GError) error = NULL;
  g_autoptr(GBytes) reply = soup_session_send_and_read(d->session, msg, NULL, &error);
  g_assert_no_error(error);
  if (status != NULL)
    *status = soup_message_get_status(msg);
  gsize length = 0;
  const char *data = g_bytes_get_data(reply, &length);
  return g_strndup(data, length);
}

static char *read_input(const char *dir, const char *name)
{
  g_autofree char *path = g_build_filename(dir, name, NULL);
  char *text = NULL;
  g_autoptr(GError) error = NULL;
  g_file_get_contents(path, &text, NULL, &error);
  g_assert_no_error(error);
  return text;
}

/* request with its consumer addresses (192.0.2.x, in the example files) pointed at url. */
static char *with_consumer(const char *request, const char *url)
{
  g_autoptr(GRegex) consumer = g_regex_new("http://192\\.0\\.2\\.[0-9]+[^<]*", 0, 0, NULL);
  return g_regex_replace_literal(consumer, request, -1, 0, url, 0, NULL);
}

static guint count(const char *text, const char *what)
{
  guint n = 0;
  for (const char *at = strstr(text, what); at != NULL; at = strstr(at + 1, what))
    ++n;
  return n;
}

/* The text of the first element named tag (with its prefix), or NULL. */
static char *element(const char *text, const char *tag)
{
  g_autofree char *open = g_strdup_printf("<%s>", tag);
  g_autofree char *close = g_strdup_printf("</%s>", tag);
  const char *start = strstr(text, open);
  if (start == NULL)
    return NULL;
  start += strlen(open);
  const char *end = strstr(start, close);
  return end != NULL ? g_strndup(start, (gsize)(end - start)) : NULL;
}

#define ENVELOPE(body)                                                                             \
  "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""                                \
  " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\""                                          \
  " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""                                             \
  " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Body>" body "</s:Body></s:Envelope>"
#define PULL(timeout, limit)                                                                       \
  ENVELOPE("<tev:PullMessages><tev:Timeout>" timeout "</tev:Timeout><tev:MessageLimit>" limit      \
           "</tev:MessageLimit></tev:PullMessages>")
#define CREATE(filter)                                                                             \
  ENVELOPE("<tev:CreatePullPointSubscription>" filter "</tev:CreatePullPointSubscription>")

/* --- The requests of examples/ and tests/tools ----------------------------------------------- */

typedef struct {
  const char *dir; /* "examples" or "inputs" */
  const char *file;
  gboolean mend_habits;
  const char *expected; /* the response element, or the fault's subcode */
} RequestCase;

static const RequestCase request_cases[] = {
    {"examples", "pullpoint-video-source.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"examples", "subscribe-device-triggers.xml", FALSE, "wsnt:SubscribeResponse"},
    {"examples", "subscribe-own-prefixes.xml", FALSE, "wsnt:SubscribeResponse"},
    {"inputs", "attribute-lt.xml", FALSE, "ter:WellFormed"},
    {"inputs", "bad-content-dialect.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "bad-content.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "bad-dialect.xml", FALSE, "wsnt:TopicExpressionDialectUnknownFault"},
    {"inputs", "bad-expression.xml", FALSE, "wsnt:InvalidTopicExpressionFault"},
    {"inputs", "cdata-comment.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "contradicting-topics.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "deep-content.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "doctype.xml", FALSE, "ter:WellFormed"},
    {"inputs", "ebcdic.xml", FALSE, "ter:WellFormed"},
    {"inputs", "element-in-topic.xml", FALSE, "wsnt:InvalidTopicExpressionFault"},
    {"inputs", "empty-content.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "empty-filter.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "empty-topic.xml", FALSE, "wsnt:InvalidTopicExpressionFault"},
    {"inputs", "empty.xml", FALSE, "ter:WellFormed"},
    {"inputs", "entities.xml", FALSE, "ter:WellFormed"},
    {"inputs", "filter-text.xml", FALSE, "wsnt:InvalidFilterFault"},
    {"inputs", "garbage.bin", FALSE, "ter:WellFormed"},
    {"inputs", "no-body.xml", FALSE, "ter:WellFormed"},
    {"inputs", "no-content-dialect.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "no-dialect-unbound.xml", FALSE, "wsnt:TopicExpressionDialectUnknownFault"},
    {"inputs", "no-dialect.xml", FALSE, "wsnt:TopicExpressionDialectUnknownFault"},
    {"inputs", "no-filter.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "not-soap.xml", FALSE, "ter:WellFormed"},
    {"inputs", "not-xml.txt", FALSE, "ter:WellFormed"},
    {"inputs", "prefix-choice.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "shadowed-prefix.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "single-quotes.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "truncated.xml", FALSE, "ter:WellFormed"},
    {"inputs", "two-filters.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    /* Both of its prefixes are bound to the ONVIF name space where the expression stands. */
    {"inputs", "two-prefixes.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "typographic-quotes.xml", FALSE, "wsnt:InvalidMessageContentExpressionFault"},
    {"inputs", "unbound-prefix.xml", FALSE, "wsnt:InvalidTopicExpressionFault"},
    {"inputs", "undeclared-prefix.xml", FALSE, "ter:WellFormed"},
    {"inputs", "unknown-filter-child.xml", FALSE, "wsnt:InvalidFilterFault"},
    {"inputs", "wrong-operation.xml", FALSE, "tev:GetEventPropertiesResponse"},
    {"inputs", "wsnt-filter.xml", FALSE, "tev:CreatePullPointSubscriptionResponse"},
    /* With the clients' habits mended, what real clients send subscribes; the rest is still
     * refused as before. */
    {"inputs", "no-dialect.xml", TRUE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "unbound-prefix.xml", TRUE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "no-dialect-unbound.xml", TRUE, "wsnt:SubscribeResponse"},
    {"inputs", "single-quotes.xml", TRUE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "no-content-dialect.xml", TRUE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "empty-topic.xml", TRUE, "wsnt:SubscribeResponse"},
    {"inputs", "empty-content.xml", TRUE, "tev:CreatePullPointSubscriptionResponse"},
    {"inputs", "bad-expression.xml", TRUE, "wsnt:InvalidTopicExpressionFault"},
    {"inputs", "filter-text.xml", TRUE, "wsnt:InvalidFilterFault"},
    {"inputs", "bad-dialect.xml", TRUE, "wsnt:TopicExpressionDialectUnknownFault"},
};

/* The service answers what it is asked where it is asked, and nothing more: a response holds
 * the element expected and no fault; a fault names the subcode (SOAP 1.2) or carries it in
 * its detail (SOAP 1.1). */
static void test_request(gconstpointer data)
{
  const RequestCase *row = data;
  const char *options[] = {row->mend_habits ? "--mend-habits" : NULL, NULL};
  Eventd d;
  eventd_start(&d, options);
  g_autofree char *text =
      read_input(strcmp(row->dir, "examples") == 0 ? examples_dir : inputs_dir, row->file);
  /* Notify goes to the subscriber's own host: the requests' consumers become a local port
   * that nothing listens on, so no message leaves the machine. */
  g_autofree char *consumer_url = g_strconcat(d.base, "/nothing-here", NULL);
  g_autofree char *body = with_consumer(text, consumer_url);
  guint status = 0;
  g_autofree char *reply = post(&d, "/onvif/event_service", body, &status);
  const gboolean response = g_str_has_suffix(row->expected, "Response");
  if (response) {
    g_assert_cmpuint(status, ==, 200);
    g_autofree char *open = g_strconcat("<", row->expected, ">", NULL);
    g_assert_nonnull(strstr(reply, open));
    g_assert_null(strstr(reply, "Fault>"));
  } else {
    g_assert_true(status == 400 || status == 500);
    g_autofree char *in_code = g_strconcat("<s:Value>", row->expected, "</s:Value>", NULL);
    g_autofree char *in_detail =
        g_strconcat("<ter:Subcode>", row->expected, "</ter:Subcode>", NULL);
    g_assert_true(strstr(reply, in_code) != NULL || strstr(reply, in_detail) != NULL);
  }
  eventd_stop(&d);
}

/* A refused filter is answered in the client's terms, with the library's reason that names the
 * entry by its kind and number and the Sender code; an address whose filter is refused is a
 * ResourceUnknownFault with that reason. */
typedef struct {
  const char *path;
  const char *body;   /* a file of tests/tools/inputs, or the request itself */
  const char *reason; /* the start of the env:Text, as XML text */
} ReasonCase;

#define CONCRETE_SET "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\""

static const ReasonCase reason_cases[] = {
    {"/onvif/event_service", "bad-dialect.xml",
     "the Dialect &apos;http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet/&apos; of "
     "topic expression 1 is not supported"},
    {"/onvif/event_service", "no-content-dialect.xml", "message content filter 1 has no Dialect;"},
    {"/onvif/event_service",
     CREATE("<tev:Filter "
            "xmlns:tns1=\"http://www.onvif.org/ver10/topics\"><wsnt:TopicExpression " CONCRETE_SET
            ">tns1:Device//.</wsnt:TopicExpression><wsnt:TopicExpression " CONCRETE_SET
            ">tns1:Device/ Trigger</wsnt:TopicExpression></tev:Filter>"),
     "topic expression 2 is no topic expression of its dialect"},
    {"/onvif/subscription/97?eventtopic=onvif:Device/%20Trigger", PULL("PT0S", "1"),
     "no subscription at this address: a topic expression is no topic expression of its "
     "dialect"},
};

static void test_fault_reasons(void)
{
  Eventd d;
  eventd_start(&d, NULL);
  for (guint i = 0; i < G_N_ELEMENTS(reason_cases); ++i) {
    const ReasonCase *row = &reason_cases[i];
    g_autofree char *body =
        g_str_has_suffix(row->body, ".xml") ? read_input(inputs_dir, row->body) : NULL;
    guint status = 0;
    g_autofree char *reply = post(&d, row->path, body != NULL ? body : row->body, &status);
    g_assert_cmpuint(status, ==, 400);
    g_assert_nonnull(strstr(reply, "<s:Value>s:Sender</s:Value>"));
    g_autofree char *text = g_strconcat("<s:Text xml:lang=\"en\">", row->reason, NULL);
    if (strstr(reply, text) == NULL)
      g_error("case %u: no reason '%s' in %s", i, row->reason, reply);
  }
  eventd_stop(&d);
}

/* --- Events through filters and serializers ------------------------------------------------ */

static char *reference_of(const char *reply)
{
  char *address = element(reply, "wsa:Address");
  g_assert_nonnull(address);
  /* The address is XML text: &amp; stands for & */
  g_autoptr(GRegex) amp = g_regex_new("&amp;", 0, 0, NULL);
  char *plain = g_regex_replace_literal(amp, address, -1, 0, "&", 0, NULL);
  g_free(address);
  return plain;
}

static char *subscribe(Eventd *d, const char *request)
{
  guint status = 0;
  g_autofree char *reply = post(d, "/onvif/event_service", request, &status);
  g_assert_cmpuint(status, ==, 200);
  return reference_of(reply);
}

static const char *const all_events[] = {
    "topic0=VideoSource@tns1 topic1=MotionAlarm@tns1 Source=VideoSource_1 State=true",
    "topic0=VideoSource@tns1 topic1=MotionAlarm@tns1 Source=VideoSource_2 State=true",
    "topic0=VideoSource@tns1 topic1=ImageTooDark@tns1 topic2=ImagingService@tns1 "
    "Source=VideoSource_1 State=true",
    "topic0=Device@tns1 topic1=Trigger@tns1 topic2=Relay@tns1 RelayToken=Relay_1 "
    "LogicalState=active",
    "topic0=Storage@tnsvimo topic1=Alert@tnsvimo Disk=SD_DISK Alert=true",
};

/* The example filter selects the first video source's motion and darkness; each state goes out
 * once, as Initialized, then Changed, Deleted, and again after a synchronization point. */
static void test_property_events(void)
{
  Eventd d;
  eventd_start(&d, NULL);
  g_autofree char *request = read_input(examples_dir, "pullpoint-video-source.xml");
  g_autofree char *address = subscribe(&d, request);
  /* The address carries the filter as URL parameters. */
  g_assert_nonnull(strstr(address, "?eventtopic=onvif:VideoSource/MotionAlarm"));
  g_assert_nonnull(strstr(address, "&eventcontent=boolean%28"));
  for (guint i = 0; i < G_N_ELEMENTS(all_events); ++i)
    send_event(&d, all_events[i]);
  g_autofree char *first = post(&d, address, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(first, "<wsnt:NotificationMessage>"), ==, 2);
  g_assert_nonnull(strstr(first, ">tns1:VideoSource/MotionAlarm</wsnt:Topic>"));
  g_assert_nonnull(strstr(first, ">tns1:VideoSource/ImageTooDark/ImagingService</wsnt:Topic>"));
  g_assert_cmpuint(count(first, "PropertyOperation=\"Initialized\""), ==, 2);
  g_assert_null(strstr(first, "VideoSource_2"));
  g_assert_nonnull(strstr(first, "<tt:Source><tt:SimpleItem Name=\"Source\" "
                                 "Value=\"VideoSource_1\"/></tt:Source><tt:Data><tt:SimpleItem "
                                 "Name=\"State\" Value=\"true\"/></tt:Data>"));

  /* A repeat is not sent; a new state is; a deletion is. */
  send_event(&d, all_events[0]);
  g_autofree char *repeat = post(&d, address, PULL("PT0S", "10"), NULL);
  g_assert_cmpuint(count(repeat, "<wsnt:NotificationMessage>"), ==, 0);
  send_event(&d, "topic0=VideoSource@tns1 topic1=MotionAlarm@tns1 Source=VideoSource_1 "
                 "State=false");
  send_event(&d, "delete topic0=VideoSource@tns1 topic1=ImageTooDark@tns1 "
                 "topic2=ImagingService@tns1 Source=VideoSource_1 State=true");
  g_autofree char *changes = post(&d, address, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(changes, "<wsnt:NotificationMessage>"), ==, 2);
  g_assert_cmpuint(count(changes, "PropertyOperation=\"Changed\""), ==, 1);
  g_assert_cmpuint(count(changes, "PropertyOperation=\"Deleted\""), ==, 1);

  /* The synchronization point sends the current states again: the motion, now false. */
  guint status = 0;
  g_autofree char *sync = post(&d, address, ENVELOPE("<tev:SetSynchronizationPoint/>"), &status);
  g_assert_cmpuint(status, ==, 200);
  g_autofree char *again = post(&d, address, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(again, "<wsnt:NotificationMessage>"), ==, 1);
  g_assert_nonnull(strstr(again, "PropertyOperation=\"Initialized\""));
  g_assert_nonnull(strstr(again, "Value=\"false\""));

  /* A later subscriber gets the current states at once, without any event: all but the
   * deleted one. */
  g_autofree char *all = subscribe(&d, CREATE(""));
  g_autofree char *current = post(&d, all, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(current, "<wsnt:NotificationMessage>"), ==, G_N_ELEMENTS(all_events) - 1);
  g_assert_null(strstr(current, "ImageTooDark"));
  g_assert_nonnull(strstr(current, ">tnsvimo:Storage/Alert</wsnt:Topic>"));

  /* Renew and Unsubscribe; then the address names nothing (its filter aside, below). */
  g_autofree char *renewed =
      post(&d, all,
           ENVELOPE("<wsnt:Renew><wsnt:TerminationTime>PT30S</wsnt:TerminationTime>"
                    "</wsnt:Renew>"),
           &status);
  g_assert_cmpuint(status, ==, 200);
  g_assert_nonnull(strstr(renewed, "<wsnt:RenewResponse>"));
  g_autofree char *gone = post(&d, all, ENVELOPE("<wsnt:Unsubscribe/>"), &status);
  g_assert_nonnull(strstr(gone, "<wsnt:UnsubscribeResponse/>"));
  eventd_stop(&d);
}

/* After a restart the service knows no subscription, but the address's filter makes it again:
 * the same events are selected, also by a filter of message content alone. */
static void test_address_makes_subscription_again(void)
{
  Eventd d;
  eventd_start(&d, NULL);
  g_autofree char *request = read_input(examples_dir, "pullpoint-video-source.xml");
  g_autofree char *address = subscribe(&d, request);
  g_autofree char *content_address = subscribe(
      &d, CREATE("<tev:Filter><wsnt:MessageContent Dialect=\"http://www.onvif.org/ver10/tev/"
                 "messageContentFilter/ItemFilter\">boolean(//SimpleItem[@Name=\"Source\" and "
                 "@Value=\"VideoSource_2\"])</wsnt:MessageContent></tev:Filter>"));
  eventd_stop(&d);
  Eventd restarted;
  eventd_start(&restarted, NULL);
  g_autofree char *path = g_strdup(strstr(address, "/onvif/subscription/"));
  g_autofree char *content_path = g_strdup(strstr(content_address, "/onvif/subscription/"));
  g_autofree char *first = post(&restarted, path, PULL("PT0S", "10"), NULL);
  g_assert_nonnull(strstr(first, "<tev:PullMessagesResponse>"));
  g_autofree char *content_first = post(&restarted, content_path, PULL("PT0S", "10"), NULL);
  g_assert_nonnull(strstr(content_first, "<tev:PullMessagesResponse>"));
  for (guint i = 0; i < G_N_ELEMENTS(all_events); ++i)
    send_event(&restarted, all_events[i]);
  g_autofree char *pulled = post(&restarted, path, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(pulled, "<wsnt:NotificationMessage>"), ==, 2);
  g_assert_null(strstr(pulled, "VideoSource_2"));
  g_autofree char *content_pulled = post(&restarted, content_path, PULL("PT1S", "10"), NULL);
  g_assert_cmpuint(count(content_pulled, "<wsnt:NotificationMessage>"), ==, 1);
  g_assert_nonnull(strstr(content_pulled, "Value=\"VideoSource_2\""));
  /* An address without a filter, or a made-up one, names nothing. */
  guint status = 0;
  g_autofree char *unknown = post(&restarted, "/onvif/subscription/99", PULL("PT0S", "1"), &status);
  g_assert_nonnull(strstr(unknown, "wsrf-r:ResourceUnknownFault"));
  g_autofree char *repeated =
      post(&restarted, "/onvif/subscription/98?eventtopic=onvif:Device//.&eventtopic=onvif:Storage",
           PULL("PT0S", "1"), &status);
  g_assert_nonnull(strstr(repeated, "wsrf-r:ResourceUnknownFault"));
  eventd_stop(&restarted);
}

/* SIGTERM and SIGINT stop the service as cleanly as the end of its input, once it runs (the
 * answer to an event says so). */
static void test_signals(void)
{
  const int signals[] = {SIGTERM, SIGINT};
  for (guint i = 0; i < G_N_ELEMENTS(signals); ++i) {
    Eventd d;
    eventd_start(&d, NULL);
    send_event(&d, all_events[0]);
    g_subprocess_send_signal(d.process, signals[i]);
    eventd_finish(&d);
  }
}

/* --- Limits ------------------------------------------------------------------------------- */

static void test_limits(void)
{
  const char *options[] = {"--max-subscriptions",
                           "2",
                           "--max-queue",
                           "3",
                           "--max-body",
                           "4096",
                           "--max-pull-timeout",
                           "1",
                           "--max-message-limit",
                           "2",
                           "--max-termination",
                           "60",
                           NULL};
  Eventd d;
  eventd_start(&d, options);
  /* A body past the bound is refused before it is read. */
  g_autofree char *padding = g_strnfill(5000, ' ');
  g_autofree char *big = g_strconcat(CREATE(""), padding, NULL);
  guint status = 0;
  g_autofree char *refused = post(&d, "/onvif/event_service", big, &status);
  g_assert_cmpuint(status, ==, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);

  /* Termination past the bound is cut to it. */
  g_autofree char *reply =
      post(&d, "/onvif/event_service",
           CREATE("<tev:InitialTerminationTime>PT10H</tev:InitialTerminationTime>"), &status);
  g_autofree char *current = element(reply, "wsnt:CurrentTime");
  g_autofree char *until = element(reply, "wsnt:TerminationTime");
  g_autoptr(GDateTime) from = g_date_time_new_from_iso8601(current, NULL);
  g_autoptr(GDateTime) to = g_date_time_new_from_iso8601(until, NULL);
  g_assert_cmpint(g_date_time_difference(to, from) / G_USEC_PER_SEC, ==, 60);
  g_autofree char *address = reference_of(reply);

  /* A termination time that is none is the fault for it. */
  g_autofree char *bad_time =
      post(&d, "/onvif/event_service",
           CREATE("<tev:InitialTerminationTime>P1Y</tev:InitialTerminationTime>"), &status);
  g_assert_nonnull(strstr(bad_time, "wsnt:UnacceptableInitialTerminationTimeFault"));

  /* The second subscription is the last one. */
  g_autofree char *second = subscribe(&d, CREATE(""));
  g_autofree char *third = post(&d, "/onvif/event_service", CREATE(""), &status);
  g_assert_cmpuint(status, ==, 500);
  g_assert_nonnull(strstr(third, "wsnt:SubscribeCreationFailedFault"));

  /* Past the queue's bound the oldest messages go; a response holds at most the limit. */
  for (guint i = 0; i < G_N_ELEMENTS(all_events); ++i)
    send_event(&d, all_events[i]);
  g_autofree char *pulled = post(&d, address, PULL("PT1S", "50"), NULL);
  g_assert_cmpuint(count(pulled, "<wsnt:NotificationMessage>"), ==, 2);
  g_autofree char *rest = post(&d, address, PULL("PT1S", "50"), NULL);
  g_assert_cmpuint(count(rest, "<wsnt:NotificationMessage>"), ==, 1);
  /* The two motion events came first and were dropped. */
  g_assert_null(strstr(pulled, "MotionAlarm"));
  g_assert_null(strstr(rest, "MotionAlarm"));

  /* A pull waits no longer than the bound, however long it asks. */
  const gint64 start = g_get_monotonic_time();
  g_autofree char *waited = post(&d, address, PULL("PT1H", "1"), NULL);
  g_assert_cmpuint(count(waited, "<wsnt:NotificationMessage>"), ==, 0);
  g_assert_cmpint(g_get_monotonic_time() - start, <, 30 * G_USEC_PER_SEC);
  eventd_stop(&d);
}

/* --- Authentication ---------------------------------------------------------------------- */

static char *token_envelope(const char *user, const char *password, const char *nonce_text,
                            const char *created, const char *body)
{
  gsize nonce_length = strlen(nonce_text);
  g_autoptr(GChecksum) sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, (const guchar *)nonce_text, (gssize)nonce_length);
  g_checksum_update(sha1, (const guchar *)created, -1);
  g_checksum_update(sha1, (const guchar *)password, -1);
  guint8 sum[20];
  gsize sum_length = sizeof sum;
  g_checksum_get_digest(sha1, sum, &sum_length);
  g_autofree char *digest = g_base64_encode(sum, sum_length);
  g_autofree char *nonce = g_base64_encode((const guchar *)nonce_text, nonce_length);
  return g_strdup_printf(
      "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header><Security "
      "xmlns=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0."
      "xsd\"><UsernameToken><Username>%s</Username><Password Type=\"http://docs.oasis-open.org/"
      "wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">%s</Password>"
      "<Nonce>%s</Nonce><Created xmlns=\"http://docs.oasis-open.org/wss/2004/01/"
      "oasis-200401-wss-wssecurity-utility-1.0.xsd\">%s</Created></UsernameToken></Security>"
      "</s:Header><s:Body>%s</s:Body></s:Envelope>",
      user, digest, nonce, created, body);
}

static void test_authentication(void)
{
  g_autoptr(GError) error = NULL;
  g_autofree char *dir = g_dir_make_tmp("eventd-test-XXXXXX", &error);
  g_assert_no_error(error);
  g_autofree char *file = g_build_filename(dir, "password", NULL);
  g_file_set_contents(file, "s3cret\n", -1, &error);
  g_assert_no_error(error);
  const char *options[] = {"--user", "operator", "--password-file", file, NULL};
  Eventd d;
  eventd_start(&d, options);
  const char *properties = "<GetEventProperties xmlns=\"http://www.onvif.org/ver10/events/wsdl\"/>";
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  g_autofree char *created = g_date_time_format(now, "%Y-%m-%dT%H:%M:%SZ");
  g_autoptr(GDateTime) old = g_date_time_add_hours(now, -1);
  g_autofree char *stale = g_date_time_format(old, "%Y-%m-%dT%H:%M:%SZ");
  struct {
    const char *name;
    char *request;
    gboolean accepted;
  } rows[] = {
      {"no token", g_strdup(ENVELOPE("<tev:GetEventProperties/>")), FALSE},
      {"right digest", token_envelope("operator", "s3cret", "nonce-1", created, properties), TRUE},
      {"the same nonce again", token_envelope("operator", "s3cret", "nonce-1", created, properties),
       FALSE},
      {"wrong password", token_envelope("operator", "secret", "nonce-2", created, properties),
       FALSE},
      {"other user", token_envelope("admin", "s3cret", "nonce-3", created, properties), FALSE},
      {"an hour old", token_envelope("operator", "s3cret", "nonce-4", stale, properties), FALSE},
      {"the clock needs none", g_strdup(ENVELOPE("<tds:GetSystemDateAndTime/>")), TRUE},
  };
  for (guint i = 0; i < G_N_ELEMENTS(rows); ++i) {
    guint status = 0;
    g_autofree char *reply = post(&d, "/onvif/device_service", rows[i].request, &status);
    if (g_test_verbose())
      g_printerr("%s: %u\n", rows[i].name, status);
    g_assert_cmpuint(status, ==, rows[i].accepted ? 200 : 400);
    g_assert_true(rows[i].accepted == (strstr(reply, "ter:NotAuthorized") == NULL));
    g_free(rows[i].request);
  }
  eventd_stop(&d);
  g_unlink(file);
  g_rmdir(dir);
}

/* --- Operations and addresses -------------------------------------------------------------- */

typedef struct {
  const char *name;
  const char *path;
  const char *body;
  guint status;
  const char *expected;
} OperationCase;

static const OperationCase operation_cases[] = {
    {"system-date-and-time", "/onvif/device_service", ENVELOPE("<tds:GetSystemDateAndTime/>"), 200,
     "<tt:UTCDateTime>"},
    {"capabilities", "/onvif/device_service", ENVELOPE("<tds:GetCapabilities/>"), 200,
     "/onvif/event_service</tt:XAddr>"},
    {"services", "/onvif/device_service",
     ENVELOPE("<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability>"
              "</tds:GetServices>"),
     200, "<tds:Namespace>http://www.onvif.org/ver10/events/wsdl</tds:Namespace>"},
    {"service-capabilities", "/onvif/event_service", ENVELOPE("<tev:GetServiceCapabilities/>"), 200,
     "WSPullPointSupport=\"true\""},
    {"event-properties", "/onvif/event_service", ENVELOPE("<tev:GetEventProperties/>"), 200,
     "<tns1:Device><tns1:Trigger><tns1:Relay wstop:topic=\"true\">"},
    {"unknown-operation", "/onvif/event_service", ENVELOPE("<tev:Renew/>"), 400,
     "ter:UnknownAction"},
    {"renew-at-the-service", "/onvif/event_service", ENVELOPE("<wsnt:Renew/>"), 400,
     "wsrf-r:ResourceUnknownFault"},
    {"pull-without-limit", "/onvif/subscription/1?eventtopic=",
     ENVELOPE("<tev:PullMessages><tev:Timeout>PT1S</tev:Timeout></tev:PullMessages>"), 400,
     "ter:InvalidArgVal"},
    {"soap-1.1", "/onvif/device_service",
     "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body>"
     "<GetCapabilities xmlns=\"http://www.onvif.org/ver10/device/wsdl\"/></e:Body></e:Envelope>",
     200, "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""},
};

static void test_operation(gconstpointer data)
{
  const OperationCase *row = data;
  Eventd d;
  eventd_start(&d, NULL);
  guint status = 0;
  g_autofree char *reply = post(&d, row->path, row->body, &status);
  g_assert_cmpuint(status, ==, row->status);
  g_assert_nonnull(strstr(reply, row->expected));
  eventd_stop(&d);
}

/* --- Notify ------------------------------------------------------------------------------ */

typedef struct {
  GMainLoop *loop;
  GString *received;
} Consumer;

static void consumer_handler(SoupServer *server, SoupServerMessage *msg, const char *path,
                             GHashTable *query, gpointer data)
{
  (void)server;
  (void)path;
  (void)query;
  Consumer *consumer = data;
  g_autoptr(GBytes) body = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize length = 0;
  const char *text = g_bytes_get_data(body, &length);
  g_string_append_len(consumer->received, text, (gssize)length);
  soup_server_message_set_status(msg, 202, NULL);
  g_main_loop_quit(consumer->loop);
}

static gboolean give_up(gpointer data)
{
  g_main_loop_quit(data);
  return G_SOURCE_REMOVE;
}

/* The base subscription posts Notify messages with what its filter selects. */
static void test_notify(void)
{
  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Consumer consumer = {g_main_loop_new(context, FALSE), g_string_new(NULL)};
  g_autoptr(SoupServer) server = soup_server_new(NULL, NULL);
  soup_server_add_handler(server, "/notify", consumer_handler, &consumer, NULL);
  g_autoptr(GError) error = NULL;
  soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  g_assert_no_error(error);
  GSList *uris = soup_server_get_uris(server);
  g_autofree char *consumer_url =
      g_strdup_printf("http://127.0.0.1:%d/notify", g_uri_get_port(uris->data));
  g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);

  Eventd d;
  eventd_start(&d, NULL);
  g_autofree char *request = read_input(examples_dir, "subscribe-device-triggers.xml");
  g_autofree char *body = with_consumer(request, consumer_url);
  g_autofree char *reference = subscribe(&d, body);
  send_event(&d, all_events[1]); /* not selected */
  send_event(&d, all_events[3]); /* Relay_1: selected */
  const guint timer = g_timeout_add_seconds(20, give_up, consumer.loop);
  g_main_loop_run(consumer.loop);
  g_source_remove(timer);
  g_assert_cmpuint(count(consumer.received->str, "<wsnt:Notify>"), ==, 1);
  g_assert_cmpuint(count(consumer.received->str, "<wsnt:NotificationMessage>"), ==, 1);
  g_assert_nonnull(strstr(consumer.received->str, ">tns1:Device/Trigger/Relay</wsnt:Topic>"));
  g_assert_nonnull(strstr(consumer.received->str, "PropertyOperation=\"Initialized\""));
  /* No pull point: it has none to pull. */
  g_autofree char *pulled = post(&d, reference, PULL("PT0S", "1"), NULL);
  g_assert_nonnull(strstr(pulled, "ter:ActionNotSupported"));
  eventd_stop(&d);
  g_main_loop_unref(consumer.loop);
  g_string_free(consumer.received, TRUE);
  g_main_context_pop_thread_default(context);
}

int main(int argc, char **argv)
{
  g_test_init(&argc, &argv, NULL);
  /* A critical warning of the service is a failure of the test, through its exit status. */
  g_setenv("G_DEBUG", "fatal-criticals", TRUE);
  if (argc != 4) {
    g_printerr("usage: %s EVENTD EXAMPLES-DIR INPUTS-DIR\n", argv[0]);
    return 2;
  }
  eventd_path = argv[1];
  examples_dir = argv[2];
  inputs_dir = argv[3];
  for (guint i = 0; i < G_N_ELEMENTS(request_cases); ++i) {
    const RequestCase *row = &request_cases[i];
    g_autofree char *name =
        g_strdup_printf("/eventd/request/%s%s", row->file, row->mend_habits ? "/mend-habits" : "");
    g_test_add_data_func(name, row, test_request);
  }
  for (guint i = 0; i < G_N_ELEMENTS(operation_cases); ++i) {
    g_autofree char *name = g_strdup_printf("/eventd/operation/%s", operation_cases[i].name);
    g_test_add_data_func(name, &operation_cases[i], test_operation);
  }
  g_test_add_func("/eventd/fault-reasons", test_fault_reasons);
  g_test_add_func("/eventd/property-events", test_property_events);
  g_test_add_func("/eventd/address-makes-subscription-again",
                  test_address_makes_subscription_again);
  g_test_add_func("/eventd/signals", test_signals);
  g_test_add_func("/eventd/limits", test_limits);
  g_test_add_func("/eventd/authentication", test_authentication);
  g_test_add_func("/eventd/notify", test_notify);
  return g_test_run();
}
