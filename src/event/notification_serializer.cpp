// SPDX-License-Identifier: MIT
#include "wse.h"

// Notifications carry their own verdict, so this serializer holds nothing; the struct exists
// only to give callers a handle.
struct _WseNotificationSerializer {
  char unused;
};

WseNotificationSerializer *wse_notification_serializer_new(void) noexcept
{
  // g_new0 aborts when memory runs out, so the caller gets no NULL; the handle must be released
  // with g_free, as the free function does.
  return g_new0(WseNotificationSerializer, 1);
}

void wse_notification_serializer_free(WseNotificationSerializer *serializer) noexcept
{
  g_return_if_fail(serializer != nullptr);
  wse_notification_serializer_reset_properties(serializer);
  g_free(serializer);
}

// With no stored state there is nothing to forget: the handle stays usable and later results are
// unaffected.
void wse_notification_serializer_reset_properties(WseNotificationSerializer *serializer) noexcept
{
  g_return_if_fail(serializer != nullptr);
}

WsePropertyResult wse_notification_serializer_handle_property(WseNotificationSerializer *serializer,
                                                              Notification *notification) noexcept
{
  g_return_val_if_fail(serializer != nullptr, WSE_PROPERTY_IGNORE);
  g_return_val_if_fail(notification != nullptr, WSE_PROPERTY_IGNORE);
  // Tested before the deleted type, so an internal notification of that type gives
  // WSE_PROPERTY_IGNORE, not WSE_PROPERTY_DELETED.
  if (notification_is_internal(notification))
    return WSE_PROPERTY_IGNORE;
  if (notification_is_type_deleted(notification))
    return WSE_PROPERTY_DELETED;
  // Without remembered notifications, a first or altered one cannot be told apart, so neither is
  // reported.
  return WSE_PROPERTY_IGNORE;
}
