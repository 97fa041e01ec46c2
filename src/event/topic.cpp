#include "event/topic.h"

#include "util/gobject_ptr.h"
#include "util/topic_key.h"

#include <cstring>
#include <string>

namespace wse {

namespace {

// The topic being written: on the stack while it fits, which it does for ordinary topics.
class TopicText {
public:
  TopicText() = default;
  TopicText(const TopicText &) = delete;
  TopicText &operator=(const TopicText &) = delete;

  void append(const char *text, std::size_t length)
  {
    if (more_ == nullptr && length <= sizeof inline_ - used_) {
      std::memcpy(inline_ + used_, text, length);
      used_ += length;
      return;
    }
    if (more_ == nullptr)
      more_.reset(g_string_new_len(inline_, static_cast<gssize>(used_)));
    g_string_append_len(more_.get(), text, static_cast<gssize>(length));
  }
  void append(const char *text) { append(text, std::strlen(text)); }
  void append(char c) { append(&c, 1); }

  char *release()
  {
    if (more_ != nullptr)
      return g_string_free(more_.release(), FALSE);
    return g_strndup(inline_, used_);
  }

private:
  char inline_[128];
  std::size_t used_ = 0;
  GStringPtr more_;
};

} // namespace

char *build_topic(const TopicSource &source)
{
  TopicText topic;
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
      topic.append('/');
    if (name_space != nullptr && name_space[0] != '\0' &&
        (!have_remembered || remembered != name_space)) {
      topic.append(name_space);
      topic.append(':');
      remembered = name_space;
      have_remembered = true;
    }
    topic.append(value);
  }
  return topic.release();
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
