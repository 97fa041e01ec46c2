// SPDX-License-Identifier: MIT
// The property event serializer fed event sequences from hostile bytes. Every decision and the
// stored copies after it must agree with the plain list walk of the tests, and every event the
// run made or copied must be gone at its end.
//
// Input: one operation per line, its first character the operation, the rest its arguments.
//
//   e<flags>       a new event in the current slot (flags: p property, i internal, d deletes)
//   f<flags>       changes the current event's flags (p/P property on/off, i/I internal on/off)
//   i<k> <v> <n> <tags>  an item with key k, value v, name space n and tags (s source, k key,
//                  d data, o some other tag); "-" is an absent value or name space, and \s,
//                  \n and \\ stand for a space, a line feed and a backslash
//   t<tag>         a tag on the current event
//   g<number>      the current event's global id
//   s<digit>       selects slot 0 to 7; c<digit> copies the current event into that slot
//   h              asks the serializer about the current event
//   r              removes the stored copy with the current event's global id
//   R              forgets every stored copy
//   n<flags>       asks the notification serializer about a notification (i internal, d deleted)
#include "event/event_serializer.h"
#include "event/literal_serializer.h"
#include "fuzz_support.h"

#include <array>
#include <cstring>
#include <optional>

using wse_fuzz::check;

namespace {

struct EventDeleter {
  void operator()(Event *event) const { event_free(event); }
};
using EventPtr = std::unique_ptr<Event, EventDeleter>;

struct SerializerDeleter {
  void operator()(WseEventSerializer *s) const { wse_event_serializer_free(s); }
};

// Sequences long enough to store, match and drop many copies; the plain walk that checks them
// costs the square of their length.
constexpr size_t kMaxOperations = 400;

std::optional<std::string> token_text(const std::string &token)
{
  if (token == "-")
    return std::nullopt;
  std::string text;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '\\' && i + 1 < token.size()) {
      char next = token[++i];
      text += next == 's' ? ' ' : next == 'n' ? '\n' : next;
    } else {
      text += token[i];
    }
  }
  return text;
}

const char *or_null(const std::optional<std::string> &text)
{
  return text ? text->c_str() : nullptr;
}

void add_item(Event *event, const std::string &arguments)
{
  std::vector<std::string> tokens = wse_fuzz::split(arguments, ' ', 4);
  tokens.resize(4);
  std::optional<std::string> key = token_text(tokens[0]);
  if (!key)
    key = std::string(); // an item always has a key
  std::optional<std::string> value = token_text(tokens[1]);
  std::optional<std::string> name_space = token_text(tokens[2]);
  int index = event_add_item(event, key->c_str(), or_null(value), or_null(name_space));
  for (char tag : tokens[3]) {
    const char *name = tag == 's'   ? "onvif-source"
                       : tag == 'k' ? "onvif-key"
                       : tag == 'd' ? "onvif-data"
                       : tag == 'o' ? "x-other"
                                    : nullptr;
    if (name != nullptr)
      event_add_tag_at(event, index, name);
  }
}

void set_flags(Event *event, const std::string &flags)
{
  for (char flag : flags) {
    if (flag == 'p' || flag == 'P')
      event_set_property(event, flag == 'p');
    else if (flag == 'i' || flag == 'I')
      event_set_internal(event, flag == 'i');
    else if (flag == 'd')
      event_add_tag(event, "onvif-delete");
  }
}

std::string describe(Event *event)
{
  std::string text = "id " + std::to_string(event_get_global_id(event)) + ":";
  for (int i = 0; i < event_get_key_count(event); ++i) {
    const char *value = event_get_value_at(event, i);
    text += std::string(" ") + event_get_key_at(event, i) + "=" + (value != nullptr ? value : "-");
  }
  return text;
}

