/* SPDX-License-Identifier: MIT */
/* The SOAP operations: the device service's, the event service's, and those of a subscription's
 * address, each read from its request and answered. */
#include "service_private.h"

#include "filter.h"
#include "platform_host.h"
#include "wse.h"

#include <string.h>

static void fault_invalid(Call *call, const char *reason)
{
  evd_respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:InvalidArgVal", NULL, reason);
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
  evd_respond_body(call->msg, call->request.soap11, body);
}

static void get_capabilities(Call *call)
{
  const char *base = call->base;
  g_autofree char *body = g_strdup_printf(
      "<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>%s" EVD_DEVICE_PATH
      "</tt:XAddr></tt:Device><tt:Events><tt:XAddr>%s" EVD_EVENT_PATH "</tt:XAddr>"
      "<tt:WSSubscriptionPolicySupport>false</tt:WSSubscriptionPolicySupport>"
      "<tt:WSPullPointSupport>true</tt:WSPullPointSupport>"
      "<tt:WSPausableSubscriptionManagerInterfaceSupport>false"
      "</tt:WSPausableSubscriptionManagerInterfaceSupport></tt:Events></tds:Capabilities>"
      "</tds:GetCapabilitiesResponse>",
      base, base);
  evd_respond_body(call->msg, call->request.soap11, body);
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
      "<tds:XAddr>%s" EVD_DEVICE_PATH "</tds:XAddr><tds:Version><tt:Major>2</tt:Major><tt:Minor>60"
      "</tt:Minor></tds:Version></tds:Service><tds:Service><tds:Namespace>" EVD_NS_TEV
      "</tds:Namespace><tds:XAddr>%s" EVD_EVENT_PATH "</tds:XAddr>%s%s%s<tds:Version><tt:Major>2"
      "</tt:Major><tt:Minor>60</tt:Minor></tds:Version></tds:Service></tds:GetServicesResponse>",
      base, base, with ? "<tds:Capabilities>" : "", with ? events : "",
      with ? "</tds:Capabilities>" : "");
  evd_respond_body(call->msg, call->request.soap11, body);
}

static void get_service_capabilities(Call *call)
{
  g_autofree char *capabilities = capabilities_body(call->service);
  g_autofree char *body = g_strconcat("<tev:GetServiceCapabilitiesResponse>", capabilities,
                                      "</tev:GetServiceCapabilitiesResponse>", NULL);
  evd_respond_body(call->msg, call->request.soap11, body);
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
  evd_respond_body(call->msg, call->request.soap11, body);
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

static void refuse_subscription(Call *call, gboolean receiver, const char *reason)
{
  evd_respond_new_fault(call->msg, call->request.soap11, receiver,
                        "wsnt:SubscribeCreationFailedFault", "SubscribeCreationFailedFault",
                        reason);
}

/* CreatePullPointSubscription and Subscribe: the filter through the library, the limits, and
 * the reference whose address carries the filter. */
static void create_subscription(Call *call, gboolean pull)
{
  EvdService *service = call->service;
  xmlNode *operation = call->request.operation;
  const char *ns = pull ? EVD_NS_TEV : EVD_NS_WSNT;
  const char *prefix = pull ? "tev" : "wsnt";
  const char *name = pull ? "CreatePullPointSubscription" : "Subscribe";
  EvdFault fault = {0};
  if (evd_subscriptions_full(service)) {
    g_autofree char *reason =
        g_strdup_printf("the device has its most subscriptions, %u; unsubscribe one first",
                        service->config.max_subscriptions);
    refuse_subscription(call, TRUE, reason);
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
    evd_respond_fault(call->msg, call->request.soap11, &fault);
    return;
  }
  g_autofree char *consumer = NULL;
  if (!pull) {
    xmlNode *reference = evd_child(operation, EVD_NS_WSNT, "ConsumerReference");
    consumer = evd_text(evd_child(reference, EVD_NS_WSA, "Address"));
    g_autoptr(GUri) uri = g_uri_parse(consumer, G_URI_FLAGS_NONE, NULL);
    if (uri == NULL || g_strcmp0(g_uri_get_scheme(uri), "http") != 0) {
      refuse_subscription(call, FALSE, "the ConsumerReference is no http address");
      subscribe_expression_free(expression);
      return;
    }
    /* Notify goes only where the subscriber is, unless told otherwise: else any client could
     * have the device post to hosts of its choosing. */
    if (!service->config.any_consumer && g_strcmp0(g_uri_get_host(uri), call->peer) != 0) {
      refuse_subscription(call, FALSE,
                          "the device sends notifications only to the subscriber's own host");
      subscribe_expression_free(expression);
      return;
    }
  }
  Subscription *sub =
      evd_subscription_add(service, call->base, NULL, expression, params, termination);
  sub->consumer = g_steal_pointer(&consumer);
  g_autofree char *address = evd_escape(sub->address);
  g_autofree char *current = evd_format_time(now);
  g_autofree char *until = evd_format_time(termination);
  g_autofree char *body = g_strdup_printf(
      "<%s:%sResponse><%s:SubscriptionReference><wsa:Address>%s</wsa:Address>"
      "</%s:SubscriptionReference><wsnt:CurrentTime>%s</wsnt:CurrentTime><wsnt:TerminationTime>"
      "%s</wsnt:TerminationTime></%s:%sResponse>",
      prefix, name, prefix, address, prefix, current, until, prefix, name);
  evd_respond_body(call->msg, call->request.soap11, body);
  evd_subscription_synchronize(sub);
}

/* The subscription a subscription address names, made again from the filter of its address
 * when the service does not know it (after a restart, say). */
static Subscription *subscription_of(Call *call)
{
  EvdService *service = call->service;
  const char *id = call->path + strlen(EVD_SUBSCRIPTION_PATH);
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
  } else if (evd_subscriptions_full(service)) {
    evd_fault_set(&fault, TRUE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "no subscription at this address, and the device has its most subscriptions");
  } else if (evd_filter_from_query(call->query, &expression, &fault)) {
    const gint64 termination =
        g_get_real_time() + (gint64)service->config.default_termination_s * G_USEC_PER_SEC;
    g_autofree char *params = g_strdup(call->query);
    sub = evd_subscription_add(service, call->base, id, expression, params, termination);
    g_message("subscription %s: made again from its address", sub->id);
    return sub;
  }
  evd_respond_fault(call->msg, call->request.soap11, &fault);
  return NULL;
}

