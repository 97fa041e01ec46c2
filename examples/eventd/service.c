/* SPDX-License-Identifier: MIT */
#include "service.h"

#include "filter.h"
#include "platform_host.h"
#include "soap.h"
#include "wse.h"

#include <libsoup/soup.h>
#include <string.h>

#define DEVICE_PATH "/onvif/device_service"
#define EVENT_PATH "/onvif/event_service"
#define SUBSCRIPTION_PATH "/onvif/subscription/"

void evd_config_init(EvdConfig *config)
{
  memset(config, 0, sizeof *config);
  config->address = "127.0.0.1";
  config->port = 8080;
  config->max_body_bytes = 64 * 1024;
  config->max_subscriptions = 16;
  config->max_queue = 100;
  config->max_termination_s = 3600;
  config->default_termination_s = 60;
  config->max_pull_timeout_s = 60;
  config->max_message_limit = 100;
  config->max_states = 1024;
  config->max_clock_skew_s = 300;
}

typedef struct _Subscription Subscription;

struct _EvdService {
  EvdConfig config;
  SoupServer *server;
  SoupSession *session; /* for Notify */
  char *url;
  char *base;     /* http://address:port, as the clients reach the service */
  char *producer; /* the producer reference, or NULL without the discovery UUID file */
  EvdTopicSet *topics;
  EvdStates *states;
  GHashTable *subscriptions; /* id -> Subscription */
  GHashTable *nonces;        /* the UsernameToken nonces of the clock window */
  guint sweep;
  guint next_id;
};

struct _Subscription {
  EvdService *service;
  char *id;
  char *address;  /* the SubscriptionReference, its filter in the query */
  char *consumer; /* NULL for a pull point */
  SubscribeExpression *expression;
  WseEventSerializer *serializer;
  GQueue messages; /* wsnt:NotificationMessage elements (char *) */
  guint dropped;
  gint64 termination_us;
  SoupServerMessage *pull; /* a PullMessages waiting for messages, paused */
  gulong pull_finished;
  guint pull_timer;
  guint pull_limit;
  gboolean posting; /* a Notify is on its way */
};

/* --- Responses -------------------------------------------------------------------------- */

static void respond(SoupServerMessage *msg, gboolean soap11, guint status, char *envelope)
{
  soup_server_message_set_status(msg, status, NULL);
  soup_server_message_set_response(
      msg, soap11 ? "text/xml; charset=utf-8" : "application/soap+xml; charset=utf-8",
      SOUP_MEMORY_TAKE, envelope, strlen(envelope));
}

static void respond_body(SoupServerMessage *msg, gboolean soap11, const char *body)
{
  respond(msg, soap11, 200, evd_envelope(soap11, body));
}

static void respond_fault(SoupServerMessage *msg, gboolean soap11, const EvdFault *fault)
{
  guint status = 500;
  char *envelope = evd_fault_envelope(soap11, fault, &status);
  respond(msg, soap11, status, envelope);
}

static void respond_new_fault(SoupServerMessage *msg, gboolean soap11, gboolean receiver,
                              const char *subcode, const char *detail, const char *reason)
{
  EvdFault fault = {0};
  evd_fault_set(&fault, receiver, subcode, detail, "%s", reason);
  respond_fault(msg, soap11, &fault);
  evd_fault_clear(&fault);
}

/* --- Subscriptions ---------------------------------------------------------------------- */

static void pull_answer(Subscription *sub);

static void subscription_free(gpointer data)
{
  Subscription *sub = data;
  /* A waiting PullMessages is answered with what there is: nothing, as the subscription ends. */
  if (sub->pull != NULL)
    pull_answer(sub);
  g_queue_clear_full(&sub->messages, g_free);
  wse_event_serializer_free(sub->serializer);
  subscribe_expression_free(sub->expression);
  g_free(sub->consumer);
  g_free(sub->address);
  g_free(sub->id);
  g_free(sub);
}

static const char *verdict_operation(WsePropertyResult verdict)
{
  switch (verdict) {
  case WSE_PROPERTY_INITIALIZED:
    return "Initialized";
  case WSE_PROPERTY_CHANGED:
    return "Changed";
  case WSE_PROPERTY_DELETED:
    return "Deleted";
  default:
    return NULL;
  }
}

static void notify_next(Subscription *sub);

/* Queues the notification of event; past the bound the oldest message goes, and the log says
 * so. */
