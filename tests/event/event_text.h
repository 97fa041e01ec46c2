/* SPDX-License-Identifier: MIT */
// Events and notifications written as one line of text, for tables of cases.
//
//   "pd !7 topic0=A@tns1 key=1#k state=on#d note"
//
// The first word holds flags: p property, i internal, d the delete tag ("-" for none). "!N" sets
// the global id. Every other word is an item: key, then "=value" (absent: NULL value, "=" alone:
// ""), then "@name-space" (absent: NULL, "@" alone: ""), then "#tags" with d data, k key,
// s source.
#ifndef WSE_TESTS_EVENT_EVENT_TEXT_H
#define WSE_TESTS_EVENT_EVENT_TEXT_H

#include "platform/host_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace wse_test {

struct TextItem {
  std::string key;
  std::optional<std::string> value;
  std::optional<std::string> name_space;
  std::string tags;
};

struct EventText {
  bool property = false, internal = false, deletes = false;
  std::optional<unsigned int> global_id;
  std::vector<TextItem> items;
};

inline EventText parse_event_text(const std::string &line)
{
  EventText parsed;
  std::istringstream words(line);
  std::string word;
  words >> word;
  for (char flag : word) {
    parsed.property |= flag == 'p';
    parsed.internal |= flag == 'i';
    parsed.deletes |= flag == 'd';
  }
  while (words >> word) {
    if (word[0] == '!') {
      parsed.global_id = static_cast<unsigned int>(std::stoul(word.substr(1)));
      continue;
    }
    TextItem item;
    std::size_t hash = word.find('#');
    if (hash != std::string::npos) {
      item.tags = word.substr(hash + 1);
      word.erase(hash);
    }
    std::size_t at = word.find('@');
    if (at != std::string::npos) {
      item.name_space = word.substr(at + 1);
      word.erase(at);
    }
    std::size_t equals = word.find('=');
    if (equals != std::string::npos) {
      item.value = word.substr(equals + 1);
      word.erase(equals);
    }
    item.key = word;
    parsed.items.push_back(item);
  }
  return parsed;
}

inline const char *c_str_or_null(const std::optional<std::string> &s)
{
  return s ? s->c_str() : nullptr;
}

inline EventPtr make_event(const EventText &parsed)
{
  EventPtr event(event_new());
  event_set_property(event.get(), parsed.property);
  event_set_internal(event.get(), parsed.internal);
  if (parsed.deletes)
    event_add_tag(event.get(), "onvif-delete");
  if (parsed.global_id)
    event_set_global_id(event.get(), *parsed.global_id);
  for (const TextItem &item : parsed.items) {
    int index = event_add_item(event.get(), item.key.c_str(), c_str_or_null(item.value),
                               c_str_or_null(item.name_space));
    for (char tag : item.tags) {
      if (tag == 'd')
        event_add_tag_at(event.get(), index, "onvif-data");
      else if (tag == 'k')
        event_add_tag_at(event.get(), index, "onvif-key");
      else if (tag == 's')
        event_add_tag_at(event.get(), index, "onvif-source");
      else
        ADD_FAILURE() << "unknown item tag " << tag;
    }
  }
  return event;
}

inline EventPtr make_event(const std::string &text)
{
  return make_event(parse_event_text(text));
}

struct NotificationFree {
  void operator()(Notification *n) const { notification_free(n); }
};
using NotificationPtr = std::unique_ptr<Notification, NotificationFree>;

inline NotificationPtr make_notification(const EventText &parsed)
{
  NotificationPtr notification(notification_new());
  notification_set_internal(notification.get(), parsed.internal);
  notification_set_type_deleted(notification.get(), parsed.deletes);
  for (const TextItem &item : parsed.items)
    notification_add_item(notification.get(), item.key.c_str(), c_str_or_null(item.value),
                          c_str_or_null(item.name_space));
  return notification;
}

} // namespace wse_test

#endif
