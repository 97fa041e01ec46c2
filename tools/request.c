/* SPDX-License-Identifier: MIT */
#include "request.h"

#include <wse.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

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
  g_strfreev(topic->bindings);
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

/* The name-space declarations in scope at the Filter. Every topic expression stands directly in
 * the Filter, so the declarations of the elements above it are gathered once; a request with
 * many declarations and many expressions then costs time in proportion to its size. */
typedef struct {
  GHashTable *bindings; /* prefix → name space of its innermost declaration (both borrowed) */
  GPtrArray *onvif;     /* prefixes bound to the ONVIF topic name space, innermost first */
  GPtrArray *vimo;      /* prefixes bound to the vendor's topic name space, innermost first */
} Scope;

static void scope_clear(Scope *scope)
{
  g_clear_pointer(&scope->bindings, g_hash_table_unref);
  g_clear_pointer(&scope->onvif, g_ptr_array_unref);
  g_clear_pointer(&scope->vimo, g_ptr_array_unref);
}

G_DEFINE_AUTO_CLEANUP_CLEAR_FUNC(Scope, scope_clear)

/* A default name space gives no prefix, and a topic expression needs one. */
static void scope_init(Scope *scope, const xmlNode *filter, const char *vendor_namespace)
{
  scope->bindings = g_hash_table_new(g_str_hash, g_str_equal);
  scope->onvif = g_ptr_array_new();
  scope->vimo = g_ptr_array_new();
  for (const xmlNode *node = filter; node != NULL && node->type == XML_ELEMENT_NODE;
       node = node->parent) {
    for (const xmlNs *declaration = node->nsDef; declaration != NULL;
         declaration = declaration->next) {
      const char *prefix = (const char *)declaration->prefix;
      const char *href = (const char *)declaration->href;
      if (prefix == NULL || href == NULL || g_hash_table_contains(scope->bindings, prefix))
        continue;
      g_hash_table_insert(scope->bindings, (gpointer)prefix, (gpointer)href);
      if (strcmp(href, WSE_TOPIC_NAME_SPACE_ONVIF) == 0)
        g_ptr_array_add(scope->onvif, (gpointer)prefix);
      else if (strcmp(href, vendor_namespace) == 0)
        g_ptr_array_add(scope->vimo, (gpointer)prefix);
    }
  }
}

/* The declarations of a topic expression's own element, which come before the Filter's. */
static GHashTable *own_bindings(const xmlNode *element)
{
  GHashTable *own = g_hash_table_new(g_str_hash, g_str_equal);
  for (const xmlNs *declaration = element->nsDef; declaration != NULL;
       declaration = declaration->next) {
    if (declaration->prefix != NULL && declaration->href != NULL)
      g_hash_table_insert(own, (gpointer)declaration->prefix, (gpointer)declaration->href);
  }
  return own;
}

/* The declarations in scope at an element: its own, then the Filter's that it does not
 * rebind, as prefix, URI pairs. */
static char **bindings_in_scope(GHashTable *own, const Scope *scope)
{
  GPtrArray *pairs = g_ptr_array_new();
  GHashTableIter iter;
  gpointer prefix, href;
  g_hash_table_iter_init(&iter, own);
  while (g_hash_table_iter_next(&iter, &prefix, &href)) {
    g_ptr_array_add(pairs, g_strdup(prefix));
    g_ptr_array_add(pairs, g_strdup(href));
  }
  g_hash_table_iter_init(&iter, scope->bindings);
  while (g_hash_table_iter_next(&iter, &prefix, &href)) {
    if (g_hash_table_contains(own, prefix))
      continue;
    g_ptr_array_add(pairs, g_strdup(prefix));
    g_ptr_array_add(pairs, g_strdup(href));
  }
  g_ptr_array_add(pairs, NULL);
  return (char **)g_ptr_array_free(pairs, FALSE);
}

static const char *binding_of(const char *prefix, GHashTable *own, const Scope *scope)
{
  const char *href = g_hash_table_lookup(own, prefix);
  return href != NULL ? href : g_hash_table_lookup(scope->bindings, prefix);
}

/* The daemon passes one prefix per name space: the first one the expression uses (the prefix of
 * a level is the text before its first ':'), or else the innermost bound to it. An expression
 * that uses two prefixes of one name space cannot be passed whole. One pass over the text, one
 * look-up per level. */
