// SPDX-License-Identifier: MIT
// What a daemon does with a serializer's verdict.
#include "wse.h"

const char *wse_property_result_to_string(WsePropertyResult result) noexcept
{
  // The nicks of WSE_TYPE_PROPERTY_RESULT, without the type system's class in the way.
  switch (result) {
  case WSE_PROPERTY_INITIALIZED:
    return "initialized";
  case WSE_PROPERTY_CHANGED:
    return "changed";
  case WSE_PROPERTY_DELETED:
    return "deleted";
  case WSE_PROPERTY_IGNORE:
    return "ignore";
  case WSE_PROPERTY_NOT_PROPERTY:
    return "not-property";
  }
  g_return_val_if_reached(nullptr);
}

gboolean wse_property_result_must_send(WsePropertyResult result) noexcept
{
  return result == WSE_PROPERTY_INITIALIZED || result == WSE_PROPERTY_CHANGED ||
         result == WSE_PROPERTY_DELETED;
}