static void enqueue(Subscription *sub, Event *event, const char *operation)
{
  EvdService *service = sub->service;
  const gint64 now = g_get_real_time();
  g_autofree char *topic = wse_event_get_topic(event);
  g_autofree char *message = evd_event_message(event, operation, now);
  g_autofree char *address = evd_escape(sub->address);
  g_autofree char *topic_text = evd_escape(topic);
  g_autofree char *producer = NULL;
  if (service->producer != NULL) {
    g_autofree char *escaped = evd_escape(service->producer);
    producer = g_strdup_printf("<wsnt:ProducerReference><wsa:Address>%s</wsa:Address>"
                               "</wsnt:ProducerReference>",
                               escaped);
  }
  char *notification = g_strdup_printf(
      "<wsnt:NotificationMessage><wsnt:SubscriptionReference><wsa:Address>%s</wsa:Address>"
      "</wsnt:SubscriptionReference><wsnt:Topic Dialect=\"" WSE_DIALECT_CONCRETE_SET "\">%s"
      "</wsnt:Topic>%s<wsnt:Message>%s</wsnt:Message></wsnt:NotificationMessage>",
      address, topic_text, producer != NULL ? producer : "", message);
  if (g_queue_get_length(&sub->messages) >= service->config.max_queue) {
    g_free(g_queue_pop_head(&sub->messages));
    if (sub->dropped++ == 0 || sub->dropped % 100 == 0)
      g_message("subscription %s: its queue holds %u messages; the oldest was dropped (%u so "
                "far)",
                sub->id, service->config.max_queue, sub->dropped);
  }
  g_queue_push_tail(&sub->messages, notification);
}

/* Decides for one subscription: its platform subscription, then its serializer. */
static gboolean offer(Subscription *sub, Event *event)
{
  if (!subscribe_expression_matches(sub->expression, event))
    return FALSE;
  const WsePropertyResult verdict = wse_event_serializer_handle_property(sub->serializer, event);
  if (!wse_property_result_must_send(verdict))
    return FALSE;
  enqueue(sub, event, verdict_operation(verdict));
  return TRUE;
}

static void deliver(Subscription *sub)
{
  if (sub->consumer != NULL)
    notify_next(sub);
  else if (sub->pull != NULL)
    pull_answer(sub);
}

/* The current state of every property instance the subscription selects, as new: what a
 * subscriber receives first and after SetSynchronizationPoint. */
static void synchronize(Subscription *sub)
{
  wse_event_serializer_reset_properties(sub->serializer);
  GPtrArray *states = evd_states_list(sub->service->states);
  for (guint i = 0; i < states->len; ++i)
    offer(sub, g_ptr_array_index(states, i));
  deliver(sub);
}

guint evd_service_post_event(EvdService *service, Event *event)
{
  evd_states_update(service->states, event);
  guint sent = 0;
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, service->subscriptions);
  while (g_hash_table_iter_next(&iter, NULL, &value)) {
    if (offer(value, event)) {
      ++sent;
      deliver(value);
    }
  }
  return sent;
}

static Subscription *subscription_add(EvdService *service, const char *base, const char *id,
                                      SubscribeExpression *expression, const char *url_params,
                                      gint64 termination_us)
{
  Subscription *sub = g_new0(Subscription, 1);
  sub->service = service;
  sub->id = id != NULL ? g_strdup(id) : g_strdup_printf("%u", ++service->next_id);
  sub->address = g_strdup_printf("%s" SUBSCRIPTION_PATH "%s?%s", base, sub->id, url_params);
  sub->expression = expression;
  sub->serializer = wse_event_serializer_new();
  sub->termination_us = termination_us;
  g_queue_init(&sub->messages);
  g_hash_table_replace(service->subscriptions, sub->id, sub);
  return sub;
}

static gboolean sweep(gpointer data)
{
  EvdService *service = data;
  const gint64 now = g_get_real_time();
  GHashTableIter iter;
  gpointer value;
  g_hash_table_iter_init(&iter, service->subscriptions);
  while (g_hash_table_iter_next(&iter, NULL, &value)) {
    if (((Subscription *)value)->termination_us <= now)
      g_hash_table_iter_remove(&iter);
  }
  return G_SOURCE_CONTINUE;
}

/* --- Pull points ------------------------------------------------------------------------ */

static void pull_finished(SoupServerMessage *msg, gpointer data)
{
  Subscription *sub = data;
  if (sub->pull == msg) {
    g_signal_handler_disconnect(msg, sub->pull_finished);
    g_clear_handle_id(&sub->pull_timer, g_source_remove);
    g_clear_object(&sub->pull);
  }
}

