#include "event/property_match.h"

#include "util/gobject_ptr.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool same_string(const char *a, const char *b)
{
  if (a == nullptr || b == nullptr)
    return a == b;
  return std::strcmp(a, b) == 0;
}

// The values of source and key items and of topic levels name the instance; all other values
// are its state.
bool value_is_identity(int key_tag, int source_tag, const char *key, const GRegex *pattern)
{
  return key_tag != 0 || source_tag != 0 || wse::is_topic_key(key, pattern);
}

// Lengths and tag values go in as their raw bytes: fixed-width, so the record stays
// unambiguous, and cheaper than formatting digits.
template <typename Number> void append_raw(std::string &out, Number value)
{
  out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void append_string(std::string &out, const char *s)
{
  if (s == nullptr) {
    out += '-';
    return;
  }
  std::size_t length = std::strlen(s);
  out += '+';
  append_raw(out, length);
  out.append(s, length);
}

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
  static GRegex *const pattern = [] {
    GError *error = nullptr;
    GRegex *regex =
        g_regex_new("^topic[0-9][0-9]?$", GRegexCompileFlags(0), GRegexMatchFlags(0), &error);
    GErrorPtr owned(error);
    return regex;
  }();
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

bool property_matches(Event *event, Event *stored, const GRegex *pattern)
{
  int count = event_get_key_count(event);
  if (count != event_get_key_count(stored))
    return false;
  for (int i = 0; i < count; ++i) {
    const char *key = event_get_key_at(event, i);
    int j = event_get_index(stored, key);
    if (j == -1)
      return false;
    if (!same_string(event_get_name_space_at(event, i), event_get_name_space_at(stored, j)))
      return false;
    int data_tag = event_has_tag_at(event, i, kTagData);
    int key_tag = event_has_tag_at(event, i, kTagKey);
    int source_tag = event_has_tag_at(event, i, kTagSource);
    if (data_tag != event_has_tag_at(stored, j, kTagData) ||
        key_tag != event_has_tag_at(stored, j, kTagKey) ||
        source_tag != event_has_tag_at(stored, j, kTagSource))
      return false;
    if (value_is_identity(key_tag, source_tag, key, pattern) &&
        !same_string(event_get_value_at(event, i), event_get_value_at(stored, j)))
      return false;
  }
  return true;
}

// With distinct keys on both sides, equal key counts and every key of one found in the other
// mean the same key set, and the per-item tests compare like with like in both directions. The
// rule then is an equality of per-key records, written out here sorted by key.
bool property_identity(Event *event, const GRegex *pattern, std::string &identity)
{
  int count = event_get_key_count(event);
  std::vector<KeyAt> keys;
  keys.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const char *key = event_get_key_at(event, i);
    if (key == nullptr)
      return false;
    keys.push_back({key, i});
  }
  std::sort(keys.begin(), keys.end(),
            [](const KeyAt &a, const KeyAt &b) { return std::strcmp(a.key, b.key) < 0; });
  for (std::size_t n = 1; n < keys.size(); ++n) {
    if (std::strcmp(keys[n - 1].key, keys[n].key) == 0)
      return false;
  }

  identity.clear();
  for (const auto &[key, i] : keys) {
    append_string(identity, key);
    append_string(identity, event_get_name_space_at(event, i));
    int data_tag = event_has_tag_at(event, i, kTagData);
    int key_tag = event_has_tag_at(event, i, kTagKey);
    int source_tag = event_has_tag_at(event, i, kTagSource);
    append_raw(identity, data_tag);
    append_raw(identity, key_tag);
    append_raw(identity, source_tag);
    if (value_is_identity(key_tag, source_tag, key, pattern))
      append_string(identity, event_get_value_at(event, i));
    else
      identity += '*';
  }
  return true;
}

} // namespace wse
