// SPDX-License-Identifier: MIT
// What the platform's subscription expressions match. Besides the subscription side, these
// need only the adapter's event builders (event_new(), event_add_item(), event_free()) and its
// matcher, none of the event accessors that wse calls.
#include "platform/host_events.h"
#include "platform/host_expressions.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstring>
#include <functional>

using wse_test::EventPtr;
using wse_test::ExpressionPtr;
using wse_test::make_event;

namespace {

struct MatchCase {
  const char *name;
  std::function<void(SubscribeExpression *)> build;
  bool matches;
};

// One event for the whole table: a repeated key, a NULL value and a NULL name space.
EventPtr table_event()
{
  return make_event({{"topic0", "A", "tns1"},
                     {"topic1", "B", nullptr},
                     {"x", "1", nullptr},
                     {"x", "2", "tns1"},
                     {"y", nullptr, nullptr}});
}

TEST(HostMatch, MatchesEachConditionKind)
{
  using E = SubscribeExpression *;
  const MatchCase cases[] = {
      {"no condition", [](E) {}, true},
      {"key present", [](E e) { subscribe_expression_add_key(e, "y"); }, true},
      {"key absent", [](E e) { subscribe_expression_add_key(e, "z"); }, false},
      {"value of a later item", [](E e) { subscribe_expression_add_value(e, "2"); }, true},
      {"value absent", [](E e) { subscribe_expression_add_value(e, "3"); }, false},
      {"key is no value", [](E e) { subscribe_expression_add_value(e, "x"); }, false},
      {"key value", [](E e) { subscribe_expression_add_key_value(e, "topic0", "A"); }, true},
      {"key other value", [](E e) { subscribe_expression_add_key_value(e, "topic0", "B"); }, false},
      {"key value of the first item only",
       [](E e) { subscribe_expression_add_key_value(e, "x", "2"); }, false},
      {"key value, NULL value", [](E e) { subscribe_expression_add_key_value(e, "y", ""); }, false},
      {"key value, key absent", [](E e) { subscribe_expression_add_key_value(e, "z", "A"); },
       false},
      {"key value in its name space",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "A");
         subscribe_expression_set_name_space(e, "topic0", "tns1");
       },
       true},
      {"key value in another name space",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "A");
         subscribe_expression_set_name_space(e, "topic0", "tnsvimo");
       },
       false},
      {"key value, item without name space",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic1", "B");
         subscribe_expression_set_name_space(e, "topic1", "tns1");
       },
       false},
      {"name space of the first item with the key",
       [](E e) {
         subscribe_expression_add_key_value(e, "x", "1");
         subscribe_expression_set_name_space(e, "x", "tns1");
       },
       false},
      {"name space for another key binds nothing",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "A");
         subscribe_expression_set_name_space(e, "topic1", "tnsvimo");
       },
       true},
      {"name space binds only the condition just before",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "A");
         subscribe_expression_add_key(e, "y");
         subscribe_expression_set_name_space(e, "topic0", "tnsvimo");
       },
       true},
      {"not key present", [](E e) { subscribe_expression_add_not_key(e, "y"); }, false},
      {"not key absent", [](E e) { subscribe_expression_add_not_key(e, "z"); }, true},
      {"not value present", [](E e) { subscribe_expression_add_not_value(e, "2"); }, false},
      {"not value absent", [](E e) { subscribe_expression_add_not_value(e, "3"); }, true},
      {"key not value, equal", [](E e) { subscribe_expression_add_key_not_value(e, "x", "1"); },
       false},
      {"key not value, first item differs",
       [](E e) { subscribe_expression_add_key_not_value(e, "x", "2"); }, true},
      {"key not value, key absent",
       [](E e) { subscribe_expression_add_key_not_value(e, "z", "1"); }, true},
      {"key not value in its name space",
       [](E e) {
         subscribe_expression_add_key_not_value(e, "topic0", "A");
         subscribe_expression_set_name_space(e, "topic0", "tns1");
       },
       false},
      {"key not value, same value in another name space",
       [](E e) {
         subscribe_expression_add_key_not_value(e, "topic0", "A");
         subscribe_expression_set_name_space(e, "topic0", "tnsvimo");
       },
       true},
      {"key not value, other value in its name space",
       [](E e) {
         subscribe_expression_add_key_not_value(e, "topic0", "B");
         subscribe_expression_set_name_space(e, "topic0", "tns1");
       },
       true},
      {"all conditions of an alternative",
       [](E e) {
         subscribe_expression_add_key(e, "x");
         subscribe_expression_add_value(e, "B");
         subscribe_expression_add_not_key(e, "z");
       },
       true},
      {"one failing condition fails the alternative",
       [](E e) {
         subscribe_expression_add_key(e, "x");
         subscribe_expression_add_key(e, "z");
         subscribe_expression_add_value(e, "B");
       },
       false},
      {"second alternative holds",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "B");
         subscribe_expression_or(e);
         subscribe_expression_add_key_value(e, "topic0", "A");
       },
       true},
      {"no alternative holds",
       [](E e) {
         subscribe_expression_add_key(e, "x");
         subscribe_expression_add_key(e, "z");
         subscribe_expression_or(e);
         subscribe_expression_add_key(e, "w");
         subscribe_expression_add_key(e, "x");
       },
       false},
      {"a name space does not reach into the next alternative",
       [](E e) {
         subscribe_expression_add_key_value(e, "topic0", "A");
         subscribe_expression_or(e);
         subscribe_expression_set_name_space(e, "topic0", "tnsvimo");
         subscribe_expression_add_key(e, "z");
       },
       true},
  };
  EventPtr event = table_event();
  for (const MatchCase &c : cases) {
    SCOPED_TRACE(c.name);
    ExpressionPtr e(subscribe_expression_new());
    c.build(e.get());
    EXPECT_EQ(subscribe_expression_matches(e.get(), event.get()), c.matches ? 1 : 0);
  }
}

TEST(HostMatch, ExpressionWithoutConditionMatchesAnEmptyEvent)
{
  ExpressionPtr e(subscribe_expression_new());
  EventPtr event(event_new());
  EXPECT_EQ(subscribe_expression_matches(e.get(), event.get()), 1);
  subscribe_expression_add_not_value(e.get(), "x");
  EXPECT_EQ(subscribe_expression_matches(e.get(), event.get()), 1);
  subscribe_expression_add_value(e.get(), "x");
  EXPECT_EQ(subscribe_expression_matches(e.get(), event.get()), 0);
}

TEST(HostMatch, StringsAreCopied)
{
  // The platform's own matching, not only the adapter's record, must hold copies.
  char *key = g_strdup("topic0");
  char *value = g_strdup("A");
  char *prefix = g_strdup("tns1");
  ExpressionPtr e(subscribe_expression_new());
  subscribe_expression_add_key_value(e.get(), key, value);
  subscribe_expression_set_name_space(e.get(), key, prefix);
  subscribe_expression_add_value(e.get(), value);
  for (char *text : {key, value, prefix}) {
    std::memset(text, 'x', std::strlen(text));
    g_free(text);
  }
  EXPECT_EQ(subscribe_expression_matches(e.get(), make_event({{"topic0", "A", "tns1"}}).get()), 1);
  EXPECT_EQ(subscribe_expression_matches(e.get(), make_event({{"topic0", "x", "tns1"}}).get()), 0);
}

} // namespace