static char *pull_response(Subscription *sub, guint limit)
{
  const gint64 now = g_get_real_time();
  g_autofree char *current = evd_format_time(now);
  g_autofree char *termination = evd_format_time(sub->termination_us);
  GString *body = g_string_new(NULL);
  g_string_append_printf(body,
                         "<tev:PullMessagesResponse><tev:CurrentTime>%s</tev:CurrentTime>"
                         "<tev:TerminationTime>%s</tev:TerminationTime>",
                         current, termination);
  for (guint i = 0; i < limit && !g_queue_is_empty(&sub->messages); ++i) {
    char *message = g_queue_pop_head(&sub->messages);
    g_string_append(body, message);
    g_free(message);
  }
  g_string_append(body, "</tev:PullMessagesResponse>");
  return g_string_free(body, FALSE);
}

/* Answers the waiting PullMessages with what the queue holds, up to its limit. */
static void pull_answer(Subscription *sub)
{
  SoupServerMessage *msg = g_steal_pointer(&sub->pull);
  g_signal_handler_disconnect(msg, sub->pull_finished);
  g_clear_handle_id(&sub->pull_timer, g_source_remove);
  g_autofree char *body = pull_response(sub, sub->pull_limit);
  /* A waiting pull is always SOAP 1.2 or 1.1 as it came; the flag rides on the message. */
  respond_body(msg, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(msg), "evd-soap11")), body);
  soup_server_message_unpause(msg);
  g_object_unref(msg);
}

static gboolean pull_timeout(gpointer data)
{
  Subscription *sub = data;
  sub->pull_timer = 0;
  pull_answer(sub);
  return G_SOURCE_REMOVE;
}

/* --- Notify ----------------------------------------------------------------------------- */

typedef struct {
  EvdService *service;
  char *id;
} NotifyContext;

