// SPDX-License-Identifier: MIT
// Topic strings of events and notifications.
#include "event/event_text.h"
#include "event/topic.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Takes over a string allocated by GLib and frees it after copying. Null fails the test but still
// returns an empty string, so the caller can go on.
std::string take(char *text)
{
  EXPECT_NE(text, nullptr);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return result;
}

// items is event text without the leading flags, and topic is the full string expected for it.
struct TopicCase {
  const char *name;
  const char *items;
  const char *topic;
};

void PrintTo(const TopicCase &c, std::ostream *os)
{
  *os << c.name;
}

class TopicString : public testing::TestWithParam<TopicCase> {};

TEST_P(TopicString, EventAndNotificationAgree)
{
  // "- " supplies an empty set of flags. One parsed text feeds both builders, so any difference
  // comes from the topic functions.
  wse_test::EventText parsed = wse_test::parse_event_text(std::string("- ") + GetParam().items);
  wse_test::EventPtr event = wse_test::make_event(parsed);
  wse_test::NotificationPtr notification = wse_test::make_notification(parsed);
  EXPECT_EQ(take(wse_event_get_topic(event.get())), GetParam().topic);
  EXPECT_EQ(take(wse_notification_get_topic(notification.get())), GetParam().topic);
}

// A prefix is written only when a level's name space differs from the last non-empty one. In
// level_without_name_space topic1 has none, tns1 stays remembered, and topic2 with tns1 gets no
// prefix: "tns1:X/Y/Z". The first level without a value ends the topic, even if later ones exist.
const TopicCase kTopics[] = {
    {"one_name_space", "topic0=Device@tns1 topic1=Trigger@tns1 topic2=Relay@tns1",
     "tns1:Device/Trigger/Relay"},
    {"change_of_name_space", "topic0=Device@tns1 topic1=IO@tnsvimo topic2=Port@tnsvimo",
     "tns1:Device/tnsvimo:IO/Port"},
    {"back_to_a_name_space", "topic0=X@tns1 topic1=Y@tnsvimo topic2=Z@tns1",
     "tns1:X/tnsvimo:Y/tns1:Z"},
    {"level_without_name_space", "topic0=X@tns1 topic1=Y topic2=Z@tns1", "tns1:X/Y/Z"},
    {"empty_name_space_keeps_the_remembered", "topic0=X@tns1 topic1=Y@ topic2=Z@tns1",
     "tns1:X/Y/Z"},
    {"first_level_without_name_space", "topic0=X topic1=Y@tns1", "X/tns1:Y"},
    {"gap_ends_the_topic", "topic0=X@tns1 topic2=Z@tns1", "tns1:X"},
    {"no_topic0", "topic1=X@tns1 other=1", ""},
    {"no_items", "", ""},
    {"single_level", "topic0=X", "X"},
    {"empty_level_value", "topic0= topic1=Y@tns1", "/tns1:Y"},
    {"name_spaces_differ_in_case", "topic0=A@tns1 topic1=B@TNS1 topic2=C@TNS1", "tns1:A/TNS1:B/C"},
    {"null_value_ends_even_with_name_space", "topic0=A@tns1 topic1@tnsvimo topic2=C", "tns1:A"},
    {"leading_zero_key_is_no_level", "topic0=A@tns1 topic01=B@tns1", "tns1:A"},
    {"first_item_of_a_repeated_key", "topic0=A@tns1 topic0=B@tnsvimo", "tns1:A"},
    {"other_items_ignored", "source=1#s topic0=A@tns1 state=on#d topic1=B", "tns1:A/B"},
};

INSTANTIATE_TEST_SUITE_P(Table, TopicString, testing::ValuesIn(kTopics),
                         [](const testing::TestParamInfo<TopicCase> &info) {
                           return std::string(info.param.name);
                         });

// A source that has levels 0 to last and logs every question asked of it.
struct RecordingSource {
  // Number of the highest level, inclusive: 1 means topic0 and topic1.
  int last;
  std::vector<std::string> asked;
  std::map<std::string, std::string> levels;

  explicit RecordingSource(int last_level) : last(last_level)
  {
    for (int n = 0; n <= last; ++n)
      levels["topic" + std::to_string(n)] = "L" + std::to_string(n);
  }
  // A static function, because the walk takes plain function pointers and hands the object back as
  // an untyped pointer.
  static const char *value(void *object, const char *key)
  {
    auto *self = static_cast<RecordingSource *>(object);
    self->asked.push_back(std::string("value ") + key);
    auto found = self->levels.find(key);
    // Null marks a missing level. The pointer stays good because levels does not change after
    // construction.
    return found != self->levels.end() ? found->second.c_str() : nullptr;
  }
  // Answers for any key, even for a level that has no value, so the end of the topic can come only
  // from value().
  static const char *name_space(void *object, const char *key)
  {
    auto *self = static_cast<RecordingSource *>(object);
    self->asked.push_back(std::string("name_space ") + key);
    return "tns1";
  }
  std::string topic() { return take(wse::build_topic({value, name_space, this})); }
};

TEST(TopicWalk, AsksValueThenNameSpaceUpToTheMissingLevel)
{
  RecordingSource source(1);
  EXPECT_EQ(source.topic(), "tns1:L0/L1");
  // The name space of topic2 is asked for although its value is already null. Leaving out that
  // last question would change what a source sees.
  const std::vector<std::string> expected = {"value topic0", "name_space topic0",
                                             "value topic1", "name_space topic1",
                                             "value topic2", "name_space topic2"};
  EXPECT_EQ(source.asked, expected);
}

TEST(TopicWalk, StopsAfterTopic99)
{
  RecordingSource source(150);
  std::string expected = "tns1:L0";
  for (int n = 1; n <= 99; ++n)
    expected += "/L" + std::to_string(n);
  EXPECT_EQ(source.topic(), expected);
  // 100 levels with two questions each. Fatal, because the loop below indexes up to 2 * 99 + 1 =
  // 199.
  ASSERT_EQ(source.asked.size(), 200u);
  for (int n = 0; n <= 99; ++n) {
    EXPECT_EQ(source.asked[2 * n], "value topic" + std::to_string(n));
    EXPECT_EQ(source.asked[2 * n + 1], "name_space topic" + std::to_string(n));
  }
}

TEST(TopicWalk, EventWithHundredAndOneLevels)
{
  wse_test::EventPtr event(event_new());
  for (int n = 0; n <= 100; ++n)
    event_add_item(event.get(), ("topic" + std::to_string(n)).c_str(), "L", nullptr);
  std::string topic = take(wse_event_get_topic(event.get()));
  // Of the 101 levels topic0 to topic99 are used: 100 letters and 99 slashes make 199 characters.
  // There are no prefixes, as no level has a name space.
  EXPECT_EQ(topic.size(), 100u * 2 - 1) << topic;
}

} // namespace
