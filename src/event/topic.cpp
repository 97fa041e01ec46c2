// SPDX-License-Identifier: MIT
#include "event/topic.h"

#include "util/gobject_ptr.h"
#include "util/topic_key.h"

#include <string>

namespace wse {

// Joins the values of topic0, topic1 and so on into one slash-separated string, and writes a name
// space prefix where it differs from the last one written. The walk over the levels ends at the
// first one without a value. The event and notification entry points share that walk and differ
// just in the pair of getters they pass in.
char *build_topic(const TopicSource &source)
{
  GStringPtr topic(g_string_sized_new(64));
  // Only a change of name space is written, so the last one written is remembered: a copy of
  // its own, kept inline for prefixes of ordinary length.
  std::string remembered;
  bool have_remembered = false;
  TopicKey key;
  for (int level = 0; level <= kTopicLastLevel; ++level) {
    format_topic_key(key, level);
    const char *value = source.get_value(source.object, key);
    const char *name_space = source.get_name_space(source.object, key);
    if (value == nullptr)
      break;
    if (level > 0)
      g_string_append_c(topic.get(), '/');
    // A level with a null or empty name space gets no prefix and leaves the remembered one in
    // place: (tns1, A), (none, B), (tns1, C) gives "tns1:A/B/C".
    if (name_space != nullptr && name_space[0] != '\0' &&
        (!have_remembered || remembered != name_space)) {
      g_string_append(topic.get(), name_space);
      g_string_append_c(topic.get(), ':');
      remembered = name_space;
      have_remembered = true;
    }
    g_string_append(topic.get(), value);
  }
  // With FALSE the GString itself is freed and its character buffer is returned, for the caller to
  // release with g_free.
  return g_string_free(topic.release(), FALSE);
}

} // namespace wse

namespace {

const char *event_value(void *object, const char *key)
{
  return event_get_value(static_cast<Event *>(object), key);
}

const char *event_name_space(void *object, const char *key)
{
  return event_get_name_space(static_cast<Event *>(object), key);
}

const char *notification_value(void *object, const char *key)
{
  return notification_get_value(static_cast<Notification *>(object), key);
}

const char *notification_name_space(void *object, const char *key)
{
  return notification_get_name_space(static_cast<Notification *>(object), key);
}

} // namespace

char *wse_event_get_topic(Event *event) noexcept
{
  g_return_val_if_fail(event != nullptr, nullptr);
  return wse::build_topic({event_value, event_name_space, event});
}

char *wse_notification_get_topic(Notification *notification) noexcept
{
  g_return_val_if_fail(notification != nullptr, nullptr);
  return wse::build_topic({notification_value, notification_name_space, notification});
}
