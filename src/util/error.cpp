// SPDX-License-Identifier: MIT
#include "util/error.h"

#include <cstdarg>

namespace {

GQuark make_quark()
{
  GQuark quark = g_quark_from_static_string("ws-event-error-quark");
  // GLib makes the lock of its error domains on the first error of the process, publishing it
  // with atomics that ThreadSanitizer cannot see in an uninstrumented GLib; one error made here,
  // under the same once-guard as the quark, orders that for every later error too.
  g_error_free(g_error_new_literal(quark, 0, ""));
  return quark;
}

} // namespace

// G_DEFINE_QUARK caches the quark in a plain static, which threads meeting their first error at
// the same moment read and write at once; a function-local static is initialised once.
GQuark wse_error_quark(void) noexcept
{
  static const GQuark quark = make_quark();
  return quark;
}

namespace wse {

void wse_set_error(GError **error, WseError code, const char *format, ...)
{
  if (error == nullptr)
    return;
  va_list args;
  va_start(args, format);
  GError *made = g_error_new_valist(WSE_ERROR, code, format, args);
  va_end(args);
  g_propagate_error(error, made);
}

} // namespace wse

const char *wse_error_to_fault(const GError *error) noexcept
{
  g_return_val_if_fail(error != nullptr, nullptr);

  if (error->domain != WSE_ERROR)
    return nullptr;
  switch (error->code) {
  case WSE_ERROR_TOPIC_DIALECT:
    return "TopicExpressionDialectUnknownFault";
  case WSE_ERROR_TOPIC_PARSE:
    return "InvalidTopicExpressionFault";
  // WS-BaseNotification has no dialect fault for message content; and only a content filter
  // can make a filter false on its face.
  case WSE_ERROR_CONTENT_DIALECT:
  case WSE_ERROR_CONTENT_PARSE:
  case WSE_ERROR_NO_MATCH:
    return "InvalidMessageContentExpressionFault";
  case WSE_ERROR_TOO_COMPLEX:
  case WSE_ERROR_FAILED:
  default:
    // A code of a later version still refuses the request, with the one fault that fits any
    // Subscribe that fails.
    return "SubscribeCreationFailedFault";
  }
}
