/* SPDX-License-Identifier: MIT */
#include "soap.h"

#include "wse.h"

#include <libxml/parser.h>
#include <stdarg.h>
#include <string.h>

void evd_fault_set(EvdFault *fault, gboolean receiver, const char *subcode, const char *detail,
                   const char *format, ...)
{
  va_list args;
  va_start(args, format);
  g_free(fault->reason);
  fault->receiver = receiver;
  fault->subcode = subcode;
  fault->detail = detail;
  fault->reason = g_strdup_vprintf(format, args);
  va_end(args);
}

void evd_fault_clear(EvdFault *fault)
{
  g_clear_pointer(&fault->reason, g_free);
  fault->subcode = NULL;
  fault->detail = NULL;
  fault->receiver = FALSE;
}

gboolean evd_node_is(const xmlNode *node, const char *name_space, const char *name)
{
  return node != NULL && node->type == XML_ELEMENT_NODE && node->ns != NULL &&
         node->ns->href != NULL && strcmp((const char *)node->ns->href, name_space) == 0 &&
         strcmp((const char *)node->name, name) == 0;
}

xmlNode *evd_child(const xmlNode *node, const char *name_space, const char *name)
{
  if (node == NULL)
    return NULL;
  for (xmlNode *child = node->children; child != NULL; child = child->next) {
    if (evd_node_is(child, name_space, name))
      return child;
  }
  return NULL;
}

char *evd_text(const xmlNode *node)
{
  if (node == NULL)
    return g_strdup("");
  xmlChar *content = xmlNodeGetContent(node);
  char *text = g_strdup(content != NULL ? g_strstrip((char *)content) : "");
  xmlFree(content);
  return text;
}

static xmlNode *first_element(xmlNode *node)
{
  for (; node != NULL; node = node->next) {
    if (node->type == XML_ELEMENT_NODE)
      return node;
  }
  return NULL;
}

/* libxml2 reports each error of a parse on standard error unless a handler takes them; the
 * client hears of the first only, through the fault. */
#if LIBXML_VERSION >= 21200
static void ignore_error(void *data, const xmlError *error)
#else
static void ignore_error(void *data, xmlError *error)
#endif
{
  (void)data;
  (void)error;
}

