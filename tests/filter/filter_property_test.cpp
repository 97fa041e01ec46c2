// SPDX-License-Identifier: MIT
// Property: for random filters and random events, the subscription selects exactly the events
// for which the filter's conjunction holds, and so does the subscription read back from the
// filter's URL parameters.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "platform_cgi.h"
#include "support/node_count.h"
#include "topic/topic_filter.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using wse::and_op_new;
using wse::Expression;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

using wse_test::EventPtr;
using wse_test::Subscription;

// Tests filter conversion with 2000 random filters in each of two tests. The first evaluates the
// filter's compiled trees directly on random events and compares the result with the platform's
// matcher, both for the subscription made from the filter and for the one read back from its URL
// text. The second splits the recorded calls of a subscription and checks their order and
// arguments. Both draw from a generator with a fixed seed, so a failing filter comes up again
// under the same index.
bool same(const char *a, const char *b)
{
  // Two nulls are equal and null never equals a text, so strcmp() runs only when both pointers are
  // set.
  return a == nullptr ? b == nullptr : b != nullptr && std::strcmp(a, b) == 0;
}

// The meaning of one test on a platform event, as the subscription puts it to the platform.
bool test_holds(const char *key, const char *value, const char *word, Event *event)
{
  if (key == nullptr && value == nullptr)
    return true;
  if (key == nullptr) {
    for (int i = 0; i < event_get_key_count(event); ++i)
      if (same(event_get_value_at(event, i), value))
        return true;
    return false;
  }
  int index = event_get_index(event, key);
  // Without a value the test asks only whether the key is present. With a value, an absent key
  // makes it false, and the lookups by index below are not reached.
  if (value == nullptr || index < 0)
    return index >= 0;
  // The tree holds the words onvif and vimo, while events carry the prefixes tns1 and tnsvimo.
  // Another word, or none, leaves the name space unchecked; with onvif, an item that has the right
  // value but no name space does not match.
  const char *prefix = same(word, "onvif") ? "tns1" : same(word, "vimo") ? "tnsvimo" : nullptr;
  return same(event_get_value_at(event, index), value) &&
         (prefix == nullptr || same(event_get_name_space_at(event, index), prefix));
}

bool holds(Expression *node, Event *event)
{
  if (IS_EQUAL_OP(node))
    return test_holds(equal_op_get_key(node), equal_op_get_value(node),
                      equal_op_get_name_space(node), event);
  if (IS_NOT_EQUAL_OP(node)) {
    const char *key = not_equal_op_get_key(node);
    const char *value = not_equal_op_get_value(node);
    // A test with neither key nor value holds here as well. Negating test_holds() alone would turn
    // it into one that selects nothing.
    return (key == nullptr && value == nullptr) ||
           !test_holds(key, value, not_equal_op_get_name_space(node), event);
  }
  if (IS_TRUE_CONST(node))
    return true;
  if (IS_FALSE_CONST(node))
    return false;
  if (IS_NOT_OP(node))
    return !holds(not_op_get_child(node), event);
  // A node that reaches this point and is not an "and" is read as an "or". One loop serves both:
  // it stops at the first child that settles the result, which is a false one for "and" and a true
  // one for "or". Without children, "and" is true and "or" is false.
  const bool is_and = IS_AND_OP(node);
  for (GSList *l = is_and ? and_op_get_children(node) : or_op_get_children(node); l != nullptr;
       l = l->next)
    if (holds(static_cast<Expression *>(l->data), event) != is_and)
      return !is_and;
  return is_and;
}