static void notify_done(GObject *source, GAsyncResult *result, gpointer data)
{
  NotifyContext *context = data;
  g_autoptr(GError) error = NULL;
  g_autoptr(GBytes) reply = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  Subscription *sub = NULL;
  if (error == NULL || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    sub = g_hash_table_lookup(context->service->subscriptions, context->id);
  if (sub != NULL) {
    if (error != NULL)
      g_message("subscription %s: Notify to %s failed, its messages are lost: %s", sub->id,
                sub->consumer, error->message);
    sub->posting = FALSE;
    notify_next(sub);
  }
  g_free(context->id);
  g_free(context);
}

/* One Notify at a time per consumer, with every message queued meanwhile. */
static void notify_next(Subscription *sub)
{
  if (sub->posting || g_queue_is_empty(&sub->messages))
    return;
  GString *body = g_string_new("<wsnt:Notify>");
  while (!g_queue_is_empty(&sub->messages)) {
    char *message = g_queue_pop_head(&sub->messages);
    g_string_append(body, message);
    g_free(message);
  }
  g_string_append(body, "</wsnt:Notify>");
  g_autofree char *text = g_string_free(body, FALSE);
  char *envelope = evd_envelope(FALSE, text);
  g_autoptr(SoupMessage) msg = soup_message_new(SOUP_METHOD_POST, sub->consumer);
  if (msg == NULL) {
    g_free(envelope);
    return;
  }
  g_autoptr(GBytes) bytes = g_bytes_new_take(envelope, strlen(envelope));
  soup_message_set_request_body_from_bytes(msg, "application/soap+xml; charset=utf-8", bytes);
  NotifyContext *context = g_new0(NotifyContext, 1);
  context->service = sub->service;
  context->id = g_strdup(sub->id);
  sub->posting = TRUE;
  soup_session_send_and_read_async(sub->service->session, msg, G_PRIORITY_DEFAULT, NULL,
                                   notify_done, context);
}

/* --- Requests --------------------------------------------------------------------------- */

typedef struct {
  EvdService *service;
  SoupServerMessage *msg;
  EvdRequest request;
  const char *path;
  const char *query;
  const char *peer;
  const char *base; /* http://host:port as this client reaches the service */
} Call;

static void fault_invalid(Call *call, const char *reason)
{
  respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:InvalidArgVal", NULL, reason);
}

static char *capabilities_body(EvdService *service)
{
  return g_strdup_printf(
      "<tev:Capabilities WSSubscriptionPolicySupport=\"false\" WSPullPointSupport=\"true\""
      " WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"%u\""
      " MaxPullPoints=\"%u\" PersistentNotificationStorage=\"false\"/>",
      service->config.max_subscriptions, service->config.max_subscriptions);
}

static void get_system_date_and_time(Call *call)
{
  g_autoptr(GDateTime) now = g_date_time_new_now_utc();
  g_autofree char *body = g_strdup_printf(
      "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
      "<tt:DateTimeType>NTP</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
      "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime><tt:Time><tt:Hour>%d"
      "</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time><tt:Date>"
      "<tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date>"
      "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
      g_date_time_get_hour(now), g_date_time_get_minute(now), g_date_time_get_second(now),
      g_date_time_get_year(now), g_date_time_get_month(now), g_date_time_get_day_of_month(now));
  respond_body(call->msg, call->request.soap11, body);
}

static void get_capabilities(Call *call)
{
  const char *base = call->base;
  g_autofree char *body = g_strdup_printf(
      "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>%s" DEVICE_PATH
      "</tt:XAddr></tt:Device><tt:Events><tt:XAddr>%s" EVENT_PATH "</tt:XAddr>"
      "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
      "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
      "<tt:WSPausableSubscriptionManagerInterfaceSupport>false"
      "</tt:WSPausableSubscriptionManagerInterfaceSupport></tt:Events></tds:Capabilities>"
      "</tds:GetCapabilitiesResponse>",
      base, base);
  respond_body(call->msg, call->request.soap11, body);
}

static void get_services(Call *call)
{
  g_autofree char *include =
      evd_text(evd_child(call->request.operation, EVD_NS_TDS, "IncludeCapability"));
  const gboolean with = strcmp(include, "true") == 0 || strcmp(include, "1") == 0;
  g_autofree char *events = capabilities_body(call->service);
  const char *base = call->base;
  g_autofree char *body = g_strdup_printf(
      "<tds:GetServicesResponse><tds:Service><tds:Namespace>" EVD_NS_TDS "</tds:Namespace>"
      "<tds:XAddr>%s" DEVICE_PATH "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>60"
      "</tt:Minor></tds:Version></tds:Service><tds:Service><tds:Namespace>" EVD_NS_TEV
      "</tds:Namespace><tds:XAddr>%s" EVENT_PATH "</tds:XAddr>%s%s%s<tds:Version><tt:Major>2"
      "</tt:Major><tt:Minor>60</tt:Minor></tds:Version></tds:Service></tds:GetServicesResponse>",
      base, base, with ? "<tds:Capabilities>" : "", with ? events : "",
      with ? "</tds:Capabilities>" : "");
  respond_body(call->msg, call->request.soap11, body);
}

static void get_service_capabilities(Call *call)
{
  g_autofree char *capabilities = capabilities_body(call->service);
  g_autofree char *body = g_strconcat("<tev:GetServiceCapabilitiesResponse>", capabilities,
                                      "</tev:GetServiceCapabilitiesResponse>", NULL);
  respond_body(call->msg, call->request.soap11, body);
}

static void get_event_properties(Call *call)
{
  g_autofree char *topics = evd_topic_set_xml(call->service->topics);
  g_autofree char *body = g_strconcat(
      "<tev:GetEventPropertiesResponse><tev:TopicNamespaceLocation>"
      "http://www.onvif.org/onvif/ver10/topics/topicns.xml</tev:TopicNamespaceLocation>"
      "<wsnt:FixedTopicSet>true</wsnt:FixedTopicSet>",
      topics,
      "<wsnt:TopicExpressionDialect>" WSE_DIALECT_CONCRETE_SET "</wsnt:TopicExpressionDialect>"
      "<wsnt:TopicExpressionDialect>" WSE_DIALECT_CONCRETE "</wsnt:TopicExpressionDialect>"
      "<tev:MessageContentFilterDialect>" WSE_DIALECT_ITEM_FILTER "</"
      "tev:MessageContentFilterDialect><tev:"
      "MessageContentFilterDialect>" WSE_DIALECT_ITEM_FILTER_URLENCODED
      "</tev:MessageContentFilterDialect>"
      "<tev:MessageContentSchemaLocation>http://www.onvif.org/onvif/ver10/schema/onvif.xsd"
      "</tev:MessageContentSchemaLocation></tev:GetEventPropertiesResponse>",
      NULL);
  respond_body(call->msg, call->request.soap11, body);
}

/* A termination time asked for (NULL: the default), clamped to the bound. FALSE with fault set
 * when it is no time or already past. */
static gboolean termination_of(EvdService *service, xmlNode *element, gint64 now,
                               gint64 *termination, const char *fault_name, EvdFault *fault)
{
  gint64 delta = (gint64)service->config.default_termination_s * G_USEC_PER_SEC;
  if (element != NULL) {
    g_autofree char *text = evd_text(element);
    if (!evd_parse_time(text, now, &delta) || delta <= 0) {
      g_autofree char *subcode = g_strconcat("wsnt:", fault_name, NULL);
      evd_fault_set(fault, FALSE, g_intern_string(subcode), g_intern_string(fault_name),
                    "the termination time '%.40s' is no duration or time in the future", text);
      return FALSE;
    }
  }
  const gint64 max = (gint64)service->config.max_termination_s * G_USEC_PER_SEC;
  *termination = now + MIN(delta, max);
  return TRUE;
}

/* CreatePullPointSubscription and Subscribe: the filter through the library, the limits, and
 * the reference whose address carries the filter. */
static void create_subscription(Call *call, gboolean pull)
{
  EvdService *service = call->service;
  xmlNode *operation = call->request.operation;
  const char *ns = pull ? EVD_NS_TEV : EVD_NS_WSNT;
  EvdFault fault = {0};
  if (g_hash_table_size(service->subscriptions) >= service->config.max_subscriptions) {
    g_autofree char *reason =
        g_strdup_printf("the device has its most subscriptions, %u; unsubscribe one first",
                        service->config.max_subscriptions);
    respond_new_fault(call->msg, call->request.soap11, TRUE, "wsnt:SubscribeCreationFailedFault",
                      "SubscribeCreationFailedFault", reason);
    return;
  }
  /* The Filter of either operation, in its own name space or in the notification one. */
  xmlNode *filter = evd_child(operation, ns, "Filter");
  if (filter == NULL)
    filter = evd_child(operation, EVD_NS_WSNT, "Filter");
  const gint64 now = g_get_real_time();
  gint64 termination = 0;
  xmlNode *initial = evd_child(operation, ns, "InitialTerminationTime");
  SubscribeExpression *expression = NULL;
  g_autofree char *params = NULL;
  if (!termination_of(service, initial, now, &termination,
                      "UnacceptableInitialTerminationTimeFault", &fault) ||
      !evd_filter_read(filter, service->config.habits, &expression, &params, &fault)) {
    respond_fault(call->msg, call->request.soap11, &fault);
    evd_fault_clear(&fault);
    return;
  }
  g_autofree char *consumer = NULL;
  if (!pull) {
    xmlNode *reference = evd_child(operation, EVD_NS_WSNT, "ConsumerReference");
    consumer = evd_text(evd_child(reference, EVD_NS_WSA, "Address"));
    g_autoptr(GUri) uri = g_uri_parse(consumer, G_URI_FLAGS_NONE, NULL);
    if (uri == NULL || g_strcmp0(g_uri_get_scheme(uri), "http") != 0) {
      respond_new_fault(call->msg, call->request.soap11, FALSE, "wsnt:SubscribeCreationFailedFault",
                        "SubscribeCreationFailedFault", "the ConsumerReference is no http address");
      subscribe_expression_free(expression);
      return;
    }
    /* Notify goes only where the subscriber is, unless told otherwise: else any client could
     * have the device post to hosts of its choosing. */
    if (!service->config.any_consumer && g_strcmp0(g_uri_get_host(uri), call->peer) != 0) {
      respond_new_fault(call->msg, call->request.soap11, FALSE, "wsnt:SubscribeCreationFailedFault",
                        "SubscribeCreationFailedFault",
                        "the device sends notifications only to the subscriber's own host");
      subscribe_expression_free(expression);
      return;
    }
  }
  Subscription *sub = subscription_add(service, call->base, NULL, expression, params, termination);
  sub->consumer = g_steal_pointer(&consumer);
  g_autofree char *address = evd_escape(sub->address);
  g_autofree char *current = evd_format_time(now);
  g_autofree char *until = evd_format_time(termination);
  g_autofree char *body = g_strdup_printf(
      "<%s:%sResponse><%s:SubscriptionReference><wsa:Address>%s</wsa:Address>"
      "</%s:SubscriptionReference><wsnt:CurrentTime>%s</wsnt:CurrentTime><wsnt:TerminationTime>"
      "%s</wsnt:TerminationTime></%s:%sResponse>",
      pull ? "tev" : "wsnt", pull ? "CreatePullPointSubscription" : "Subscribe",
      pull ? "tev" : "wsnt", address, pull ? "tev" : "wsnt", current, until, pull ? "tev" : "wsnt",
      pull ? "CreatePullPointSubscription" : "Subscribe");
  respond_body(call->msg, call->request.soap11, body);
  synchronize(sub);
}

/* The subscription a subscription address names, made again from the filter of its address
 * when the service does not know it (after a restart, say). */
static Subscription *subscription_of(Call *call)
{
  EvdService *service = call->service;
  const char *id = call->path + strlen(SUBSCRIPTION_PATH);
  Subscription *sub = g_hash_table_lookup(service->subscriptions, id);
  if (sub != NULL)
    return sub;
  EvdFault fault = {0};
  SubscribeExpression *expression = NULL;
  const gboolean valid_id =
      *id != '\0' && strlen(id) <= 16 && strspn(id, "0123456789") == strlen(id);
  if (!valid_id) {
    evd_fault_set(&fault, FALSE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "no subscription at this address");
  } else if (g_hash_table_size(service->subscriptions) >= service->config.max_subscriptions) {
    evd_fault_set(&fault, TRUE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "no subscription at this address, and the device has its most subscriptions");
  } else if (evd_filter_from_query(call->query, &expression, &fault)) {
    const gint64 termination =
        g_get_real_time() + (gint64)service->config.default_termination_s * G_USEC_PER_SEC;
    g_autofree char *params = g_strdup(call->query);
    sub = subscription_add(service, call->base, id, expression, params, termination);
    g_message("subscription %s: made again from its address", sub->id);
    return sub;
  }
  respond_fault(call->msg, call->request.soap11, &fault);
  evd_fault_clear(&fault);
  return NULL;
}

static void pull_messages(Call *call, Subscription *sub)
{
  EvdService *service = call->service;
  if (sub->consumer != NULL) {
    respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:ActionNotSupported", NULL,
                      "this subscription sends Notify messages; it has no pull point");
    return;
  }
  xmlNode *operation = call->request.operation;
  xmlNode *timeout_node = evd_child(operation, EVD_NS_TEV, "Timeout");
  g_autofree char *timeout_text = evd_text(timeout_node);
  g_autofree char *limit_text = evd_text(evd_child(operation, EVD_NS_TEV, "MessageLimit"));
  gint64 timeout = 0;
  guint64 limit = 0;
  if (timeout_node == NULL || timeout_text[0] != 'P' ||
      !evd_parse_time(timeout_text, 0, &timeout) ||
      !g_ascii_string_to_unsigned(limit_text, 10, 1, G_MAXUINT32, &limit, NULL)) {
    fault_invalid(call, "PullMessages needs a Timeout duration and a MessageLimit from 1");
    return;
  }
  /* Past the bounds, the device answers sooner and with fewer messages, as it may. */
  limit = MIN(limit, service->config.max_message_limit);
  timeout = MIN(timeout, (gint64)service->config.max_pull_timeout_s * G_USEC_PER_SEC);
  /* A pull keeps its subscription alive as long as the wait. */
  if (!g_queue_is_empty(&sub->messages) || timeout == 0) {
    g_autofree char *body = pull_response(sub, (guint)limit);
    respond_body(call->msg, call->request.soap11, body);
    return;
  }
  /* One waiting pull per pull point: an earlier one is answered now. */
  if (sub->pull != NULL)
    pull_answer(sub);
  sub->pull = g_object_ref(call->msg);
  sub->pull_limit = (guint)limit;
  g_object_set_data(G_OBJECT(call->msg), "evd-soap11", GINT_TO_POINTER(call->request.soap11));
  sub->pull_finished = g_signal_connect(call->msg, "finished", G_CALLBACK(pull_finished), sub);
  sub->pull_timer = g_timeout_add((guint)MAX(timeout / 1000, 1), pull_timeout, sub);
  soup_server_message_pause(call->msg);
}

