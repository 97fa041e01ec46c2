/* SPDX-License-Identifier: MIT */
/* A request's answer: a SOAP envelope or fault with its HTTP status and media type. */
#include "service_private.h"

#include <string.h>

static void respond(SoupServerMessage *msg, gboolean soap11, guint status, char *envelope)
{
  soup_server_message_set_status(msg, status, NULL);
  soup_server_message_set_response(
      msg, soap11 ? "text/xml; charset=utf-8" : "application/soap+xml; charset=utf-8",
      SOUP_MEMORY_TAKE, envelope, strlen(envelope));
}

void evd_respond_body(SoupServerMessage *msg, gboolean soap11, const char *body)
{
  respond(msg, soap11, 200, evd_envelope(soap11, body));
}

void evd_respond_fault(SoupServerMessage *msg, gboolean soap11, EvdFault *fault)
{
  guint status = 500;
  char *envelope = evd_fault_envelope(soap11, fault, &status);
  respond(msg, soap11, status, envelope);
  evd_fault_clear(fault);
}

void evd_respond_new_fault(SoupServerMessage *msg, gboolean soap11, gboolean receiver,
                           const char *subcode, const char *detail, const char *reason)
{
  EvdFault fault = {0};
  evd_fault_set(&fault, receiver, subcode, detail, "%s", reason);
  evd_respond_fault(msg, soap11, &fault);
}
