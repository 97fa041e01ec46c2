#include "request.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits.h>
#include <stdarg.h>
#include <string.h>

#define SOAP11_NAMESPACE "http://schemas.xmlsoap.org/soap/envelope/"
#define SOAP12_NAMESPACE "http://www.w3.org/2003/05/soap-envelope"
#define WSNT_NAMESPACE "http://docs.oasis-open.org/wsn/b-2"
#define TEV_NAMESPACE "http://www.onvif.org/ver10/events/wsdl"

G_DEFINE_AUTOPTR_CLEANUP_FUNC(xmlDoc, xmlFreeDoc)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(xmlParserCtxt, xmlFreeParserCtxt)

static void topic_expression_free(gpointer data)
{
  WfTopicExpression *topic = data;
  g_free(topic->dialect);
  g_free(topic->text);
  g_free(topic->onvif_prefix);
  g_free(topic->vimo_prefix);
  g_free(topic);
}

static void message_content_free(gpointer data)
{
  WfMessageContent *content = data;
  g_free(content->dialect);
  g_free(content->text);
  g_free(content);
}

void wf_request_free(WfRequest *request)
{
  if (request == NULL)
    return;
  g_ptr_array_unref(request->topics);
  g_ptr_array_unref(request->contents);
  g_ptr_array_unref(request->notes);
  g_free(request);
}

static gboolean has_name(const xmlNode *node, const char *name_space, const char *name)
{
  return node->type == XML_ELEMENT_NODE && node->ns != NULL && node->ns->href != NULL &&
         strcmp((const char *)node->ns->href, name_space) == 0 &&
         strcmp((const char *)node->name, name) == 0;
}

static const char *name_space_of(const xmlNode *node)
{
  return node->ns != NULL && node->ns->href != NULL ? (const char *)node->ns->href : NULL;
}

/* An element as the request writes it, with the name space that its prefix stands for. */
static char *describe_element(const xmlNode *node)
{
  const char *name_space = name_space_of(node);
  const char *prefix =
      node->ns != NULL && node->ns->prefix != NULL ? (const char *)node->ns->prefix : NULL;
  if (name_space == NULL)
    return g_strdup_printf("<%s> (no name space)", (const char *)node->name);
  return g_strdup_printf("<%s%s%s> (name space %s)", prefix != NULL ? prefix : "",
                         prefix != NULL ? ":" : "", (const char *)node->name, name_space);
}

static void set_error_at(GError **error, const char *name, const xmlNode *node, const char *format,
                         ...) G_GNUC_PRINTF(4, 5);

static void set_error_at(GError **error, const char *name, const xmlNode *node, const char *format,
                         ...)
{
  va_list args;
  va_start(args, format);
  g_autofree char *message = g_strdup_vprintf(format, args);
  va_end(args);
  long line = node != NULL ? xmlGetLineNo(node) : -1;
  if (line > 0)
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "%s:%ld: %s", name, line,
                message);
  else
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "%s: %s", name, message);
}

static xmlNode *first_element(xmlNode *node)
{
  for (; node != NULL; node = node->next) {
    if (node->type == XML_ELEMENT_NODE)
      return node;
  }
  return NULL;
}

