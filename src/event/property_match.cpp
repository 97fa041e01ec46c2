// SPDX-License-Identifier: MIT
#include "event/property_match.h"

#include "util/constant_regex.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The values of source and key items and of topic levels name the instance; all other values
// are its state.
bool value_is_identity(int key_tag, int source_tag, const char *key, const GRegex *pattern)
{
  return key_tag != 0 || source_tag != 0 || (key != nullptr && wse::is_topic_key(key, pattern));
}

// A string of a record with its length, measured once; data NULL for an absent string.
struct Piece {
  const char *data;
  std::size_t length;
};

Piece piece(const char *s)
{
  return {s, s != nullptr ? std::strlen(s) : 0};
}

// One item of an event as its record needs it, read from the event once; a type of this file,
// so containers of it stay internal too.
struct ItemAt {
  Piece key;
  Piece name_space;
  Piece value; // the value where it names the instance; data NULL otherwise
  bool named;  // whether the value names the instance
  int tags[3]; // data, key, source
  int index;   // the item's place in the event, which orders the items of one key
};

// The identity record, written twice by one function: once to measure it, once into a string
// of exactly its size, so that nothing is filled that the record does not hold. Tag values go
// in as their raw bytes and lengths as variable-length numbers (7 bits a byte, the last byte
// below 128): both unambiguous, and cheaper than formatting digits.
class Measure {
public:
  void byte(char) { ++size_; }
  void bytes(const void *, std::size_t n) { size_ += n; }
  std::size_t size() const { return size_; }

private:
  std::size_t size_ = 0;
};

class Write {
public:
  explicit Write(char *out) : out_(out) {}
  void byte(char c) { *out_++ = c; }
  void bytes(const void *data, std::size_t n)
  {
    std::memcpy(out_, data, n);
    out_ += n;
  }

private:
  char *out_;
};

template <typename Sink> void write_string(Sink &sink, Piece s)
{
  if (s.data == nullptr) {
    sink.byte('-');
    return;
  }
  sink.byte('+');
  std::size_t rest = s.length;
  for (; rest >= 0x80; rest >>= 7)
    sink.byte(static_cast<char>(0x80 | (rest & 0x7f)));
  sink.byte(static_cast<char>(rest));
  sink.bytes(s.data, s.length);
}

template <typename Sink> void write_record(Sink &sink, const ItemAt *items, std::size_t n)
{
  for (const ItemAt *item = items; item != items + n; ++item) {
    write_string(sink, item->key);
    write_string(sink, item->name_space);
    sink.bytes(item->tags, sizeof item->tags);
    if (item->named)
      write_string(sink, item->value);
    else
      sink.byte('*');
  }
}

} // namespace

namespace wse {

const GRegex *topic_key_pattern()
{
  // Shared read-only by every serializer and thread; it lives as long as the process.
  static GRegex *const pattern = constant_regex_new("^topic[0-9][0-9]?$");
  return pattern;
}

// Whether key matches the topic-key pattern. Keys that plainly do or plainly cannot are decided
// here, since running the pattern costs more than the rest of an item; anything else (such as
// a line break after the digits, which the pattern's "$" lets through) is left to the pattern.
bool is_topic_key(const char *key, const GRegex *pattern)
{
  if (std::strncmp(key, "topic", 5) != 0)
    return false;
  const char *digits = key + 5;
  if (g_ascii_isdigit(digits[0]) &&
      (digits[1] == '\0' || (g_ascii_isdigit(digits[1]) && digits[2] == '\0')))
    return true;
  return g_regex_match(pattern, key, GRegexMatchFlags(0), nullptr);
}

// The rule compares the n-th item of a key in one event with the n-th item of that key in the
// other (with distinct keys: each item with the other's item of its key), so it is an equality
// of per-item records, written out here in the order of their keys, items of one key in the
// order they come.
void property_identity(Event *event, const GRegex *pattern, std::string &identity)
{
  int count = event_get_key_count(event);
  // Events carry a handful of items: room for them without an allocation.
  ItemAt inline_items[16];
  std::vector<ItemAt> more_items;
  ItemAt *items = inline_items;
  const std::size_t n_items = static_cast<std::size_t>(std::max(count, 0));
  if (n_items > G_N_ELEMENTS(inline_items)) {
    more_items.resize(n_items);
    items = more_items.data();
  }
  for (int i = 0; i < count; ++i) {
    ItemAt &item = items[i];
    item.index = i;
    const char *key = event_get_key_at(event, i);
    item.key = piece(key);
    item.name_space = piece(event_get_name_space_at(event, i));
    item.tags[0] = event_has_tag_at(event, i, kTagData);
    item.tags[1] = event_has_tag_at(event, i, kTagKey);
    item.tags[2] = event_has_tag_at(event, i, kTagSource);
    item.named = value_is_identity(item.tags[1], item.tags[2], key, pattern);
    item.value = item.named ? piece(event_get_value_at(event, i)) : Piece{nullptr, 0};
  }
  // Items of one key keep their order: by key, then by place, which std::sort keeps without
  // the buffer that std::stable_sort allocates on every call.
  std::sort(items, items + n_items, [](const ItemAt &a, const ItemAt &b) {
    if (a.key.data == nullptr || b.key.data == nullptr) {
      if (a.key.data != b.key.data)
        return a.key.data == nullptr;
    } else if (const int order = std::strcmp(a.key.data, b.key.data)) {
      return order < 0;
    }
    return a.index < b.index;
  });

  Measure measure;
  write_record(measure, items, n_items);
  identity.clear();
  identity.resize(measure.size());
  Write write(&identity[0]);
  write_record(write, items, n_items);
}

} // namespace wse
