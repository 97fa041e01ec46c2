/* SPDX-License-Identifier: MIT */
/* The service's side of a subscribe request's filter. Kept in one file on purpose: the prefix
 * look-up, the habits and the query below are what a daemon writes around the library's filter
 * functions, and they move into the library's own functions as it offers them. */
#include "filter.h"

#include "eventd_config.h"
#include "platform_host.h"
#include "wse.h"

#include <string.h>

/* A prefix is bound to name_space where element stands (its own declarations and those above,
 * innermost first, as libxml2 resolves them). */
static gboolean bound_to(xmlNode *element, const char *prefix, const char *name_space)
{
  xmlNs *found = xmlSearchNs(element->doc, element, (const xmlChar *)prefix);
  return found != NULL && found->href != NULL && strcmp((const char *)found->href, name_space) == 0;
}

/* The library takes one prefix per name space: the first one the expression uses (the text
 * before a level's ':'), or else one in scope, so that a prefix the request binds but does not
 * use cannot change the result. */
static char *prefix_for(xmlNode *element, const char *text, const char *name_space)
{
  for (const char *level = text;;) {
    const size_t size = strcspn(level, "/|");
    const char *colon = memchr(level, ':', size);
    if (colon != NULL) {
      g_autofree char *prefix = g_strndup(level, (gsize)(colon - level));
      if (bound_to(element, prefix, name_space))
        return g_steal_pointer(&prefix);
    }
    if (level[size] == '\0')
      break;
    level += size + 1;
  }
  xmlNs **in_scope = xmlGetNsList(element->doc, element);
  char *found = NULL;
  for (xmlNs **ns = in_scope; ns != NULL && *ns != NULL && found == NULL; ++ns) {
    if ((*ns)->prefix != NULL && (*ns)->href != NULL &&
        strcmp((const char *)(*ns)->href, name_space) == 0)
      found = g_strdup((const char *)(*ns)->prefix);
  }
  xmlFree(in_scope);
  return found;
}

/* Habits: blanks around '|', as some clients lay out alternatives. */
static char *without_blanks_around_bars(const char *text)
{
  GString *out = g_string_new(NULL);
  for (const char *c = text; *c != '\0'; ++c) {
    if (*c == '|') {
      while (out->len > 0 && g_ascii_isspace(out->str[out->len - 1]))
        g_string_truncate(out, out->len - 1);
      g_string_append_c(out, '|');
      while (g_ascii_isspace(c[1]))
        ++c;
    } else {
      g_string_append_c(out, *c);
    }
  }
  return g_string_free(out, FALSE);
}

static gboolean text_is_blank(const xmlNode *node)
{
  for (const xmlChar *c = node->content; c != NULL && *c != '\0'; ++c) {
    if (!g_ascii_isspace(*c))
      return FALSE;
  }
  return TRUE;
}

static gboolean add_topic(WseFilter *filter, xmlNode *element, gboolean mend_habits, unsigned index,
                          EvdFault *fault)
{
  g_autofree char *text = evd_text(element);
  xmlChar *dialect_attribute = xmlGetProp(element, (const xmlChar *)"Dialect");
  g_autofree char *dialect =
      dialect_attribute != NULL ? g_strstrip(g_strdup((const char *)dialect_attribute)) : NULL;
  xmlFree(dialect_attribute);
  if (mend_habits) {
    if (*text == '\0')
      return TRUE;
    if (dialect == NULL)
      dialect = g_strdup(WSE_DIALECT_CONCRETE_SET);
    char *mended = without_blanks_around_bars(text);
    g_free(text);
    text = mended;
  }
  if (strlen(text) > 0 && xmlFirstElementChild(element) != NULL) {
    evd_fault_set(fault, FALSE, "wsnt:InvalidTopicExpressionFault", "InvalidTopicExpressionFault",
                  "topic expression %u holds an element; a topic expression is text", index);
    return FALSE;
  }
  g_autofree char *onvif = prefix_for(element, text, EVD_NS_ONVIF_TOPICS);
  g_autofree char *vimo = prefix_for(element, text, EVD_VENDOR_TOPIC_NAMESPACE);
  /* The habit of recorders: tns1 written but never bound. */
  if (mend_habits && onvif == NULL && strstr(text, "tns1:") != NULL &&
      xmlSearchNs(element->doc, element, (const xmlChar *)"tns1") == NULL)
    onvif = g_strdup("tns1");
  wse_filter_add_topic_expression(filter, onvif, vimo, dialect, text);
  return TRUE;
}