static gboolean is_xml_space(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* The text of an element (its text and CDATA children; comments and processing instructions do
 * not count) without the white space around it. */
static char *element_text(const xmlNode *element, const char *name, GError **error)
{
  g_autoptr(GString) text = g_string_new(NULL);
  for (const xmlNode *child = element->children; child != NULL; child = child->next) {
    switch (child->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      if (child->content != NULL)
        g_string_append(text, (const char *)child->content);
      break;
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      break;
    default: {
      g_autofree char *what = child->type == XML_ELEMENT_NODE ? describe_element(child)
                                                              : g_strdup("a node that is no text");
      set_error_at(error, name, child, "%s holds %s; only text is understood there",
                   (const char *)element->name, what);
      return NULL;
    }
    }
  }
  gsize start = 0;
  gsize end = text->len;
  while (start < end && is_xml_space(text->str[start]))
    ++start;
  while (end > start && is_xml_space(text->str[end - 1]))
    --end;
  return g_strndup(text->str + start, end - start);
}

/* The prefix of every level of a topic expression is the text before its first ':'. */
static gboolean text_uses_prefix(const char *text, const char *prefix)
{
  const size_t length = strlen(prefix);
  const char *level = text;
  for (;;) {
    const size_t size = strcspn(level, "/|");
    const char *colon = memchr(level, ':', size);
    if (colon != NULL && (size_t)(colon - level) == length && strncmp(level, prefix, length) == 0)
      return TRUE;
    if (level[size] == '\0')
      return FALSE;
    level += size + 1;
  }
}

/* The prefixes bound to name_space where element stands, innermost declaration first. A prefix
 * that an inner declaration binds to another name space is not in scope; a default name space
 * gives no prefix, and a topic expression needs one. */
static GPtrArray *prefixes_in_scope(const xmlNode *element, const char *name_space)
{
  GPtrArray *prefixes = g_ptr_array_new();
  g_autoptr(GHashTable) seen = g_hash_table_new(g_str_hash, g_str_equal);
  for (const xmlNode *node = element; node != NULL && node->type == XML_ELEMENT_NODE;
       node = node->parent) {
    for (const xmlNs *declaration = node->nsDef; declaration != NULL;
         declaration = declaration->next) {
      const char *prefix = (const char *)declaration->prefix;
      if (prefix == NULL || g_hash_table_contains(seen, prefix))
        continue;
      g_hash_table_add(seen, (gpointer)prefix);
      if (declaration->href != NULL && strcmp((const char *)declaration->href, name_space) == 0)
        g_ptr_array_add(prefixes, (gpointer)prefix);
    }
  }
  return prefixes;
}

/* The daemon passes one prefix per name space: the one the expression uses, or else the
 * innermost. An expression that uses two prefixes of one name space cannot be passed whole. */
static char *choose_prefix(const xmlNode *element, const char *name_space, const char *text,
                           unsigned index, GPtrArray *notes)
{
  g_autoptr(GPtrArray) prefixes = prefixes_in_scope(element, name_space);
  if (prefixes->len == 0)
    return NULL;
  const char *chosen = NULL;
  for (guint i = 0; i < prefixes->len; ++i) {
    const char *prefix = g_ptr_array_index(prefixes, i);
    if (!text_uses_prefix(text, prefix))
      continue;
    if (chosen == NULL)
      chosen = prefix;
    else
      g_ptr_array_add(notes,
                      g_strdup_printf("topic expression %u uses both %s and %s for %s; only %s is "
                                      "passed as that name space's prefix",
                                      index, chosen, prefix, name_space, chosen));
  }
  return g_strdup(chosen != NULL ? chosen : g_ptr_array_index(prefixes, 0));
}

static gboolean read_filter(const xmlNode *filter, const char *name, const char *vendor_namespace,
                            WfRequest *request, GError **error)
{
  for (xmlNode *child = filter->children; child != NULL; child = child->next) {
    if (child->type != XML_ELEMENT_NODE)
      continue;
    const gboolean is_topic = has_name(child, WSNT_NAMESPACE, "TopicExpression");
    if (!is_topic && !has_name(child, WSNT_NAMESPACE, "MessageContent")) {
      g_autofree char *what = describe_element(child);
      set_error_at(error, name, child,
                   "the Filter holds %s, which is neither a TopicExpression nor a MessageContent "
                   "of %s",
                   what, WSNT_NAMESPACE);
      return FALSE;
    }
    char *text = element_text(child, name, error);
    if (text == NULL)
      return FALSE;
    xmlChar *dialect = xmlGetNoNsProp(child, (const xmlChar *)"Dialect");
    if (is_topic) {
      WfTopicExpression *topic = g_new0(WfTopicExpression, 1);
      topic->dialect = g_strdup((const char *)dialect);
      topic->text = text;
      topic->line = xmlGetLineNo(child);
      const unsigned index = request->topics->len + 1;
      topic->onvif_prefix =
          choose_prefix(child, WF_ONVIF_TOPIC_NAMESPACE, text, index, request->notes);
      topic->vimo_prefix = choose_prefix(child, vendor_namespace, text, index, request->notes);
      g_ptr_array_add(request->topics, topic);
    } else {
      WfMessageContent *content = g_new0(WfMessageContent, 1);
      content->dialect = g_strdup((const char *)dialect);
      content->text = text;
      content->line = xmlGetLineNo(child);
      g_ptr_array_add(request->contents, content);
    }
    xmlFree(dialect);
  }
  return TRUE;
}

static gboolean read_operation(const xmlNode *body, const char *name, const char *vendor_namespace,
                               WfRequest *request, GError **error)
{
  xmlNode *operation = first_element(body->children);
  if (operation == NULL) {
    set_error_at(error, name, body, "the SOAP Body is empty");
    return FALSE;
  }
  if (has_name(operation, WSNT_NAMESPACE, "Subscribe")) {
    request->operation = "Subscribe";
  } else if (has_name(operation, TEV_NAMESPACE, "CreatePullPointSubscription")) {
    request->operation = "CreatePullPointSubscription";
  } else {
    g_autofree char *what = describe_element(operation);
    set_error_at(error, name, operation,
                 "the SOAP Body holds %s, not a Subscribe (%s) or CreatePullPointSubscription (%s) "
                 "request",
                 what, WSNT_NAMESPACE, TEV_NAMESPACE);
    return FALSE;
  }

  /* The two requests define Filter in their own name spaces; clients use either. */
  xmlNode *filter = NULL;
  for (xmlNode *child = operation->children; child != NULL; child = child->next) {
    if (!has_name(child, WSNT_NAMESPACE, "Filter") && !has_name(child, TEV_NAMESPACE, "Filter"))
      continue;
    if (filter != NULL) {
      set_error_at(error, name, child, "the %s request has more than one Filter",
                   request->operation);
      return FALSE;
    }
    filter = child;
  }
  if (filter == NULL) {
    set_error_at(error, name, operation,
                 "the %s request has no Filter (without one, a subscription receives every event)",
                 request->operation);
    return FALSE;
  }
  return read_filter(filter, name, vendor_namespace, request, error);
}

static gboolean read_envelope(xmlDoc *doc, const char *name, const char *vendor_namespace,
                              WfRequest *request, GError **error)
{
  /* SOAP forbids document type declarations; refusing them also keeps entities out. */
  if (doc->intSubset != NULL || doc->extSubset != NULL) {
    set_error_at(error, name, NULL, "a SOAP message must not have a document type declaration");
    return FALSE;
  }
  xmlNode *envelope = xmlDocGetRootElement(doc);
  const char *soap = NULL;
  if (envelope != NULL && has_name(envelope, SOAP11_NAMESPACE, "Envelope")) {
    soap = SOAP11_NAMESPACE;
    request->soap_version = "1.1";
  } else if (envelope != NULL && has_name(envelope, SOAP12_NAMESPACE, "Envelope")) {
    soap = SOAP12_NAMESPACE;
    request->soap_version = "1.2";
  } else {
    g_autofree char *what = envelope != NULL ? describe_element(envelope) : g_strdup("nothing");
    set_error_at(error, name, envelope,
                 "not a SOAP 1.1 or 1.2 envelope: the document element is %s", what);
    return FALSE;
  }
  for (xmlNode *child = envelope->children; child != NULL; child = child->next) {
    if (has_name(child, soap, "Body"))
      return read_operation(child, name, vendor_namespace, request, error);
  }
  set_error_at(error, name, envelope, "the SOAP envelope has no Body");
  return FALSE;
}

/* libxml2's messages end in a line feed. */
static char *parser_message(const xmlError *failure)
{
  if (failure == NULL || failure->message == NULL)
    return g_strdup("not well-formed XML");
  char *message = g_strdup(failure->message);
  return g_strchomp(message);
}

WfRequest *wf_request_parse(const char *data, gsize length, const char *name,
                            const char *vendor_namespace, GError **error)
{
  if (length > INT_MAX) {
    set_error_at(error, name, NULL, "too large");
    return NULL;
  }
  g_autoptr(xmlParserCtxt) parser = xmlNewParserCtxt();
  if (parser == NULL) {
    set_error_at(error, name, NULL, "cannot create an XML parser");
    return NULL;
  }
  /* No network, no entities, no messages of libxml2's own on standard error. */
  g_autoptr(xmlDoc) doc = xmlCtxtReadMemory(parser, data, (int)length, NULL, NULL,
                                            XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
  if (doc == NULL || !parser->wellFormed || !parser->nsWellFormed) {
    const xmlError *failure = xmlCtxtGetLastError(parser);
    g_autofree char *message = parser_message(failure);
    if (failure != NULL && failure->line > 0)
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_PARSE, "%s:%d: not well-formed XML: %s",
                  name, failure->line, message);
    else
      g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_PARSE, "%s: not well-formed XML: %s", name,
                  message);
    return NULL;
  }

  g_autoptr(WfRequest) request = g_new0(WfRequest, 1);
  request->topics = g_ptr_array_new_with_free_func(topic_expression_free);
  request->contents = g_ptr_array_new_with_free_func(message_content_free);
  request->notes = g_ptr_array_new_with_free_func(g_free);
  if (!read_envelope(doc, name, vendor_namespace, request, error))
    return NULL;
  return g_steal_pointer(&request);
}
