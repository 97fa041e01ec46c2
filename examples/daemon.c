/* SPDX-License-Identifier: MIT */
/* A daemon's side of a subscribe request: the filter of a SOAP request as its XML parser gives
 * it, the client habits mended and logged, the subscription or the fault to answer, the URL
 * form of the subscription, and the verdict on a property event.
 * Build: cc -std=c99 daemon.c $(pkg-config --cflags --libs wse libxml-2.0) -o daemon */
#include <wse.h>
#include <platform_host.h> /* the host stand-in's event builders and matcher */

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <stdio.h>
#include <string.h>

#define WSNT "http://docs.oasis-open.org/wsn/b-2"

/* A request as one camera client sends it: no Dialect, tns1 used but not bound, and an
 * ItemFilter with its strings in single quotes. */
static const char request[] =
    "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<s:Body><CreatePullPointSubscription xmlns=\"http://www.onvif.org/ver10/events/wsdl\">"
    "<Filter xmlns:wsnt=\"" WSNT "\">"
    "<wsnt:TopicExpression> tns1:VideoSource/MotionAlarm | tns1:Device/Trigger//. "
    "</wsnt:TopicExpression>"
    "<wsnt:MessageContent>boolean(//SimpleItem[@Name='Source' and @Value='1'])"
    "</wsnt:MessageContent>"
    "</Filter></CreatePullPointSubscription></s:Body></s:Envelope>";

/* The habits mended in an entry, by their names, for the log. */
static void log_mended(const char *kind, unsigned index, WseHabits mended)
{
  if (mended == WSE_HABIT_NONE)
    return;
  GFlagsClass *habits = g_type_class_ref(WSE_TYPE_HABITS);
  printf("mended in %s %u:", kind, index);
  for (guint i = 0; i < habits->n_values; ++i) {
    if (habits->values[i].value != WSE_HABIT_ALL && (mended & habits->values[i].value) != 0)
      printf(" %s", habits->values[i].value_nick);
  }
  printf("\n");
  g_type_class_unref(habits);
}

/* Adds every TopicExpression and MessageContent of the Filter, with the name space bindings in
 * scope at each (libxml2 lists the innermost first, as the library takes them). */
static void add_filter(WseFilter *filter, xmlDoc *doc, xmlNode *element)
{
  unsigned topics = 0;
  unsigned contents = 0;
  for (xmlNode *child = element->children; child != NULL; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns == NULL ||
        strcmp((const char *)child->ns->href, WSNT) != 0)
      continue;
    xmlChar *text = xmlNodeGetContent(child);
    xmlChar *dialect = xmlGetNoNsProp(child, (const xmlChar *)"Dialect");
    WseHabits mended = WSE_HABIT_NONE;
    if (strcmp((const char *)child->name, "TopicExpression") == 0) {
      xmlNs **in_scope = xmlGetNsList(doc, child);
      gsize n = 0;
      while (in_scope != NULL && in_scope[n] != NULL)
        ++n;
      WseNameSpaceBinding *bindings = g_new0(WseNameSpaceBinding, n + 1);
      for (gsize i = 0; i < n; ++i) {
        bindings[i].prefix = (const char *)in_scope[i]->prefix;
        bindings[i].uri = (const char *)in_scope[i]->href;
      }
      wse_filter_add_topic_expression_in_scope(filter, (const char *)dialect, (const char *)text,
                                               bindings, n, WSE_HABIT_ALL, &mended);
      log_mended("topic expression", ++topics, mended);
      g_free(bindings);
      xmlFree(in_scope);
    } else if (strcmp((const char *)child->name, "MessageContent") == 0) {
      wse_filter_add_message_content_full(filter, (const char *)dialect, (const char *)text,
                                          WSE_HABIT_ALL, &mended);
      log_mended("message content filter", ++contents, mended);
    }
    xmlFree(dialect);
    xmlFree(text);
  }
}

static xmlNode *find_filter(xmlNode *node)
{
  for (; node != NULL; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && strcmp((const char *)node->name, "Filter") == 0)
      return node;
    xmlNode *found = find_filter(node->children);
    if (found != NULL)
      return found;
  }
  return NULL;
}

/* What the daemon answers a request whose filter failed. */
static void answer_fault(const GError *error, const WseFilter *filter)
{
  g_autofree char *reason = wse_error_to_fault_reason(error, filter);
  printf("fault: env:%s, wsnt:%s\n  reason: %s\n  log: %s (%s)\n", wse_error_to_fault_code(error),
         wse_error_to_fault(error), reason, error->message,
         g_enum_get_value(g_type_class_peek(WSE_TYPE_ERROR), error->code)->value_name);
}

