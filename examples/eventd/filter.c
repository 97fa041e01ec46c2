/* SPDX-License-Identifier: MIT */
/* The service's side of a subscribe request's filter: the XML of the Filter read with libxml2,
 * everything else through the library's daemon-side functions (the bindings in scope, the
 * clients' habits, the fault, the URL form). */
#include "filter.h"

#include "platform_host.h"
#include "wse.h"

#include <string.h>

static gboolean text_is_blank(const xmlNode *node)
{
  for (const xmlChar *c = node->content; c != NULL && *c != '\0'; ++c) {
    if (!g_ascii_isspace(*c))
      return FALSE;
  }
  return TRUE;
}

/* The Dialect attribute without the blanks around it, as an anyURI is read; NULL without one. */
static char *dialect_of(xmlNode *element)
{
  xmlChar *attribute = xmlGetProp(element, (const xmlChar *)"Dialect");
  char *dialect = attribute != NULL ? g_strstrip(g_strdup((const char *)attribute)) : NULL;
  xmlFree(attribute);
  return dialect;
}

/* What the library mended in an entry, so that the client's habit shows in the log. */
static void log_mended(const char *kind, unsigned index, WseHabits mended)
{
  if (mended == WSE_HABIT_NONE)
    return;
  g_autofree char *names = g_flags_to_string(WSE_TYPE_HABITS, mended);
  g_message("filter: %s %u mended: %s", kind, index, names);
}

static gboolean add_topic(WseFilter *filter, xmlNode *element, WseHabits habits, unsigned index,
                          EvdFault *fault)
{
  g_autofree char *text = evd_text(element);
  if (*text != '\0' && xmlFirstElementChild(element) != NULL) {
    evd_fault_set(fault, FALSE, "wsnt:InvalidTopicExpressionFault", "InvalidTopicExpressionFault",
                  "topic expression %u holds an element; a topic expression is text", index);
    return FALSE;
  }
  g_autofree char *dialect = dialect_of(element);
  /* libxml2 lists the declarations in scope innermost first, shadowed ones left out. */
  xmlNs **in_scope = xmlGetNsList(element->doc, element);
  gsize n_bindings = 0;
  while (in_scope != NULL && in_scope[n_bindings] != NULL)
    ++n_bindings;
  g_autofree WseNameSpaceBinding *bindings = g_new0(WseNameSpaceBinding, n_bindings);
  for (gsize i = 0; i < n_bindings; ++i) {
    bindings[i].prefix = (const char *)in_scope[i]->prefix;
    bindings[i].uri = (const char *)in_scope[i]->href;
  }
  WseHabits mended = WSE_HABIT_NONE;
  wse_filter_add_topic_expression_in_scope(filter, dialect, text, bindings, n_bindings, habits,
                                           &mended);
  xmlFree(in_scope);
  log_mended("topic expression", index, mended);
  return TRUE;
}

static void add_content(WseFilter *filter, xmlNode *element, WseHabits habits, unsigned index)
{
  g_autofree char *text = evd_text(element);
  g_autofree char *dialect = dialect_of(element);
  WseHabits mended = WSE_HABIT_NONE;
  wse_filter_add_message_content_full(filter, dialect, text, habits, &mended);
  log_mended("message content filter", index, mended);
}

/* The fault of a library error: the client reads the library's reason (after before), the log
 * gets the error. A code the library does not know is the device's failure. */
static void set_library_fault(EvdFault *fault, const GError *error, const WseFilter *filter,
                              const char *subcode, const char *detail, const char *before)
{
  g_autofree char *reason = wse_error_to_fault_reason(error, filter);
  evd_fault_set(fault, g_strcmp0(wse_error_to_fault_code(error), "Sender") != 0, subcode, detail,
                "%s%s", before,
                reason != NULL ? reason : "the device could not create the subscription");
}

/* A refused filter is the WS-BaseNotification fault that the library names. */
static void set_filter_fault(EvdFault *fault, const GError *error, const WseFilter *filter)
{
  g_message("filter: refused: %s", error->message);
  const char *name = wse_error_to_fault(error);
  if (name == NULL)
    name = "SubscribeCreationFailedFault";
  g_autofree char *qualified = g_strconcat("wsnt:", name, NULL);
  set_library_fault(fault, error, filter, g_intern_string(qualified), g_intern_string(name), "");
}

