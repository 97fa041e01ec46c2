// SPDX-License-Identifier: MIT
// The indexed serializer against the literal walk on long random sequences, and the identity
// key against the match rule it stands for.
#include "event/event_serializer.h"
#include "event/event_text.h"
#include "event/literal_serializer.h"
#include "event/property_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

using wse_test::EventPtr;

namespace {

// Events drawn from a small space, so that identities repeat often: a few topics, sources and
// keys, data that changes, odd keys near the topic pattern, the odd wrong tag, repeated keys and
// shuffled items.
class EventSource {
public:
  // A fixed seed makes a failure repeatable. The standard fixes neither the algorithms of the
  // distributions nor the order in which arguments are evaluated, so another toolchain may draw
  // other events from the same seed.
  explicit EventSource(unsigned int seed) : rng_(seed) {}

  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
  // The reference points into the array passed in. Callers pass temporaries, so the element has to
  // be used before the full expression ends.
  template <typename T, std::size_t N> const T &pick(const std::array<T, N> &from)
  {
    // Both bounds are inclusive, hence N - 1.
    return from[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng_)];
  }
  std::mt19937 &rng() { return rng_; }

  // With distinct_keys set no key occurs twice in the result. Otherwise about one text in ten gets
  // a second item with a key it already has.
  wse_test::EventText random_text(bool distinct_keys)
  {
    // nullptr leaves the name space unset and "" sets an empty one, which makes two different
    // instances. "tns1" stands twice so that it is drawn more often.
    static const std::array<const char *, 5> name_spaces = {"tns1", "tns1", "tnsvimo", nullptr, ""};
    static const std::array<const char *, 5> odd_keys = {"topic100", "topic", "topic01", "topic7\n",
                                                         "Topic1"};
    wse_test::EventText s;
    s.property = chance(0.92);
    s.internal = chance(0.04);
    s.deletes = chance(0.12);
    // A quarter of the texts share the ids 1000 to 1003. Several stored copies can then carry one
    // id, and both serializers must remove the same one of them.
    if (chance(0.25))
      s.global_id = 1000 + std::uniform_int_distribution<unsigned int>(0, 3)(rng_);
    // A null value or name space leaves the field unset, which is not the same as an empty string.
    auto add = [&s](const char *key, const char *value, const char *name_space, const char *tags) {
      wse_test::TextItem item;
      item.key = key;
      if (value != nullptr)
        item.value = value;
      if (name_space != nullptr)
        item.name_space = name_space;
      item.tags = tags;
      s.items.push_back(item);
    };
    if (chance(0.9))
      add("topic0", pick(std::array<const char *, 2>{"A", "B"}), pick(name_spaces), "");
    if (chance(0.5))
      add("topic1", pick(std::array<const char *, 2>{"X", "Y"}), pick(name_spaces), "");
    if (chance(0.1))
      add(pick(odd_keys), pick(std::array<const char *, 2>{"o1", "o2"}), nullptr, "");
    // One src item in twenty lacks its tag, and its value then counts as state instead of naming
    // the instance.
    if (chance(0.7))
      add("src", pick(std::array<const char *, 2>{"s1", "s2"}), nullptr, chance(0.05) ? "" : "s");
    if (chance(0.5))
      add("key", pick(std::array<const char *, 3>{"k1", "k2", "k3"}), nullptr,
          chance(0.05) ? "kd" : "k");
    if (chance(0.8))
      add("state", pick(std::array<const char *, 3>{"on", "off", nullptr}), nullptr,
          chance(0.05) ? "" : "d");
    if (chance(0.3))
      add("note", pick(std::array<const char *, 2>{"n1", "n2"}), nullptr, "");
    if (!distinct_keys && !s.items.empty() && chance(0.1)) {
      wse_test::TextItem copy =
          s.items[std::uniform_int_distribution<std::size_t>(0, s.items.size() - 1)(rng_)];
      // Half of the repeats are exact twins and half differ in value, so that both [x x] and [x y]
      // turn up under one key.
      if (chance(0.5))
        copy.value = "other";
      s.items.push_back(copy);
    }
    // The order of different keys is no part of the identity, but among items of one key it
    // decides which item is compared with which.
    if (chance(0.25))
      std::shuffle(s.items.begin(), s.items.end(), rng_);
    return s;
  }

