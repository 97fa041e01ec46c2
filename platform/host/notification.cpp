// SPDX-License-Identifier: MIT
// Host stand-in for the platform's notifications: items and two flags.
#include "platform_host.h"

#include <glib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps a notification as a list of keyed items plus two flags, behind a C handle. Adding copies
// the strings into an item at the end of the list; the getters search the list from the front and
// hand out pointers into the stored strings. Such a pointer ends with the notification, and adding
// another item may move the items and end it earlier.
struct Item {
  std::string key;
  std::optional<std::string> value;
  std::optional<std::string> name_space;
};

} // namespace

struct _Notification {
  std::vector<Item> items;
  bool internal = false;
  bool type_deleted = false;

  // Like events, the first item with the key answers.
  const Item *find(const char *key) const
  {
    // Comparing a std::string with a null pointer is undefined, so a null key counts as not found
    // before the loop.
    if (key == nullptr)
      return nullptr;
    for (const Item &item : items) {
      if (item.key == key)
        return &item;
    }
    return nullptr;
  }
};

extern "C" {

Notification *notification_new(void)
{
  return new Notification();
}

void notification_add_item(Notification *notification, const char *key, const char *value,
                           const char *name_space)
{
  g_return_if_fail(notification != nullptr);
  g_return_if_fail(key != nullptr);
  // NULL is kept apart from the empty string: an item added with value "" reads back as "", one
  // added with NULL reads back as nullptr.
  Item item{key, std::nullopt, std::nullopt};
  if (value != nullptr)
    item.value = value;
  if (name_space != nullptr)
    item.name_space = name_space;
  notification->items.push_back(std::move(item));
}

void notification_set_internal(Notification *notification, int yes)
{
  g_return_if_fail(notification != nullptr);
  notification->internal = yes != 0;
}

void notification_set_type_deleted(Notification *notification, int yes)
{
  g_return_if_fail(notification != nullptr);
  notification->type_deleted = yes != 0;
}

void notification_free(Notification *notification)
{
  delete notification;
}

const char *notification_get_value(Notification *notification, const char *key)
{
  g_return_val_if_fail(notification != nullptr, nullptr);
  const Item *item = notification->find(key);
  // Only the first item with the key counts: after adding k with NULL and then k with "v", this
  // returns nullptr, not "v".
  return item != nullptr && item->value ? item->value->c_str() : nullptr;
}

const char *notification_get_name_space(Notification *notification, const char *key)
{
  g_return_val_if_fail(notification != nullptr, nullptr);
  const Item *item = notification->find(key);
  return item != nullptr && item->name_space ? item->name_space->c_str() : nullptr;
}

int notification_is_internal(Notification *notification)
{
  g_return_val_if_fail(notification != nullptr, 0);
  return notification->internal ? 1 : 0;
}

int notification_is_type_deleted(Notification *notification)
{
  g_return_val_if_fail(notification != nullptr, 0);
  return notification->type_deleted ? 1 : 0;
}

} // extern "C"