static void pull_messages(Call *call, Subscription *sub)
{
  EvdService *service = call->service;
  if (sub->consumer != NULL) {
    evd_respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:ActionNotSupported", NULL,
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
  evd_pull(sub, call->msg, call->request.soap11, (guint)limit, timeout);
}

static void renew(Call *call, Subscription *sub)
{
  EvdFault fault = {0};
  const gint64 now = g_get_real_time();
  gint64 termination = 0;
  xmlNode *time = evd_child(call->request.operation, EVD_NS_WSNT, "TerminationTime");
  if (!termination_of(call->service, time, now, &termination, "UnacceptableTerminationTimeFault",
                      &fault)) {
    evd_respond_fault(call->msg, call->request.soap11, &fault);
    return;
  }
  sub->termination_us = termination;
  g_autofree char *current = evd_format_time(now);
  g_autofree char *until = evd_format_time(termination);
  g_autofree char *body = g_strdup_printf(
      "<wsnt:RenewResponse><wsnt:TerminationTime>%s</wsnt:TerminationTime><wsnt:CurrentTime>%s"
      "</wsnt:CurrentTime></wsnt:RenewResponse>",
      until, current);
  evd_respond_body(call->msg, call->request.soap11, body);
}

/* The operations of a subscription's address, and of no other. */
static gboolean is_subscription_operation(const xmlNode *operation)
{
  return evd_node_is(operation, EVD_NS_TEV, "PullMessages") ||
         evd_node_is(operation, EVD_NS_TEV, "SetSynchronizationPoint") ||
         evd_node_is(operation, EVD_NS_WSNT, "Renew") ||
         evd_node_is(operation, EVD_NS_WSNT, "Unsubscribe");
}

void evd_answer_subscription_operation(Call *call)
{
  xmlNode *operation = call->request.operation;
  if (!is_subscription_operation(operation)) {
    evd_respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:UnknownAction", NULL,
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
    evd_respond_body(call->msg, call->request.soap11, "<wsnt:UnsubscribeResponse/>");
    g_hash_table_remove(call->service->subscriptions, sub->id);
  } else {
    evd_respond_body(call->msg, call->request.soap11, "<tev:SetSynchronizationPointResponse/>");
    evd_subscription_synchronize(sub);
  }
}

void evd_answer_service_operation(Call *call)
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
  else if (is_subscription_operation(op))
    evd_respond_new_fault(call->msg, call->request.soap11, FALSE, "wsrf-r:ResourceUnknownFault",
                          "ResourceUnknownFault",
                          "this address names no subscription; send the request to the "
                          "SubscriptionReference address");
  else {
    g_autofree char *reason = g_strdup_printf("the service has no operation %s of %s",
                                              (const char *)op->name, (const char *)op->ns->href);
    evd_respond_new_fault(call->msg, call->request.soap11, FALSE, "ter:UnknownAction", NULL,
                          reason);
  }
}