  // Event text one small step away from s, which may or may not change the instance.
  wse_test::EventText near(wse_test::EventText s)
  {
    // The list must not be empty, since size() - 1 would wrap around; each case that calls this
    // checks first. The reference lasts only until items are added or erased.
    auto any_item = [this, &s]() -> wse_test::TextItem & {
      return s.items[std::uniform_int_distribution<std::size_t>(0, s.items.size() - 1)(rng_)];
    };
    // Each case has one chance in seven. Case 0 hands the text back unchanged, which guarantees a
    // steady share of matching pairs.
    switch (std::uniform_int_distribution<int>(0, 6)(rng_)) {
    case 0:
      break;
    case 1:
      if (!s.items.empty())
        any_item().value = chance(0.2) ? std::nullopt : std::optional<std::string>("changed");
      break;
    case 2:
      if (!s.items.empty())
        any_item().name_space = chance(0.5) ? std::nullopt : std::optional<std::string>("");
      break;
    case 3:
      if (!s.items.empty())
        any_item().tags = pick(std::array<const char *, 5>{"", "d", "k", "s", "ds"});
      break;
    case 4:
      std::shuffle(s.items.begin(), s.items.end(), rng_);
      break;
    case 5:
      // The offset is drawn as a signed type because that is what iterator arithmetic takes.
      if (!s.items.empty())
        s.items.erase(s.items.begin() +
                      std::uniform_int_distribution<std::ptrdiff_t>(
                          0, static_cast<std::ptrdiff_t>(s.items.size()) - 1)(rng_));
      break;
    case 6:
      // One more item makes another instance, whatever the item holds.
      s.items.push_back({"extra", std::string("e"), std::nullopt, ""});
      break;
    }
    return s;
  }

private:
  std::mt19937 rng_;
};

// An ASSERT in here leaves only this helper, so a caller that loops has to look at HasFatalFailure
// itself.
void expect_same_lists(GList *a, GList *b)
{
  // Equal lengths are settled first, because the loop below tests only a for the end and follows b
  // blindly.
  ASSERT_EQ(g_list_length(a), g_list_length(b));
  for (int n = 0; a != nullptr; a = a->next, b = b->next, ++n) {
    Event *x = static_cast<Event *>(a->data);
    Event *y = static_cast<Event *>(b->data);
    ASSERT_EQ(event_get_global_id(x), event_get_global_id(y)) << "position " << n;
    ASSERT_TRUE(inspectable_is_equal(event_get_inspectable(x), event_get_inspectable(y)))
        << "position " << n;
  }
}

TEST(SerializerEquivalence, RandomSequencesAgreeWithTheLiteralWalk)
{
  const int before = event_live_count();
  // Indexed by the result of handling an event, which runs from 0 to 4.
  std::array<int, 5> seen{};
  int resets = 0, removals = 0;
  for (unsigned int seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    EventSource source(seed);
    WseEventSerializer *wse = wse_event_serializer_new();
    wse_test::LiteralSerializer literal;
    std::vector<unsigned int> handled_ids;
    // A mismatch found by expect_same_lists does not end the test body, so the loop condition
    // stops the steps after the first one.
    for (int step = 0; step < 3000 && !testing::Test::HasFatalFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // One draw shares out the steps: 1 % resets, 8 % removals, the rest handled events. While no
      // id is known, the share of the removals also goes to handling.
      double r = std::uniform_real_distribution<double>(0, 1)(source.rng());
      if (r < 0.01) {
        ++resets;
        wse_event_serializer_reset_properties(wse);
        literal.reset();
      } else if (r < 0.09 && !handled_ids.empty()) {
        ++removals;
        EventPtr event(event_new());
        // One removal in five keeps the id event_new() gave it. The others take an id handled
        // earlier, whose copy may be long gone or may never have been stored.
        if (source.chance(0.8))
          event_set_global_id(event.get(), handled_ids[std::uniform_int_distribution<std::size_t>(
                                               0, handled_ids.size() - 1)(source.rng())]);
        wse_event_serializer_remove_from_list(wse, event.get());
        literal.remove_from_list(event.get());
      } else {
        EventPtr event = wse_test::make_event(source.random_text(false));
        // Noted whatever the result will be, so ignored events supply ids for removal too.
        handled_ids.push_back(event_get_global_id(event.get()));
        // Both serializers get the very same event, so their stored copies can be compared by id
        // as well as by content.
        int expected = literal.handle_property(event.get());
        ASSERT_EQ(wse_event_serializer_handle_property(wse, event.get()), expected);
        ++seen[static_cast<std::size_t>(expected)];
      }
      expect_same_lists(wse::event_serializer_peek_properties(wse), literal.properties);
    }
    wse_event_serializer_free(wse);
  }
  // Each literal serializer went out of scope with its seed, so neither side may hold a copy any
  // more.
  EXPECT_EQ(event_live_count(), before) << "stored copies leaked";
  // The sequences must reach every outcome, or they prove little.
  for (std::size_t result = 0; result < seen.size(); ++result)
    EXPECT_GT(seen[result], 50) << "result " << result;
  // About 120 resets and 960 removals are expected in 4 * 3000 steps, so these floors leave ample
  // room for chance.
  EXPECT_GT(resets, 10);
  EXPECT_GT(removals, 100);
}