gboolean evd_request_parse(const char *body, gsize length, EvdRequest *request, EvdFault *fault)
{
  memset(request, 0, sizeof *request);
  if (length == 0 || length > G_MAXINT) {
    evd_fault_set(fault, FALSE, "ter:WellFormed", NULL, "the request has no SOAP envelope");
    return FALSE;
  }
  xmlParserCtxt *parser = xmlNewParserCtxt();
  if (parser == NULL) {
    evd_fault_set(fault, TRUE, "ter:OutofMemory", NULL, "the device cannot parse the request");
    return FALSE;
  }
  xmlSetStructuredErrorFunc(NULL, ignore_error);
  xmlDoc *doc = xmlCtxtReadMemory(parser, body, (int)length, NULL, NULL,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(NULL, NULL);
  const gboolean well_formed = doc != NULL && parser->wellFormed && parser->nsWellFormed;
  xmlFreeParserCtxt(parser);
  if (!well_formed) {
    xmlFreeDoc(doc);
    evd_fault_set(fault, FALSE, "ter:WellFormed", NULL, "the request is not well-formed XML");
    return FALSE;
  }
  /* SOAP forbids document type declarations; refusing them keeps entities out too. */
  if (doc->intSubset != NULL || doc->extSubset != NULL) {
    xmlFreeDoc(doc);
    evd_fault_set(fault, FALSE, "ter:WellFormed", NULL,
                  "a SOAP message must not have a document type declaration");
    return FALSE;
  }
  request->doc = doc;
  xmlNode *envelope = xmlDocGetRootElement(doc);
  const char *soap = NULL;
  if (evd_node_is(envelope, EVD_NS_SOAP12, "Envelope")) {
    soap = EVD_NS_SOAP12;
  } else if (evd_node_is(envelope, EVD_NS_SOAP11, "Envelope")) {
    soap = EVD_NS_SOAP11;
    request->soap11 = TRUE;
  } else {
    evd_fault_set(fault, FALSE, "ter:WellFormed", NULL,
                  "the request is not a SOAP 1.1 or 1.2 envelope");
    return FALSE;
  }
  request->header = evd_child(envelope, soap, "Header");
  xmlNode *body_node = evd_child(envelope, soap, "Body");
  request->operation = body_node != NULL ? first_element(body_node->children) : NULL;
  if (request->operation == NULL || request->operation->ns == NULL) {
    evd_fault_set(fault, FALSE, "ter:WellFormed", NULL,
                  "the SOAP envelope has no operation in its Body");
    return FALSE;
  }
  return TRUE;
}

void evd_request_clear(EvdRequest *request)
{
  g_clear_pointer(&request->doc, xmlFreeDoc);
  request->header = NULL;
  request->operation = NULL;
}

char *evd_escape(const char *text)
{
  return g_markup_escape_text(text != NULL ? text : "", -1);
}

/* Every prefix a response or notification uses is bound once, on the envelope. */
#define EVD_PREFIXES                                                                               \
  " xmlns:wsa=\"" EVD_NS_WSA "\" xmlns:wsnt=\"" EVD_NS_WSNT "\" xmlns:tev=\"" EVD_NS_TEV           \
  "\" xmlns:tds=\"" EVD_NS_TDS "\" xmlns:tt=\"http://www.onvif.org/ver10/schema\""                 \
  " xmlns:ter=\"http://www.onvif.org/ver10/error\""                                                \
  " xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""                                            \
  " xmlns:wsrf-bf=\"http://docs.oasis-open.org/wsrf/bf-2\""                                        \
  " xmlns:wsrf-r=\"http://docs.oasis-open.org/wsrf/r-2\""                                          \
  " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\""                                                 \
  " xmlns:tns1=\"" WSE_TOPIC_NAME_SPACE_ONVIF "\" xmlns:tnsvimo=\"" WSE_TOPIC_NAME_SPACE_VENDOR    \
  "\""

char *evd_envelope(gboolean soap11, const char *body)
{
  return g_strconcat("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<s:Envelope xmlns:s=\"",
                     soap11 ? EVD_NS_SOAP11 : EVD_NS_SOAP12, "\"" EVD_PREFIXES "><s:Body>", body,
                     "</s:Body></s:Envelope>\n", NULL);
}

char *evd_fault_envelope(gboolean soap11, const EvdFault *fault, guint *status)
{
  g_autofree char *reason = evd_escape(fault->reason);
  g_autofree char *now = evd_format_time(g_get_real_time());
  g_autofree char *detail = NULL;
  if (fault->detail != NULL)
    detail = g_strdup_printf("<wsnt:%s><wsrf-bf:Timestamp>%s</wsrf-bf:Timestamp>"
                             "<wsrf-bf:Description>%s</wsrf-bf:Description></wsnt:%s>",
                             fault->detail, now, reason, fault->detail);
  g_autofree char *body = NULL;
  if (soap11) {
    /* SOAP 1.1 has no subcodes: the ONVIF or WS-BaseNotification code goes into the detail. */
    body = g_strdup_printf("<s:Fault><faultcode>s:%s</faultcode><faultstring>%s</faultstring>"
                           "<detail><ter:Subcode>%s</ter:Subcode>%s</detail></s:Fault>",
                           fault->receiver ? "Server" : "Client", reason, fault->subcode,
                           detail != NULL ? detail : "");
    *status = 500;
  } else {
    body = g_strdup_printf(
        "<s:Fault><s:Code><s:Value>s:%s</s:Value><s:Subcode><s:Value>%s</s:Value></s:Subcode>"
        "</s:Code><s:Reason><s:Text xml:lang=\"en\">%s</s:Text></s:Reason>%s%s%s</s:Fault>",
        fault->receiver ? "Receiver" : "Sender", fault->subcode, reason,
        detail != NULL ? "<s:Detail>" : "", detail != NULL ? detail : "",
        detail != NULL ? "</s:Detail>" : "");
    *status = fault->receiver ? 500 : 400;
  }
  return evd_envelope(soap11, body);
}

/* One number of a duration: digits, and for seconds a fraction. */
static gboolean duration_number(const char **text, gboolean fraction, double *value)
{
  const char *start = *text;
  while (g_ascii_isdigit(**text) || (fraction && **text == '.'))
    ++*text;
  if (*text == start || *text - start > 12)
    return FALSE;
  g_autofree char *number = g_strndup(start, (gsize)(*text - start));
  char *end = NULL;
  *value = g_ascii_strtod(number, &end);
  return end != NULL && *end == '\0';
}

static gboolean parse_duration(const char *text, gint64 *delta_us)
{
  if (*text++ != 'P')
    return FALSE;
  double seconds = 0;
  gboolean in_time = FALSE, any = FALSE;
  while (*text != '\0') {
    if (*text == 'T') {
      if (in_time)
        return FALSE;
      in_time = TRUE;
      ++text;
      continue;
    }
    double value = 0;
    if (!duration_number(&text, in_time, &value))
      return FALSE;
    switch (*text++) {
    case 'D':
      if (in_time)
        return FALSE;
      seconds += value * 86400;
      break;
    case 'H':
      if (!in_time)
        return FALSE;
      seconds += value * 3600;
      break;
    case 'M':
      if (!in_time)
        return FALSE; /* months have no fixed length */
      seconds += value * 60;
      break;
    case 'S':
      if (!in_time)
        return FALSE;
      seconds += value;
      break;
    default:
      return FALSE;
    }
    any = TRUE;
  }
  /* Ten years bounds every duration, so the microseconds fit in 64 bits. */
  if (!any || seconds > 10.0 * 366 * 86400)
    return FALSE;
  *delta_us = (gint64)(seconds * G_USEC_PER_SEC);
  return TRUE;
}

/* An xs:dateTime, in UTC when it names no zone; NULL when text is none. */
static GDateTime *date_time_of(const char *text)
{
  g_autoptr(GTimeZone) utc = g_time_zone_new_utc();
  return g_date_time_new_from_iso8601(text, utc);
}

gboolean evd_parse_time(const char *text, gint64 now_us, gint64 *delta_us)
{
  if (text[0] == 'P')
    return parse_duration(text, delta_us);
  g_autoptr(GDateTime) time = date_time_of(text);
  if (time == NULL)
    return FALSE;
  *delta_us =
      g_date_time_to_unix(time) * G_USEC_PER_SEC + g_date_time_get_microsecond(time) - now_us;
  return TRUE;
}

char *evd_format_time(gint64 now_us)
{
  g_autoptr(GDateTime) time = g_date_time_new_from_unix_utc(now_us / G_USEC_PER_SEC);
  return g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
}

static gboolean same_text(const char *a, const char *b)
{
  /* Compared in full whatever differs, so that the time taken says nothing of the digest. */
  const size_t length = strlen(a);
  if (length != strlen(b))
    return FALSE;
  unsigned char differ = 0;
  for (size_t i = 0; i < length; ++i)
    differ |= (unsigned char)(a[i] ^ b[i]);
  return differ == 0;
}

static gboolean not_authorized(EvdFault *fault)
{
  evd_fault_set(fault, FALSE, "ter:NotAuthorized", NULL, "Sender not Authorized");
  return FALSE;
}

gboolean evd_check_username_token(const EvdRequest *request, const char *user, const char *password,
                                  gint64 now_us, gint64 max_skew_s, GHashTable *recent_nonces,
                                  guint max_nonces, EvdFault *fault)
{
  xmlNode *security = evd_child(request->header, EVD_NS_WSSE, "Security");
  xmlNode *token = evd_child(security, EVD_NS_WSSE, "UsernameToken");
  xmlNode *password_node = evd_child(token, EVD_NS_WSSE, "Password");
  xmlNode *nonce_node = evd_child(token, EVD_NS_WSSE, "Nonce");
  xmlNode *created_node = evd_child(token, EVD_NS_WSU, "Created");
  if (password_node == NULL || nonce_node == NULL || created_node == NULL)
    return not_authorized(fault);
  /* Only the digest: a password in clear text would cross the network as it is. */
  xmlChar *type = xmlGetProp(password_node, (const xmlChar *)"Type");
  const gboolean digest = type != NULL && g_str_has_suffix((const char *)type, "#PasswordDigest");
  xmlFree(type);
  g_autofree char *name = evd_text(evd_child(token, EVD_NS_WSSE, "Username"));
  g_autofree char *given = evd_text(password_node);
  g_autofree char *nonce = evd_text(nonce_node);
  g_autofree char *created = evd_text(created_node);
  if (!digest || strcmp(name, user) != 0 || *nonce == '\0' || strlen(nonce) > 256)
    return not_authorized(fault);
  g_autoptr(GDateTime) when = date_time_of(created);
  if (when == NULL)
    return not_authorized(fault);
  const gint64 skew = g_date_time_to_unix(when) - now_us / G_USEC_PER_SEC;
  if (skew > max_skew_s || skew < -max_skew_s)
    return not_authorized(fault);

  gsize nonce_length = 0;
  g_autofree guchar *nonce_bytes = g_base64_decode(nonce, &nonce_length);
  g_autoptr(GChecksum) sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, nonce_bytes, nonce_length);
  g_checksum_update(sha1, (const guchar *)created, (gssize)strlen(created));
  g_checksum_update(sha1, (const guchar *)password, (gssize)strlen(password));
  guint8 sum[20];
  gsize sum_length = sizeof sum;
  g_checksum_get_digest(sha1, sum, &sum_length);
  g_autofree char *expected = g_base64_encode(sum, sum_length);
  if (!same_text(expected, given))
    return not_authorized(fault);

  /* A token seen before is a replay; tokens older than the window are refused by their time,
   * so only those of the window are kept, and a full table refuses until some expire. */
  GHashTableIter iter;
  gpointer key, value;
  g_hash_table_iter_init(&iter, recent_nonces);
  while (g_hash_table_iter_next(&iter, &key, &value)) {
    if (*(gint64 *)value < now_us)
      g_hash_table_iter_remove(&iter);
  }
  if (g_hash_table_contains(recent_nonces, nonce) || g_hash_table_size(recent_nonces) >= max_nonces)
    return not_authorized(fault);
  gint64 *expiry = g_new(gint64, 1);
  *expiry = now_us + 2 * max_skew_s * G_USEC_PER_SEC;
  g_hash_table_insert(recent_nonces, g_steal_pointer(&nonce), expiry);
  return TRUE;
}
