#include "util/error.h"

#include <cstdarg>

// clang-format off
G_DEFINE_QUARK(ws-event-error-quark, wse_error)
// clang-format on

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
