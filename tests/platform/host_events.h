/* SPDX-License-Identifier: MIT */
// Building stand-in events for tests: items from a list, and ownership by unique_ptr.
#ifndef WSE_TESTS_PLATFORM_HOST_EVENTS_H
#define WSE_TESTS_PLATFORM_HOST_EVENTS_H

#include "platform_host.h"

#include <initializer_list>
#include <memory>

namespace wse_test {

struct EventFree {
  void operator()(Event *event) const { event_free(event); }
};
using EventPtr = std::unique_ptr<Event, EventFree>;

struct HostItem {
  const char *key;
  const char *value;
  const char *name_space;
};

inline EventPtr make_event(std::initializer_list<HostItem> items)
{
  EventPtr event(event_new());
  for (const HostItem &item : items)
    event_add_item(event.get(), item.key, item.value, item.name_space);
  return event;
}

} // namespace wse_test

#endif
