/* SPDX-License-Identifier: MIT */
/* SOAP for the event service: reading a request envelope, writing responses and faults, the
 * durations and times of WS-BaseNotification, and the WS-Security UsernameToken digest. */
#ifndef EVD_SOAP_H
#define EVD_SOAP_H

#include <glib.h>
#include <libxml/tree.h>

G_BEGIN_DECLS

#define EVD_NS_SOAP11 "http://schemas.xmlsoap.org/soap/envelope/"
#define EVD_NS_SOAP12 "http://www.w3.org/2003/05/soap-envelope"
#define EVD_NS_WSA "http://www.w3.org/2005/08/addressing"
#define EVD_NS_WSNT "http://docs.oasis-open.org/wsn/b-2"
#define EVD_NS_TEV "http://www.onvif.org/ver10/events/wsdl"
#define EVD_NS_TDS "http://www.onvif.org/ver10/device/wsdl"
#define EVD_NS_WSSE                                                                                \
  "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
#define EVD_NS_WSU                                                                                 \
  "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"

/* What a refused request is answered with. subcode is a qualified name whose prefix the
 * response envelope binds (ter, wsnt, wsrf-r); detail, when set, names a WS-BaseNotification
 * fault element written into the Detail as a base fault. */
typedef struct {
  gboolean receiver; /* the device's failure (env:Receiver), not the client's (env:Sender) */
  const char *subcode;
  const char *detail;
  char *reason;
} EvdFault;

void evd_fault_set(EvdFault *fault, gboolean receiver, const char *subcode, const char *detail,
                   const char *format, ...) G_GNUC_PRINTF(5, 6);
void evd_fault_clear(EvdFault *fault);

typedef struct {
  xmlDoc *doc;
  gboolean soap11;
  xmlNode *header;    /* NULL when the envelope has none */
  xmlNode *operation; /* the first element of the Body */
} EvdRequest;

/* Parses body as a SOAP 1.1 or 1.2 envelope: no network, no document type declaration, no
 * entities. Returns FALSE with fault set (ter:WellFormed and the like) otherwise. */
gboolean evd_request_parse(const char *body, gsize length, EvdRequest *request, EvdFault *fault);
void evd_request_clear(EvdRequest *request);

gboolean evd_node_is(const xmlNode *node, const char *name_space, const char *name);
/* The first child element of node with that name, or NULL. */
xmlNode *evd_child(const xmlNode *node, const char *name_space, const char *name);
/* The text of an element without the white space around it (g_free); "" for NULL. */
char *evd_text(const xmlNode *node);

/* A whole response envelope (g_free): body is the Body's content, already XML. */
char *evd_envelope(gboolean soap11, const char *body);
/* The envelope of a fault, and the HTTP status it goes with. */
char *evd_fault_envelope(gboolean soap11, const EvdFault *fault, guint *status);
/* text escaped for element content and attribute values (g_free). */
char *evd_escape(const char *text);

/* An xs:duration ("PT60S", "P1DT2H") or an xs:dateTime, as the microseconds from now_us to the
 * time it names. Years and months are refused, having no fixed length. FALSE when the text is
 * neither. */
gboolean evd_parse_time(const char *text, gint64 now_us, gint64 *delta_us);
/* now_us (microseconds since 1970) as xs:dateTime in UTC (g_free). */
char *evd_format_time(gint64 now_us);

/* The WS-Security UsernameToken of the request's header: TRUE when it names user and its
 * digest is SHA-1(nonce + created + password) with Created within max_skew_s of now. The nonce
 * is checked against recent_nonces (base64 text -> expiry), where it is then kept. */
gboolean evd_check_username_token(const EvdRequest *request, const char *user, const char *password,
                                  gint64 now_us, gint64 max_skew_s, GHashTable *recent_nonces,
                                  guint max_nonces, EvdFault *fault);

G_END_DECLS

#endif /* EVD_SOAP_H */