class Generator {
public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Gives 0 to n - 1, and n must be positive. Each draw advances the shared generator state, so an
  // added or removed draw changes the filters and events that follow.
  int below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int percent) { return below(100) < percent; }

  std::string topic_path(const std::string &onvif, const std::string &vimo, bool descendants)
  {
    std::string path;
    for (int level = 0, levels = 1 + below(3); level < levels; ++level) {
      if (level > 0)
        path += '/';
      // The first level always has a prefix, lower ones in about 30 of 100 cases. An empty vimo
      // falls back to onvif, so no level starts with a bare colon. A result may be ev:A/vnd:B.
      if (level == 0 || chance(30))
        path += (chance(60) || vimo.empty() ? onvif : vimo) + ":";
      path += chance(50) ? "A" : "B";
    }
    return descendants ? path + "//." : path;
  }

  std::string predicate(int depth)
  {
    // At depth 0 only the two attribute tests are left, which ends the recursion. Starting from
    // depth 2, a predicate joins at most four of them.
    switch (depth > 0 ? below(5) : below(2)) {
    case 0:
      return std::string("@Name=\"") + (chance(50) ? "x" : "y") + "\"";
    case 1:
      return std::string("@Value=\"") + (chance(50) ? "1" : "2") + "\"";
    case 2:
      return predicate(depth - 1) + " and " + predicate(depth - 1);
    case 3:
      return predicate(depth - 1) + " or " + predicate(depth - 1);
    default:
      return "not(" + predicate(depth - 1) + ")";
    }
  }

  std::string content(int depth)
  {
    switch (depth > 0 ? below(6) : 0) {
    case 0:
    case 1:
      // The rare ElementItem tests help to produce filters that fail with WSE_ERROR_NO_MATCH, an
      // outcome the first test needs to see more than 10 times.
      return std::string("boolean(//") + (chance(95) ? "SimpleItem" : "ElementItem") + "[" +
             predicate(2) + "])";
    case 2:
      return content(depth - 1) + " and " + content(depth - 1);
    case 3:
      return content(depth - 1) + " or " + content(depth - 1);
    case 4:
      return "not(" + content(depth - 1) + ")";
    default:
      return "(" + content(depth - 1) + ")";
    }
  }

  // Fills a filter; returns a description for failure messages.
  std::string filter(WseFilter *filter)
  {
    std::string onvif = chance(50) ? "ev" : "tns";
    std::string vimo = chance(80) ? "vnd" : "";
    std::string description = "prefixes " + onvif + " " + vimo + ";";
    for (int n = below(3); n > 0; --n) {
      const bool set = chance(70);
      // Only the set dialect gets "//." and further alternatives joined by "|"; a concrete
      // expression stays a single path. A set may read ev:A/B|vnd:B//. with up to three
      // alternatives.
      std::string text = topic_path(onvif, vimo, set && chance(30));
      for (int more = set ? below(3) : 0; more > 0; --more)
        text += "|" + topic_path(onvif, vimo, chance(30));
      wse_filter_add_topic_expression(filter, onvif.c_str(), vimo.empty() ? nullptr : vimo.c_str(),
                                      set ? WSE_DIALECT_CONCRETE_SET : WSE_DIALECT_CONCRETE,
                                      text.c_str());
      description += (set ? " set " : " concrete ") + text + ";";
    }
    for (int n = below(3); n > 0; --n) {
      std::string text = content(2);
      description += " content " + text + ";";
      if (chance(50)) {
        wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
      } else {
        char *encoded = CGI_encode(text.c_str());
        wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER_URLENCODED, encoded);
        // The entry keeps its own copy of the text, so the encoded string can be freed at once.
        g_free(encoded);
      }
    }
    // Now and then entries at the depth bound, which the URL form joins into a deeper text:
    // an item test under an odd or even number of not( ), as many levels as the bound allows.
    for (int n = chance(10) ? 1 + below(3) : 0; n > 0; --n) {
      std::string text = std::string("boolean(//SimpleItem[") +
                         (chance(50) ? "@Name=\"x\"" : "@Value=\"1\"") + "])";
      // The count is WSE_MAX_FILTER_DEPTH minus 1 or minus 2. One of the two is odd and negates
      // the item test, the other is even and leaves its meaning unchanged.
      const int nots = WSE_MAX_FILTER_DEPTH - 1 - below(2);
      for (int i = 0; i < nots; ++i)
        text = "not(" + text + ")";
      wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
      description += " content " + std::to_string(nots) + " not( around an item test;";
    }
    return description;
  }

  EventPtr event()
  {
    EventPtr event(event_new());
    for (int level = 0, levels = below(4); level < levels; ++level) {
      char key[16];
      g_snprintf(key, sizeof key, "topic%d", level);
      const char *ns = chance(10) ? nullptr : chance(60) ? "tns1" : "tnsvimo";
      event_add_item(event.get(), key, chance(50) ? "A" : "B", ns);
    }
    // Predicates name only x and y. The item z can still satisfy or break a test on the value
    // alone, which looks at every key of the event.
    for (const char *key : {"x", "y", "z"})
      if (chance(50))
        event_add_item(event.get(), key, chance(50) ? "1" : "2", nullptr);
    return event;
  }