static void renew(Call *call, Subscription *sub)
{
  EvdFault fault = {0};
  const gint64 now = g_get_real_time();
  gint64 termination = 0;
  xmlNode *time = evd_child(call->request.operation, EVD_NS_WSNT, "TerminationTime");
  if (!termination_of(call->service, time, now, &termination, "UnacceptableTerminationTimeFault",
                      &fault)) {
    respond_fault(call->msg, call->request.soap11, &fault);
    evd_fault_clear(&fault);
    return;
  }
  sub->termination_us = termination;
  g_autofree char *current = evd_format_time(now);
  g_autofree char *until = evd_format_time(termination);
  g_autofree char *body = g_strdup_printf(
      "<wsnt:RenewResponse><wsnt:TerminationTime>%s</wsnt:TerminationTime><wsnt:CurrentTime>%s"
      "</wsnt:CurrentTime></wsnt:RenewResponse>",
      until, current);
  respond_body(call->msg, call->request.soap11, body);
}

static void subscription_operation(Call *call)
{
  xmlNode *operation = call->request.operation;
  const gboolean known = evd_node_is(operation, EVD_NS_TEV, "PullMessages") ||
                         evd_node_is(operation, EVD_NS_TEV, "SetSynchronizationPoint") ||
                         evd_node_is(operation, EVD_NS_WSNT, "Renew") ||
                         evd_node_is(operation, EVD_NS_WSNT, "Unsubscribe");
  if (!known) {
    respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:UnknownAction", NULL,
                      "a subscription takes PullMessages, SetSynchronizationPoint, Renew and "
                      "Unsubscribe");
    return;
  }
  Subscription *sub = subscription_of(call);
  if (sub == NULL)
    return;
  if (evd_node_is(operation, EVD_NS_TEV, "PullMessages")) {
    pull_messages(call, sub);
  } else if (evd_node_is(operation, EVD_NS_WSNT, "Renew")) {
    renew(call, sub);
  } else if (evd_node_is(operation, EVD_NS_WSNT, "Unsubscribe")) {
    respond_body(call->msg, call->request.soap11, "<wsnt:UnsubscribeResponse/>");
    g_hash_table_remove(call->service->subscriptions, sub->id);
  } else {
    respond_body(call->msg, call->request.soap11, "<tev:SetSynchronizationPointResponse/>");
    synchronize(sub);
  }
}

