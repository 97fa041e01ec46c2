/* SPDX-License-Identifier: MIT */
// Topic strings of platform events and notifications.
#ifndef WSE_EVENT_TOPIC_H
#define WSE_EVENT_TOPIC_H

#include "wse.h"

namespace wse {

// Where a topic is read from: the value and the name space of a level key. Both getters return
// borrowed strings or NULL. Events and notifications are both read through this.
struct TopicSource {
  const char *(*get_value)(void *object, const char *key);
  const char *(*get_name_space)(void *object, const char *key);
  void *object;
};

// Highest topic level, topic99: the same range the property serializer treats as topic keys.
constexpr int kTopicLastLevel = 99;

// Returns: (transfer full): the topic in WS-Topics form, "" when topic0 has no value.
char *build_topic(const TopicSource &source);

} // namespace wse

#endif