private:
  std::mt19937 rng_;
};

// The conjunction of the compiled entries, in the filter's order.
Expression *conjunction_of(WseFilter *filter)
{
  // A filter without entries leaves this "and" empty, and holds() then accepts every event, as a
  // filter that sets no condition should.
  Expression *conjunction = and_op_new(nullptr);
  for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
    and_op_add(conjunction, static_cast<WseTopicFilter *>(l->data)->compiled);
  for (GSList *l = filter->content_filters; l != nullptr; l = l->next)
    and_op_add(conjunction, static_cast<WseContentFilter *>(l->data)->compiled);
  return conjunction;
}

// Returns null with error set when either direction fails; otherwise the caller owns the
// subscription.
SubscribeExpression *read_back(WseFilter *filter, GError **error)
{
  char *text = nullptr;
  if (!wse_filter_to_url_params(filter, &text, error))
    return nullptr;
  std::string params = text;
  g_free(text);
  std::string topic, content;
  bool has_topic = false, has_content = false;
  for (std::size_t start = 0; start <= params.size();) {
    std::size_t end = params.find('&', start);
    // For eventtopic=onvif:A&eventcontent=... the first "&" is at 18, so the first part is 18
    // characters long and the next starts at 19. The last part has no "&" and runs to the end.
    std::string part = params.substr(start, end == std::string::npos ? end : end - start);
    if (part.rfind("eventtopic=", 0) == 0) {
      topic = part.substr(11);
      has_topic = true;
    } else if (part.rfind("eventcontent=", 0) == 0) {
      content = part.substr(13);
      has_content = true;
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  SubscribeExpression *made = nullptr;
  // A missing parameter is passed as null, not as an empty text. The content value goes on still
  // percent-encoded, since nothing here decodes it.
  if (!wse_url_params_to_subscription(has_topic ? topic.c_str() : nullptr,
                                      has_content ? content.c_str() : nullptr, &made, error))
    return nullptr;
  return made;
}

class FilterProperty : public wse_test::NodeLeakCheck {};

TEST_F(FilterProperty, SubscriptionSelectsWhatTheFilterSelects)
{
  const int live_events = event_live_count();
  Generator generate(4242);
  int converted = 0, no_match = 0;
  for (int i = 0; i < 2000; ++i) {
    g_autoptr(WseFilter) filter = wse_filter_new();
    std::string description = generate.filter(filter);
    SCOPED_TRACE("filter " + std::to_string(i) + ":" + description);

    std::vector<EventPtr> events;
    for (int e = 0; e < 24; ++e)
      events.push_back(generate.event());

    SubscribeExpression *made = nullptr;
    GError *error = nullptr;
    bool ok = wse_filter_to_subscription(filter, &made, &error);
    // Takes ownership before the early exits below. After a failed conversion made is still null,
    // and the handle then frees nothing.
    Subscription subscription(made);
    if (!ok && error->code != WSE_ERROR_NO_MATCH) {
      // The generator writes only valid texts, except vendor prefixes the client did not
      // declare.
      EXPECT_EQ(error->code, WSE_ERROR_TOPIC_PARSE) << error->message;
      g_error_free(error);
      continue;
    }
    // Has to follow the conversion, because a newly added entry has no compiled tree yet. These
    // trees are the reference for both subscriptions, so the comparison covers what happens after
    // parsing, not the parsing itself.
    auto conjunction = wse::Ref<Expression>::take(conjunction_of(filter));
    GError *round_trip_error = nullptr;
    Subscription round_trip(read_back(filter, &round_trip_error));
    if (!ok) {
      ++no_match;
      g_error_free(error);
      // No sampled event may satisfy a filter that was refused as matching nothing. With 24 events
      // this can refute the refusal but not prove it.
      for (auto &event : events)
        ASSERT_FALSE(holds(conjunction.get(), event.get())) << "code 4 for a satisfiable filter";
      ASSERT_NE(round_trip_error, nullptr);
      EXPECT_EQ(round_trip_error->code, WSE_ERROR_NO_MATCH);
      g_error_free(round_trip_error);
      continue;
    }
    ++converted;
    ASSERT_TRUE(round_trip) << round_trip_error->message;
    for (auto &event : events) {
      bool expected = holds(conjunction.get(), event.get());
      ASSERT_EQ(subscribe_expression_matches(made, event.get()) != 0, expected)
          << wse_test::calls(made);
      ASSERT_EQ(subscribe_expression_matches(round_trip.get(), event.get()) != 0, expected)
          << wse_test::calls(round_trip.get());
    }
  }
  // The generator must exercise both outcomes, or the property says little.
  EXPECT_GT(converted, 1000);
  EXPECT_GT(no_match, 10);
  // The events of each round are gone with their vector by now, so the count must be back at its
  // starting value.
  EXPECT_EQ(event_live_count(), live_events);
}

// The calls keep the rules the platform library is promised: a name space right after a
// key/value condition of the same key, with one of the two prefixes; "or" only between two
// alternatives that hold conditions; topic levels with names.
TEST_F(FilterProperty, CallsKeepThePlatformRules)
{
  Generator generate(2424);
  int checked = 0, ors = 0, name_spaces = 0;
  for (int i = 0; i < 2000; ++i) {
    g_autoptr(WseFilter) filter = wse_filter_new();
    std::string description = generate.filter(filter);
    SCOPED_TRACE("filter " + std::to_string(i) + ":" + description);
    const std::string text = wse_test::convert(filter);
    if (text.rfind("error", 0) == 0)
      continue;
    ++checked;
    std::vector<std::string> calls;
    // An empty text means a subscription without calls; the loop is skipped so that no empty call
    // enters the list.
    for (std::size_t start = 0; !text.empty();) {
      std::size_t end = text.find("; ", start);
      calls.push_back(text.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos)
        break;
      start = end + 2;
    }
    for (std::size_t c = 0; c < calls.size(); ++c) {
      const std::string &call = calls[c];
      if (call == "or") {
        ++ors;
        EXPECT_TRUE(c > 0 && c + 1 < calls.size() && calls[c - 1] != "or") << text;
        continue;
      }
      EXPECT_FALSE(call.find("(topic") != std::string::npos &&
                   call.find(", )") != std::string::npos)
          << "a topic level without a name: " << text;
      const std::string name_space = "set_name_space(";
      if (call.rfind(name_space, 0) != 0)
        continue;
      ++name_spaces;
      // In set_name_space(topic0, tns1) the comma is at 21 and the length is 28. The key is the 6
      // characters from 15, and the prefix the 28 - 21 - 3 = 4 characters from 23, without the
      // closing bracket.
      const std::size_t comma = call.find(", ");
      const std::string key = call.substr(name_space.size(), comma - name_space.size());
      const std::string prefix = call.substr(comma + 2, call.size() - comma - 3);
      EXPECT_TRUE(prefix == "tns1" || prefix == "tnsvimo") << text;
      // Must stop the test, as the call before index 0 would be read out of range.
      ASSERT_GT(c, 0u) << text;
      const std::string &before = calls[c - 1];
      EXPECT_TRUE(before.rfind("add_key_value(" + key + ", ", 0) == 0 ||
                  before.rfind("add_key_not_value(" + key + ", ", 0) == 0)
          << text;
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(ors, 1000);
  EXPECT_GT(name_spaces, 1000);
}

} // namespace