static gboolean add_content(WseFilter *filter, xmlNode *element, gboolean mend_habits)
{
  g_autofree char *text = evd_text(element);
  xmlChar *dialect_attribute = xmlGetProp(element, (const xmlChar *)"Dialect");
  g_autofree char *dialect =
      dialect_attribute != NULL ? g_strstrip(g_strdup((const char *)dialect_attribute)) : NULL;
  xmlFree(dialect_attribute);
  if (mend_habits) {
    if (*text == '\0')
      return TRUE;
    if (strchr(text, '"') == NULL)
      g_strdelimit(text, "'", '"');
  }
  /* A MessageContent without Dialect is refused by the conversion as an unknown dialect. */
  wse_filter_add_message_content(filter, dialect != NULL ? dialect : "", text);
  return TRUE;
}

/* The fault of a refused filter, and a reason for the client. */
static void set_filter_fault(EvdFault *fault, const GError *error)
{
  const char *name = wse_error_to_fault(error);
  if (name == NULL)
    name = "SubscribeCreationFailedFault";
  g_autofree char *qualified = g_strconcat("wsnt:", name, NULL);
  const char *subcode = g_intern_string(qualified);
  name = g_intern_string(name);
  if (error->code == WSE_ERROR_FAILED)
    evd_fault_set(fault, TRUE, subcode, name, "the device could not create the subscription");
  else if (error->code == WSE_ERROR_TOO_COMPLEX)
    evd_fault_set(fault, FALSE, subcode, name,
                  "the filter is too large for the device (%s); a smaller one is accepted",
                  error->message);
  else
    evd_fault_set(fault, FALSE, subcode, name, "%s", error->message);
}

/* The topic value goes into the address escaped, since clients escape '|' themselves. */
static char *address_params(const char *url_params)
{
  const char *content = strstr(url_params, "&eventcontent=");
  const char *topic = url_params + strlen("eventtopic=");
  g_autofree char *topic_value =
      content != NULL ? g_strndup(topic, (gsize)(content - topic)) : g_strdup(topic);
  g_autofree char *escaped = g_uri_escape_string(topic_value, ":/,.", FALSE);
  return g_strconcat("eventtopic=", escaped, content != NULL ? content : "", NULL);
}

gboolean evd_filter_read(xmlNode *filter_node, gboolean mend_habits,
                         SubscribeExpression **subscription, char **url_params, EvdFault *fault)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  unsigned topics = 0;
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
      if (!add_topic(filter, child, mend_habits, ++topics, fault))
        return FALSE;
    } else if (evd_node_is(child, EVD_NS_WSNT, "MessageContent")) {
      add_content(filter, child, mend_habits);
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
    set_filter_fault(fault, error);
    return FALSE;
  }
  if (!wse_filter_to_url_params(filter, &params, &error)) {
    subscribe_expression_free(made);
    set_filter_fault(fault, error);
    return FALSE;
  }
  *subscription = made;
  *url_params = address_params(params);
  return TRUE;
}

gboolean evd_filter_from_query(const char *query, SubscribeExpression **subscription,
                               EvdFault *fault)
{
  g_autofree char *topic = NULL;
  g_autofree char *content = NULL;
  g_auto(GStrv) parameters = g_strsplit(query != NULL ? query : "", "&", -1);
  for (char **parameter = parameters; *parameter != NULL; ++parameter) {
    char **slot = NULL;
    const char *value = NULL;
    if (g_str_has_prefix(*parameter, "eventtopic=")) {
      slot = &topic;
      value = *parameter + strlen("eventtopic=");
    } else if (g_str_has_prefix(*parameter, "eventcontent=")) {
      slot = &content;
      value = *parameter + strlen("eventcontent=");
    } else {
      continue;
    }
    if (*slot != NULL) {
      evd_fault_set(fault, FALSE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                    "the subscription address repeats a filter parameter");
      return FALSE;
    }
    *slot = g_strdup(value);
  }
  if (topic == NULL) {
    evd_fault_set(fault, FALSE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "no subscription at this address");
    return FALSE;
  }
  /* The content value stays encoded: the library decodes it once. */
  g_autofree char *topic_value = g_uri_unescape_string(topic, NULL);
  if (topic_value == NULL) {
    evd_fault_set(fault, FALSE, "wsrf-r:ResourceUnknownFault", "ResourceUnknownFault",
                  "the subscription address has a malformed filter parameter");
    return FALSE;
  }
  g_autoptr(GError) error = NULL;
  if (!wse_url_params_to_subscription(*topic_value != '\0' ? topic_value : NULL, content,
                                      subscription, &error)) {
    set_filter_fault(fault, error);
    return FALSE;
  }
  return TRUE;
}