static void service_operation(Call *call)
{
  xmlNode *op = call->request.operation;
  if (evd_node_is(op, EVD_NS_TDS, "GetSystemDateAndTime"))
    get_system_date_and_time(call);
  else if (evd_node_is(op, EVD_NS_TDS, "GetCapabilities"))
    get_capabilities(call);
  else if (evd_node_is(op, EVD_NS_TDS, "GetServices"))
    get_services(call);
  else if (evd_node_is(op, EVD_NS_TEV, "GetServiceCapabilities"))
    get_service_capabilities(call);
  else if (evd_node_is(op, EVD_NS_TEV, "GetEventProperties"))
    get_event_properties(call);
  else if (evd_node_is(op, EVD_NS_TEV, "CreatePullPointSubscription"))
    create_subscription(call, TRUE);
  else if (evd_node_is(op, EVD_NS_WSNT, "Subscribe"))
    create_subscription(call, FALSE);
  else if (evd_node_is(op, EVD_NS_TEV, "PullMessages") ||
           evd_node_is(op, EVD_NS_TEV, "SetSynchronizationPoint") ||
           evd_node_is(op, EVD_NS_WSNT, "Renew") || evd_node_is(op, EVD_NS_WSNT, "Unsubscribe"))
    respond_new_fault(call->msg, call->request.soap11, FALSE, "wsrf-r:ResourceUnknownFault",
                      "ResourceUnknownFault",
                      "this address names no subscription; send the request to the "
                      "SubscriptionReference address");
  else {
    g_autofree char *reason = g_strdup_printf("the service has no operation %s of %s",
                                              (const char *)op->name, (const char *)op->ns->href);
    respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:UnknownAction", NULL, reason);
  }
}