int main(void)
{
  const char *mismatch = wse_check_version(WSE_MAJOR_VERSION, WSE_MINOR_VERSION, WSE_MICRO_VERSION);
  if (mismatch != NULL) {
    fprintf(stderr, "daemon: %s\n", mismatch);
    return 1;
  }
  g_type_class_unref(g_type_class_ref(WSE_TYPE_ERROR));

  /* The request as the SOAP stack parsed it; any other XML parser does as well. */
  xmlDoc *doc = xmlReadMemory(request, (int)strlen(request), "request.xml", NULL, XML_PARSE_NONET);
  xmlNode *element = doc != NULL ? find_filter(xmlDocGetRootElement(doc)) : NULL;
  if (element == NULL) {
    fprintf(stderr, "daemon: no Filter in the request\n");
    return 1;
  }
  g_autoptr(WseLimits) limits = wse_limits_new();
  wse_limits_set(limits, WSE_LIMIT_ENTRIES, 32); /* this device serves remote clients */
  g_autoptr(WseFilter) filter = wse_filter_new_with_limits(limits);
  add_filter(filter, doc, element);
  xmlFreeDoc(doc);

  g_autoptr(GError) error = NULL;
  SubscribeExpression *subscription = NULL;
  g_autofree char *url_params = NULL;
  if (!wse_filter_to_subscription(filter, &subscription, &error) ||
      !wse_filter_to_url_params(filter, &url_params, &error)) {
    answer_fault(error, filter);
    if (subscription != NULL)
      subscribe_expression_free(subscription);
    return 1;
  }
  /* The subscription's address carries the filter, for the pull point's later requests. */
  printf("subscription address: http://192.0.2.17/onvif/events?id=7&%s\n", url_params);
  g_autofree char *address = g_strdup_printf("http://192.0.2.17/onvif/events?id=7&%s", url_params);
  SubscribeExpression *again = NULL;
  if (!wse_url_query_to_subscription(address, limits, &again, &error)) {
    answer_fault(error, NULL);
    subscribe_expression_free(subscription);
    return 1;
  }

  /* Events come from the platform; here the host stand-in builds a property event, which the
   * serializer of the subscription decides to send once. */
  g_autoptr(WseEventSerializer) serializer = wse_event_serializer_new();
  Event *event = event_new();
  event_add_item(event, "topic0", "VideoSource", "tns1");
  event_add_item(event, "topic1", "MotionAlarm", "tns1");
  event_add_tag_at(event, event_add_item(event, "Source", "1", NULL), "onvif-source");
  event_add_tag_at(event, event_add_item(event, "State", "true", NULL), "onvif-data");
  event_set_property(event, 1);
  g_autofree char *topic = wse_event_get_topic(event);
  for (int round = 0; round < 2; ++round) {
    const gboolean matches = subscribe_expression_matches(again, event);
    const WsePropertyResult verdict =
        matches ? wse_event_serializer_handle_property(serializer, event) : WSE_PROPERTY_IGNORE;
    printf("%s: %s, %s, %s\n", topic, matches ? "match" : "no match",
           wse_property_result_to_string(verdict),
           wse_property_result_must_send(verdict) ? "send" : "skip");
  }
  event_free(event);
  subscribe_expression_free(again);
  subscribe_expression_free(subscription);

  /* A filter the device refuses: the fault names the entry at fault in the client's terms. */
  g_autoptr(WseFilter) bad = wse_filter_new_with_limits(limits);
  const WseNameSpaceBinding bound[] = {{"tns1", WSE_TOPIC_NAME_SPACE_ONVIF}};
  wse_filter_add_topic_expression_in_scope(bad, WSE_DIALECT_CONCRETE_SET, "tns1:VideoSource", bound,
                                           1, WSE_HABIT_NONE, NULL);
  wse_filter_add_message_content_full(bad, WSE_DIALECT_ITEM_FILTER,
                                      "boolean(//SimpleItem[@Name=\"Source\" @Value=\"1\"])",
                                      WSE_HABIT_NONE, NULL);
  g_clear_error(&error);
  if (!wse_filter_to_subscription(bad, NULL, &error))
    answer_fault(error, bad);
  xmlCleanupParser();
  return 0;
}