// Both serializers hold copies of the same events in the same order.
void check_same_copies(WseEventSerializer *serializer, const wse_test::LiteralSerializer &literal,
                       size_t operation)
{
  GList *a = wse::event_serializer_peek_properties(serializer);
  GList *b = literal.properties;
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    auto *mine = static_cast<Event *>(a->data);
    auto *plain = static_cast<Event *>(b->data);
    if (event_get_global_id(mine) != event_get_global_id(plain) ||
        !inspectable_is_equal(event_get_inspectable(mine), event_get_inspectable(plain)))
      wse_fuzz::fail("the stored copies differ from the plain walk's",
                     "after operation " + std::to_string(operation) + ": " + describe(mine) +
                         " vs " + describe(plain));
  }
  check(a == nullptr && b == nullptr, "the serializer stores another number of copies",
        "after operation " + std::to_string(operation));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  std::unique_ptr<WseEventSerializer, SerializerDeleter> serializer(wse_event_serializer_new());
  wse_test::LiteralSerializer literal;
  std::array<EventPtr, 8> slots;
  size_t current = 0;

  std::vector<std::string> lines = wse_fuzz::split(wse_fuzz::bytes(data, size), '\n');
  if (lines.size() > kMaxOperations)
    lines.resize(kMaxOperations);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string &line = lines[n];
    if (line.empty())
      continue;
    const std::string arguments = line.substr(1);
    Event *event = slots[current].get();
    switch (line[0]) {
    case 'e':
      slots[current].reset(event_new());
      set_flags(slots[current].get(), arguments);
      continue;
    case 's':
    case 'c': {
      if (arguments.empty() || arguments[0] < '0' || arguments[0] > '7')
        continue;
      size_t slot = static_cast<size_t>(arguments[0] - '0');
      if (line[0] == 's')
        current = slot;
      else if (event != nullptr && slot != current)
        slots[slot].reset(event_copy(event));
      continue;
    }
    case 'n': {
      Notification *notification = notification_new();
      notification_set_internal(notification, arguments.find('i') != std::string::npos);
      notification_set_type_deleted(notification, arguments.find('d') != std::string::npos);
      WseNotificationSerializer *notifications = wse_notification_serializer_new();
      WsePropertyResult result =
          wse_notification_serializer_handle_property(notifications, notification);
      WsePropertyResult expected =
          arguments.find('i') == std::string::npos && arguments.find('d') != std::string::npos
              ? WSE_PROPERTY_DELETED
              : WSE_PROPERTY_IGNORE;
      wse_notification_serializer_free(notifications);
      notification_free(notification);
      check(result == expected, "a notification decided wrongly", arguments);
      continue;
    }
    case 'R':
      wse_event_serializer_reset_properties(serializer.get());
      literal.reset();
      check_same_copies(serializer.get(), literal, n);
      continue;
    default:
      break;
    }
    if (event == nullptr)
      continue;
    switch (line[0]) {
    case 'f':
      set_flags(event, arguments);
      break;
    case 'i':
      add_item(event, arguments);
      break;
    case 't':
      if (std::optional<std::string> tag = token_text(arguments))
        event_add_tag(event, tag->c_str());
      break;
    case 'g':
      event_set_global_id(event,
                          static_cast<unsigned>(std::strtoul(arguments.c_str(), nullptr, 10)));
      break;
    case 'h': {
      WsePropertyResult result = wse_event_serializer_handle_property(serializer.get(), event);
      WsePropertyResult expected = literal.handle_property(event);
      check(result == expected, "the serializer decides otherwise than the plain walk",
            "operation " + std::to_string(n) + ": " + std::to_string(result) + " instead of " +
                std::to_string(expected) + " for " + describe(event));
      check_same_copies(serializer.get(), literal, n);
      break;
    }
    case 'r':
      wse_event_serializer_remove_from_list(serializer.get(), event);
      literal.remove_from_list(event);
      check_same_copies(serializer.get(), literal, n);
      break;
    default:
      break;
    }
  }
  return 0;
}