/* Listening on every interface, the service is reached at whatever address the client used:
 * its Host header, when that is a plain host and port. */
static char *base_of(EvdService *service, SoupServerMessage *msg)
{
  const char *any = service->config.address;
  if (strcmp(any, "0.0.0.0") != 0 && strcmp(any, "::") != 0)
    return g_strdup(service->base);
  const char *host =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Host");
  if (host == NULL || *host == '\0' || strlen(host) > 255 ||
      strspn(host, "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") !=
          strlen(host))
    return g_strdup(service->base);
  return g_strconcat("http://", host, NULL);
}

static void handle(SoupServer *server, SoupServerMessage *msg, const char *path, GHashTable *query,
                   gpointer data)
{
  (void)server;
  (void)query;
  EvdService *service = data;
  if (soup_server_message_get_method(msg) != SOUP_METHOD_POST) {
    soup_server_message_set_status(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, NULL);
    return;
  }
  const gboolean subscription = g_str_has_prefix(path, SUBSCRIPTION_PATH);
  if (!subscription && strcmp(path, DEVICE_PATH) != 0 && strcmp(path, EVENT_PATH) != 0) {
    soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, NULL);
    return;
  }
  g_autofree char *base = base_of(service, msg);
  Call call = {service,
               msg,
               {0},
               path,
               g_uri_get_query(soup_server_message_get_uri(msg)),
               soup_server_message_get_remote_host(msg),
               base};
  SoupMessageBody *body = soup_server_message_get_request_body(msg);
  g_autoptr(GBytes) bytes = soup_message_body_flatten(body);
  gsize length = 0;
  const char *text = g_bytes_get_data(bytes, &length);
  EvdFault fault = {0};
  if (!evd_request_parse(text, length, &call.request, &fault)) {
    respond_fault(msg, call.request.soap11, &fault);
  } else if (service->config.user != NULL &&
             !evd_node_is(call.request.operation, EVD_NS_TDS, "GetSystemDateAndTime") &&
             !evd_check_username_token(&call.request, service->config.user,
                                       service->config.password, g_get_real_time(),
                                       service->config.max_clock_skew_s, service->nonces,
                                       4 * service->config.max_subscriptions + 64, &fault)) {
    respond_fault(msg, call.request.soap11, &fault);
  } else if (subscription) {
    subscription_operation(&call);
  } else {
    service_operation(&call);
  }
  evd_fault_clear(&fault);
  evd_request_clear(&call.request);
}

