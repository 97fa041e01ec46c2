/* SPDX-License-Identifier: MIT */
// The key of topic level k, "topic<k>", formed without a printf: the parsers form one per level
// and the serializers one per level of every notification.
#ifndef WSE_UTIL_TOPIC_KEY_H
#define WSE_UTIL_TOPIC_KEY_H

#include <charconv>
#include <cstring>

namespace wse {

// Room for "topic" and any int.
using TopicKey = char[16];

// Writes "topic<level>" into key and returns its length.
inline std::size_t format_topic_key(TopicKey &key, int level)
{
  std::memcpy(key, "topic", 5);
  char *end = std::to_chars(key + 5, key + sizeof key - 1, level).ptr;
  *end = '\0';
  return static_cast<std::size_t>(end - key);
}

} // namespace wse

#endif
