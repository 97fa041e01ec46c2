/* SPDX-License-Identifier: MIT */
/* The subscription filter of a captured SOAP Subscribe or CreatePullPointSubscription request. */
#ifndef WSE_FILTER_REQUEST_H
#define WSE_FILTER_REQUEST_H

#include <glib.h>

G_BEGIN_DECLS

/* One TopicExpression: its Dialect (NULL when absent), its text with the surrounding white space
 * trimmed, the prefixes bound where it stands to the ONVIF and to the vendor topic name space
 * (NULL when none is), and every declaration in scope there. */
typedef struct {
  char *dialect;
  char *text;
  char *onvif_prefix;
  char *vimo_prefix;
  char **bindings; /* the declarations in scope where it stands: prefix, URI, prefix, URI, ... */
  long line;
} WfTopicExpression;

/* One MessageContent: its Dialect (NULL when absent) and its trimmed text. */
typedef struct {
  char *dialect;
  char *text;
  long line;
} WfMessageContent;

typedef struct {
  const char *operation;    /* "Subscribe" or "CreatePullPointSubscription" */
  const char *soap_version; /* "1.1" or "1.2" */
  GPtrArray *topics;        /* WfTopicExpression *, in document order */
  GPtrArray *contents;      /* WfMessageContent *, in document order */
  GPtrArray *notes;         /* char *: what the reader should know, such as a prefix choice */
} WfRequest;

/* Reads the request in data (length bytes; name is used in messages). vendor_namespace is the
 * vendor's topic name space URI. A request without a Filter has no entries and a note. NULL with
 * error set (G_MARKUP_ERROR) when the data is no well-formed SOAP envelope holding one of the two
 * requests, or its Filter holds anything but TopicExpression and MessageContent elements; the
 * message of malformed XML is libxml2's first error, the one that caused the others. */
WfRequest *wf_request_parse(const char *data, gsize length, const char *name,
                            const char *vendor_namespace, GError **error);
void wf_request_free(WfRequest *request);

G_DEFINE_AUTOPTR_CLEANUP_FUNC(WfRequest, wf_request_free)

G_END_DECLS

#endif /* WSE_FILTER_REQUEST_H */