/* Before the body is read: a body past the bound, or of unknown length, is not read at all. */
static void early(SoupServer *server, SoupServerMessage *msg, const char *path, GHashTable *query,
                  gpointer data)
{
  (void)server;
  (void)path;
  (void)query;
  EvdService *service = data;
  SoupMessageHeaders *headers = soup_server_message_get_request_headers(msg);
  if (soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH &&
      soup_server_message_get_method(msg) == SOUP_METHOD_POST)
    soup_server_message_set_status(msg, SOUP_STATUS_LENGTH_REQUIRED, NULL);
  else if (soup_message_headers_get_content_length(headers) > service->config.max_body_bytes)
    soup_server_message_set_status(msg, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, NULL);
}

EvdService *evd_service_new(const EvdConfig *config, EvdTopicSet *topics, GError **error)
{
  g_autoptr(EvdService) service = g_new0(EvdService, 1);
  service->config = *config;
  service->topics = topics;
  service->states = evd_states_new(config->max_states);
  service->subscriptions = g_hash_table_new_full(g_str_hash, g_str_equal, NULL, subscription_free);
  service->nonces = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  service->producer = wse_event_get_producer_reference();
  service->server = soup_server_new("server-header", "eventd", NULL);
  service->session = soup_session_new_with_options("timeout", 10, "max-conns", 8, NULL);
  soup_server_add_early_handler(service->server, NULL, early, service, NULL);
  soup_server_add_handler(service->server, NULL, handle, service, NULL);
  g_autoptr(GInetAddress) inet = g_inet_address_new_from_string(config->address);
  if (inet == NULL) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT,
                "'%s' is no IP address to listen on", config->address);
    return NULL;
  }
  g_autoptr(GSocketAddress) where = g_inet_socket_address_new(inet, (guint16)config->port);
  if (!soup_server_listen(service->server, where, 0, error))
    return NULL;
  GSList *uris = soup_server_get_uris(service->server);
  GUri *uri = uris->data;
  const gboolean v6 = g_inet_address_get_family(inet) == G_SOCKET_FAMILY_IPV6;
  service->base =
      g_strdup_printf(v6 ? "http://[%s]:%d" : "http://%s:%d", config->address, g_uri_get_port(uri));
  g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
  service->url = g_strconcat(service->base, DEVICE_PATH, NULL);
  service->sweep = g_timeout_add_seconds(1, sweep, service);
  return g_steal_pointer(&service);
}

void evd_service_free(EvdService *service)
{
  g_clear_handle_id(&service->sweep, g_source_remove);
  g_clear_pointer(&service->subscriptions, g_hash_table_unref);
  if (service->server != NULL)
    soup_server_disconnect(service->server);
  g_clear_object(&service->server);
  if (service->session != NULL)
    soup_session_abort(service->session);
  g_clear_object(&service->session);
  g_clear_pointer(&service->nonces, g_hash_table_unref);
  g_clear_pointer(&service->states, evd_states_free);
  g_clear_pointer(&service->topics, evd_topic_set_free);
  g_free(service->producer);
  g_free(service->base);
  g_free(service->url);
  g_free(service);
}

const char *evd_service_get_url(EvdService *service)
{
  return service->url;
}