static char *choose_prefix(const xmlNode *element, GHashTable *own, const Scope *scope,
                           const char *name_space, const GPtrArray *in_scope, const char *text,
                           unsigned index, GPtrArray *notes)
{
  g_autofree char *chosen = NULL;
  g_autoptr(GHashTable) noted = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
  for (const char *level = text;;) {
    const size_t size = strcspn(level, "/|");
    const char *colon = memchr(level, ':', size);
    if (colon != NULL) {
      g_autofree char *prefix = g_strndup(level, (gsize)(colon - level));
      const char *href = binding_of(prefix, own, scope);
      const gboolean bound = href != NULL && strcmp(href, name_space) == 0;
      if (bound && chosen == NULL) {
        chosen = g_steal_pointer(&prefix);
      } else if (bound && strcmp(prefix, chosen) != 0 && !g_hash_table_contains(noted, prefix)) {
        g_ptr_array_add(notes, g_strdup_printf("topic expression %u uses both %s and %s for %s; "
                                               "only %s is passed as that name space's prefix",
                                               index, chosen, prefix, name_space, chosen));
        g_hash_table_add(noted, g_steal_pointer(&prefix));
      }
    }
    if (level[size] == '\0')
      break;
    level += size + 1;
  }
  if (chosen != NULL)
    return g_steal_pointer(&chosen);

  for (const xmlNs *declaration = element->nsDef; declaration != NULL;
       declaration = declaration->next) {
    if (declaration->prefix != NULL && declaration->href != NULL &&
        strcmp((const char *)declaration->href, name_space) == 0)
      return g_strdup((const char *)declaration->prefix);
  }
  /* A Filter prefix that the element itself rebinds is out of scope; each such skip is one of
   * the element's own declarations. */
  for (guint i = 0; i < in_scope->len; ++i) {
    const char *prefix = g_ptr_array_index(in_scope, i);
    if (!g_hash_table_contains(own, prefix))
      return g_strdup(prefix);
  }
  return NULL;
}

/* Text directly in the Filter: white space between the elements is layout, anything else is a
 * filter the request meant and the library would never see. */
static gboolean is_stray_text(const xmlNode *node)
{
  if ((node->type != XML_TEXT_NODE && node->type != XML_CDATA_SECTION_NODE) ||
      node->content == NULL)
    return FALSE;
  for (const char *c = (const char *)node->content; *c != '\0'; ++c) {
    if (!is_xml_space(*c))
      return TRUE;
  }
  return FALSE;
}

/* The first characters of a stray text, for the message. */
static char *text_excerpt(const xmlNode *node)
{
  enum { SHOWN = 40 };
  g_autofree char *text = g_utf8_make_valid((const char *)node->content, -1);
  g_strstrip(text);
  if (g_utf8_strlen(text, -1) <= SHOWN)
    return g_steal_pointer(&text);
  *g_utf8_offset_to_pointer(text, SHOWN) = '\0';
  return g_strconcat(text, "...", NULL);
}

static gboolean refuse_filter_child(const xmlNode *child, const char *name, GError **error)
{
  if (is_stray_text(child)) {
    g_autofree char *excerpt = text_excerpt(child);
    set_error_at(error, name, child->parent,
                 "the Filter holds the text '%s' outside any TopicExpression or MessageContent; "
                 "a filter is written in those elements only",
                 excerpt);
    return TRUE;
  }
  if (child->type != XML_ELEMENT_NODE)
    return FALSE;
  if (has_name(child, WSNT_NAMESPACE, "TopicExpression") ||
      has_name(child, WSNT_NAMESPACE, "MessageContent"))
    return FALSE;
  g_autofree char *what = describe_element(child);
  if (strcmp((const char *)child->name, "TopicExpression") == 0 ||
      strcmp((const char *)child->name, "MessageContent") == 0)
    set_error_at(error, name, child, "the Filter holds %s; a %s belongs to the name space %s", what,
                 (const char *)child->name, WSNT_NAMESPACE);
  else
    set_error_at(error, name, child,
                 "the Filter holds %s, which the library does not support; it supports "
                 "TopicExpression and MessageContent of %s",
                 what, WSNT_NAMESPACE);
  return TRUE;
}

