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

// The identity record is written through one cursor into the caller's string, which keeps its
// capacity from one event to the next. Tag values go in as their raw bytes and lengths as
// variable-length numbers (7 bits a byte, the last byte below 128): both unambiguous, and
// cheaper than formatting digits.
class Record {
public:
  explicit Record(std::string &out) : out_(out)
  {
    out_.resize(out_.capacity() < 256 ? 256 : out_.capacity());
  }
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;
  ~Record() { out_.resize(used_); }

  void byte(char c)
  {
    reserve(1);
    out_[used_++] = c;
  }

  template <typename Number> void raw(Number value)
  {
    reserve(sizeof value);
    std::memcpy(&out_[used_], &value, sizeof value);
    used_ += sizeof value;
  }

  void string(const char *s)
  {
    if (s == nullptr) {
      byte('-');
      return;
    }
    const std::size_t length = std::strlen(s);
    reserve(length + 1 + 10);
    out_[used_++] = '+';
    std::size_t rest = length;
    for (; rest >= 0x80; rest >>= 7)
      out_[used_++] = static_cast<char>(0x80 | (rest & 0x7f));
    out_[used_++] = static_cast<char>(rest);
    std::memcpy(&out_[used_], s, length);
    used_ += length;
  }

private:
  void reserve(std::size_t more)
  {
    if (used_ + more > out_.size())
      out_.resize(2 * (used_ + more));
  }

  std::string &out_;
  std::size_t used_ = 0;
};

// A key and its item index; a type of this file, so containers of it stay internal too.
struct KeyAt {
  const char *key;
  int index;
};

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
  KeyAt inline_keys[16];
  std::vector<KeyAt> more_keys;
  KeyAt *keys = inline_keys;
  const std::size_t n_keys = static_cast<std::size_t>(std::max(count, 0));
  if (n_keys > G_N_ELEMENTS(inline_keys)) {
    more_keys.resize(n_keys);
    keys = more_keys.data();
  }
  for (int i = 0; i < count; ++i)
    keys[i] = {event_get_key_at(event, i), i};
  std::stable_sort(keys, keys + n_keys, [](const KeyAt &a, const KeyAt &b) {
    if (a.key == nullptr || b.key == nullptr)
      return a.key == nullptr && b.key != nullptr;
    return std::strcmp(a.key, b.key) < 0;
  });

  Record record(identity);
  for (std::size_t n = 0; n < n_keys; ++n) {
    const char *key = keys[n].key;
    const int i = keys[n].index;
    record.string(key);
    record.string(event_get_name_space_at(event, i));
    int data_tag = event_has_tag_at(event, i, kTagData);
    int key_tag = event_has_tag_at(event, i, kTagKey);
    int source_tag = event_has_tag_at(event, i, kTagSource);
    record.raw(data_tag);
    record.raw(key_tag);
    record.raw(source_tag);
    if (value_is_identity(key_tag, source_tag, key, pattern))
      record.string(event_get_value_at(event, i));
    else
      record.byte('*');
  }
}

} // namespace wse