TEST(SerializerEquivalence, IdentityDecidesTheMatchRule)
{
  const GRegex *pattern = wse::topic_key_pattern();
  ASSERT_NE(pattern, nullptr);
  EventSource source(99);
  int matched = 0;
  for (int n = 0; n < 20000; ++n) {
    // A third of the pairs may repeat keys.
    wse_test::EventText base = source.random_text(n % 3 != 0);
    EventPtr a = wse_test::make_event(base);
    // One pair in five is drawn independently. The rest differ by one small step, which is where a
    // key that is too coarse or too fine would show.
    EventPtr b = wse_test::make_event(source.chance(0.2) ? source.random_text(n % 3 != 0)
                                                         : source.near(base));
    // New strings for each pair, so nothing of an earlier identity can be left in them.
    std::string ia, ib;
    wse::property_identity(a.get(), pattern, ia);
    wse::property_identity(b.get(), pattern, ib);
    bool rule = wse_test::LiteralSerializer::matches(a.get(), b.get());
    // Equality of keys is symmetric, so a key can stand for the rule only if the rule is symmetric
    // too.
    ASSERT_EQ(wse_test::LiteralSerializer::matches(b.get(), a.get()), rule) << n;
    ASSERT_EQ(ia == ib, rule) << n;
    matched += rule;
  }
  // The unchanged texts from near() alone give about 20000 * 0.8 / 7, or 2285 pairs.
  EXPECT_GT(matched, 2000) << "too few matching pairs to show anything";
}

// However an event repeats its keys, handing it again is nothing new, and the serializer keeps
// one copy of it.
TEST(SerializerEquivalence, RepeatedEventsStoreOneCopy)
{
  const int before = event_live_count();
  WseEventSerializer *serializer = wse_event_serializer_new();
  EventSource source(7);
  for (int n = 0; n < 2000; ++n) {
    EventPtr event = wse_test::make_event(source.random_text(false));
    // These events are never stored when the list is empty, so there would be no copy to repeat.
    // By the odds in random_text() some 1550 of the 2000 events remain.
    if (!event_is_property(event.get()) || event_is_internal(event.get()) ||
        event_has_tag(event.get(), "onvif-delete"))
      continue;
    // Emptying the list makes the first handling of each event a new instance, whatever came
    // before.
    wse_event_serializer_reset_properties(serializer);
    ASSERT_EQ(wse_event_serializer_handle_property(serializer, event.get()),
              WSE_PROPERTY_INITIALIZED);
    for (int repeat = 0; repeat < 3; ++repeat)
      ASSERT_EQ(wse_event_serializer_handle_property(serializer, event.get()), WSE_PROPERTY_IGNORE)
          << n;
    ASSERT_EQ(g_list_length(wse::event_serializer_peek_properties(serializer)), 1u);
  }
  wse_event_serializer_free(serializer);
  EXPECT_EQ(event_live_count(), before);
}

// The shortcut for topic keys must say what the pattern says, including where "$" lets a final
// line break through.
TEST(TopicKey, AgreesWithThePattern)
{
  const GRegex *pattern = wse::topic_key_pattern();
  ASSERT_NE(pattern, nullptr);
  const std::vector<std::string> prefixes = {"", "topic", "Topic", "xtopic", "topi", "topic "};
  const std::vector<std::string> pieces = {
      "0", "5", "9", "a", "\n", "\r", " ", "\x0b", "\xc2\x85", "\xe2\x80\xa8", "/", "\xff", "\r\n"};
  // Every string of up to three pieces.
  std::vector<std::string> suffixes = {""}, last = {""};
  // last holds the strings of length - 1 pieces, and each round appends every piece to each of
  // them. With 13 pieces that makes 1 + 13 + 169 + 2197 = 2380 suffixes, a few of them equal
  // because "\r\n" is also a piece of its own.
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> next;
    for (const std::string &s : last)
      for (const std::string &piece : pieces)
        next.push_back(s + piece);
    suffixes.insert(suffixes.end(), next.begin(), next.end());
    last = std::move(next);
  }
  int topic_keys = 0;
  for (const std::string &prefix : prefixes) {
    for (const std::string &suffix : suffixes) {
      const std::string key = prefix + suffix;
      // The pattern itself is the reference here. No piece contains a NUL, so c_str() passes the
      // whole key.
      bool expected = g_regex_match(pattern, key.c_str(), GRegexMatchFlags(0), nullptr);
      ASSERT_EQ(wse::is_topic_key(key.c_str(), pattern), expected) << testing::PrintToString(key);
      topic_keys += expected;
    }
  }
  // The digits 0, 5 and 9 give 3 keys of one digit and 9 of two, 12 in all. Anything above that
  // must come from keys with a line break at the end.
  EXPECT_GT(topic_keys, 12) << "more than the plain topic keys of these digits";
  EXPECT_TRUE(wse::is_topic_key("topic01", pattern));
  EXPECT_TRUE(wse::is_topic_key("topic7\n", pattern));
  EXPECT_FALSE(wse::is_topic_key("topic100", pattern));
}

} // namespace