static gboolean read_filter(const xmlNode *filter, const char *name, const char *vendor_namespace,
                            WfRequest *request, GError **error)
{
  g_auto(Scope) scope = {NULL, NULL, NULL};
  scope_init(&scope, filter, vendor_namespace);
  for (xmlNode *child = filter->children; child != NULL; child = child->next) {
    if (refuse_filter_child(child, name, error))
      return FALSE;
    if (child->type != XML_ELEMENT_NODE)
      continue;
    char *text = element_text(child, name, error);
    if (text == NULL)
      return FALSE;
    xmlChar *dialect = xmlGetNoNsProp(child, (const xmlChar *)"Dialect");
    if (has_name(child, WSNT_NAMESPACE, "TopicExpression")) {
      WfTopicExpression *topic = g_new0(WfTopicExpression, 1);
      topic->dialect = g_strdup((const char *)dialect);
      topic->text = text;
      topic->line = xmlGetLineNo(child);
      const unsigned index = request->topics->len + 1;
      g_autoptr(GHashTable) own = own_bindings(child);
      topic->onvif_prefix = choose_prefix(child, own, &scope, WSE_TOPIC_NAME_SPACE_ONVIF,
                                          scope.onvif, text, index, request->notes);
      topic->vimo_prefix = choose_prefix(child, own, &scope, vendor_namespace, scope.vimo, text,
                                         index, request->notes);
      topic->bindings = bindings_in_scope(own, &scope);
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
    /* Legal, and daemons subscribe such a request to every event. */
    g_ptr_array_add(request->notes, g_strdup_printf("the %s request has no Filter, so the "
                                                    "subscription receives every event",
                                                    request->operation));
    return TRUE;
  }
  if (!read_filter(filter, name, vendor_namespace, request, error))
    return FALSE;
  /* An empty Filter means what no Filter means. */
  if (request->topics->len == 0 && request->contents->len == 0)
    g_ptr_array_add(request->notes, g_strdup_printf("the %s request has an empty Filter, so the "
                                                    "subscription receives every event",
                                                    request->operation));
  return TRUE;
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

/* libxml2 2.12 made the error handlers take a const error. */
#if LIBXML_VERSION >= 21200
typedef const xmlError WfXmlError;
#else
typedef xmlError WfXmlError;
#endif

/* libxml2 reports every error of a parse, and the later ones follow from the first; an input
 * that fails to decode is reported without a parser context, on standard error unless a
 * structured handler takes it. This one takes them all and keeps the first. */
static void keep_first_error(void *data, WfXmlError *error)
{
  xmlError *first = data;
  if (first->code == XML_ERR_OK && error->level >= XML_ERR_ERROR)
    xmlCopyError(error, first);
}

/* An input that fails to decode is told apart: its parse errors only follow from it. */
static void set_parse_error(GError **error, const char *name, const xmlError *first)
{
  g_autofree char *message =
      first->message != NULL ? g_strchomp(g_strdup(first->message)) : g_strdup("no reason given");
  /* Newer libxml2 (2.15) reports it as an invalid encoding, from the input's domain. */
  gboolean undecodable = first->domain == XML_FROM_I18N || first->code == XML_ERR_INVALID_ENCODING;
  const char *what =
      undecodable ? "the text does not decode in its encoding" : "not well-formed XML";
  if (first->line > 0)
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_PARSE, "%s:%d: %s: %s", name, first->line,
                what, message);
  else
    g_set_error(error, G_MARKUP_ERROR, G_MARKUP_ERROR_PARSE, "%s: %s: %s", name, what, message);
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
  xmlError first = {0};
  xmlSetStructuredErrorFunc(&first, keep_first_error);
  g_autoptr(xmlDoc) doc = xmlCtxtReadMemory(parser, data, (int)length, NULL, NULL,
                                            XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES);
  xmlSetStructuredErrorFunc(NULL, NULL);
  if (doc == NULL || !parser->wellFormed || !parser->nsWellFormed) {
    set_parse_error(error, name, &first);
    xmlResetError(&first);
    return NULL;
  }
  xmlResetError(&first);

  g_autoptr(WfRequest) request = g_new0(WfRequest, 1);
  request->topics = g_ptr_array_new_with_free_func(topic_expression_free);
  request->contents = g_ptr_array_new_with_free_func(message_content_free);
  request->notes = g_ptr_array_new_with_free_func(g_free);
  if (!read_envelope(doc, name, vendor_namespace, request, error))
    return NULL;
  return g_steal_pointer(&request);
}