/* The topic value goes into the address escaped, since clients escape '|' themselves; the
 * content value is URL-encoded already, and a filter of message content alone has no topic
 * value. */
static char *address_params(const char *url_params)
{
  if (!g_str_has_prefix(url_params, "eventtopic="))
    return g_strdup(url_params);
  const char *content = strstr(url_params, "&eventcontent=");
  const char *topic = url_params + strlen("eventtopic=");
  g_autofree char *topic_value =
      content != NULL ? g_strndup(topic, (gsize)(content - topic)) : g_strdup(topic);
  g_autofree char *escaped = g_uri_escape_string(topic_value, ":/,.", FALSE);
  return g_strconcat("eventtopic=", escaped, content != NULL ? content : "", NULL);
}

gboolean evd_filter_read(xmlNode *filter_node, WseHabits habits, SubscribeExpression **subscription,
                         char **url_params, EvdFault *fault)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  unsigned topics = 0;
  unsigned contents = 0;
  for (xmlNode *child = filter_node != NULL ? filter_node->children : NULL; child != NULL;
       child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      /* Text in the Filter is no filter the service knows: taking it for none would subscribe
       * the client to every event. */
      if (text_is_blank(child))
        continue;
      g_autofree char *text = evd_text(child);
      evd_fault_set(fault, FALSE, "wsnt:InvalidFilterFault", "InvalidFilterFault",
                    "the Filter holds the text '%.60s' outside any TopicExpression or "
                    "MessageContent",
                    text);
      return FALSE;
    }
    if (child->type != XML_ELEMENT_NODE)
      continue;
    if (evd_node_is(child, EVD_NS_WSNT, "TopicExpression")) {
      if (!add_topic(filter, child, habits, ++topics, fault))
        return FALSE;
    } else if (evd_node_is(child, EVD_NS_WSNT, "MessageContent")) {
      add_content(filter, child, habits, ++contents);
    } else {
      evd_fault_set(fault, FALSE, "wsnt:InvalidFilterFault", "InvalidFilterFault",
                    "the Filter holds the element %s, which the device does not support; it "
                    "supports TopicExpression and MessageContent of %s",
                    (const char *)child->name, EVD_NS_WSNT);
      return FALSE;
    }
  }
  g_autoptr(GError) error = NULL;
  g_autofree char *params = NULL;
  SubscribeExpression *made = NULL;
  if (!wse_filter_to_subscription(filter, &made, &error)) {
    set_filter_fault(fault, error, filter);
    return FALSE;
  }
  if (!wse_filter_to_url_params(filter, &params, &error)) {
    subscribe_expression_free(made);
    set_filter_fault(fault, error, filter);
    return FALSE;
  }
  *subscription = made;
  *url_params = address_params(params);
  return TRUE;
}

/* Whether the query has one of the filter's parameters, as every address the service writes
 * has: the library makes a query without them a subscription to every event, which an address
 * the service never wrote must not become. */
static gboolean names_a_filter(const char *query)
{
  for (const char *at = query; at != NULL; at = strchr(at, '&')) {
    if (*at == '&')
      ++at;
    if (g_str_has_prefix(at, "eventtopic=") || g_str_has_prefix(at, "eventcontent="))
      return TRUE;
  }
  return FALSE;
}

gboolean evd_filter_from_query(const char *query, SubscribeExpression **subscription,
                               EvdFault *fault)
{
  if (!names_a_filter(query)) {
    evd_fault_set(fault, FALSE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "no subscription at this address");
    return FALSE;
  }
  g_autoptr(GError) error = NULL;
  if (!wse_url_query_to_subscription(query, NULL, subscription, &error)) {
    /* The address names no subscription the device can make; a Subscribe fault is no answer
     * to an operation of a subscription. */
    g_message("subscription address refused: %s", error->message);
    set_library_fault(fault, error, NULL, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                      "no subscription at this address: ");
    return FALSE;
  }
  return TRUE;
}
