// SPDX-License-Identifier: MIT
// A whole filter from hostile bytes (the entry lines of filter_input.h), converted into a
// subscription expression and validated without one. Beyond not crashing: validation agrees
// with the conversion, a second conversion repeats the first, and the subscription selects the
// same events as the entries' trees do.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "filter_input.h"
#include "topic/topic_filter.h"

#include <cstring>
#include <functional>
#include <set>
#include <tuple>

using wse::Expression;
using wse::WseContentFilter;
using wse::WseTopicFilter;

using wse_fuzz::check;
using wse_fuzz::Conversion;
using wse_fuzz::describe;

namespace {

// The prefix under which the platform knows a name-space word; NULL for any other word.
const char *platform_prefix(const char *word)
{
  if (word == nullptr)
    return nullptr;
  if (std::strcmp(word, "onvif") == 0)
    return "tns1";
  if (std::strcmp(word, "vimo") == 0)
    return "tnsvimo";
  return nullptr;
}

bool same(const char *a, const char *b)
{
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// What an EqualOp asks of an event, put as the subscription puts it to the platform: the first
// item with the key decides a key/value test, whose name space counts only for the two words.
bool test_holds(Event *event, const char *key, const char *value, const char *word)
{
  if (key != nullptr && value != nullptr) {
    int index = event_get_index(event, key);
    if (index == -1 || !same(event_get_value_at(event, index), value))
      return false;
    const char *prefix = platform_prefix(word);
    return prefix == nullptr || same(event_get_name_space_at(event, index), prefix);
  }
  if (key != nullptr)
    return event_get_index(event, key) != -1;
  if (value != nullptr) {
    for (int i = 0; i < event_get_key_count(event); ++i)
      if (same(event_get_value_at(event, i), value))
        return true;
    return false;
  }
  return true;
}

bool holds(Expression *node, Event *event)
{
  if (IS_EQUAL_OP(node))
    return test_holds(event, equal_op_get_key(node), equal_op_get_value(node),
                      equal_op_get_name_space(node));
  if (IS_NOT_EQUAL_OP(node))
    return !test_holds(event, not_equal_op_get_key(node), not_equal_op_get_value(node),
                       not_equal_op_get_name_space(node));
  if (IS_NOT_OP(node))
    return !holds(not_op_get_child(node), event);
  if (IS_AND_OP(node)) {
    for (GSList *l = and_op_get_children(node); l != nullptr; l = l->next)
      if (!holds(static_cast<Expression *>(l->data), event))
        return false;
    return true;
  }
  if (IS_OR_OP(node)) {
    for (GSList *l = or_op_get_children(node); l != nullptr; l = l->next)
      if (holds(static_cast<Expression *>(l->data), event))
        return true;
    return false;
  }
  if (IS_TRUE_CONST(node))
    return true;
  check(IS_FALSE_CONST(node), "a compiled tree holds a node of no kind");
  return false;
}

using Test = std::tuple<std::string, std::string, std::string>; // key, value, word ("" absent)

// The distinct tests of a tree, up to a bound: the material events are made of.
void collect_tests(Expression *node, std::set<Test> &tests)
{
  constexpr size_t kMaxTests = 48;
  if (tests.size() >= kMaxTests)
    return;
  auto field = [](const char *s) { return std::string(s != nullptr ? s : ""); };
  if (IS_EQUAL_OP(node) || IS_NOT_EQUAL_OP(node)) {
    bool positive = IS_EQUAL_OP(node);
    tests.emplace(
        field(positive ? equal_op_get_key(node) : not_equal_op_get_key(node)),
        field(positive ? equal_op_get_value(node) : not_equal_op_get_value(node)),
        field(positive ? equal_op_get_name_space(node) : not_equal_op_get_name_space(node)));
  } else if (IS_NOT_OP(node)) {
    collect_tests(not_op_get_child(node), tests);
  } else if (IS_AND_OP(node) || IS_OR_OP(node)) {
    GSList *children = IS_AND_OP(node) ? and_op_get_children(node) : or_op_get_children(node);
    for (GSList *l = children; l != nullptr; l = l->next)
      collect_tests(static_cast<Expression *>(l->data), tests);
  }
}

struct EventDeleter {
  void operator()(Event *event) const { event_free(event); }
};
using EventPtr = std::unique_ptr<Event, EventDeleter>;

// Events that pass or just miss the tests: for each test an item that satisfies it, or one
// whose value, name space or key is a little off, chosen by a generator seeded from the input.
std::vector<EventPtr> make_events(const std::set<Test> &tests, guint32 seed)
{
  std::vector<EventPtr> events;
  GRand *random = g_rand_new_with_seed(seed);
  for (int n = 0; n < 16; ++n) {
    EventPtr event(event_new());
    for (const auto &[key, value, word] : tests) {
      if (n == 0 || g_rand_int_range(random, 0, 3) == 0)
        continue;
      const char *prefix = platform_prefix(word.empty() ? nullptr : word.c_str());
      std::string item_key = key.empty() ? "item" + std::to_string(n) : key;
      std::string item_value = value.empty() ? "1" : value;
      switch (g_rand_int_range(random, 0, 5)) {
      case 0:
        item_value += "~";
        break;
      case 1:
        prefix = prefix != nullptr ? nullptr : "tns1";
        break;
      case 2:
        item_key += "~";
        break;
      default:
        break;
      }
      event_add_item(event.get(), item_key.c_str(), item_value.c_str(), prefix);
    }
    events.push_back(std::move(event));
  }
  g_rand_free(random);
  return events;
}

void check_semantics(WseFilter *filter, SubscribeExpression *subscription, std::string_view input,
                     const std::string &description)
{

  std::vector<Expression *> trees;
  for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
    trees.push_back(static_cast<WseTopicFilter *>(l->data)->compiled);
  for (GSList *l = filter->content_filters; l != nullptr; l = l->next)
    trees.push_back(static_cast<WseContentFilter *>(l->data)->compiled);
  std::set<Test> tests;
  for (Expression *tree : trees) {
    check(tree != nullptr, "a converted filter with an entry not compiled");
    collect_tests(tree, tests);
  }

  for (const EventPtr &event : make_events(tests, g_str_hash(std::string(input).c_str()))) {
    bool expected = true;
    for (Expression *tree : trees)
      expected = expected && holds(tree, event.get());
    bool actual = subscribe_expression_matches(subscription, event.get()) != 0;
    if (expected != actual) {
      std::string items;
      for (int i = 0; i < event_get_key_count(event.get()); ++i) {
        const char *ns = event_get_name_space_at(event.get(), i);
        items += std::string(" ") + event_get_key_at(event.get(), i) + "=" +
                 event_get_value_at(event.get(), i) + (ns != nullptr ? std::string("@") + ns : "");
      }
      wse_fuzz::fail("the subscription and the filter disagree on an event",
                     description + "event:" + items + "\nfilter says " +
                         (expected ? "match" : "no match") +
                         "; calls: " + wse_fuzz::subscription_text(subscription));
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  wse_fuzz::init();
  wse_fuzz::LeakCheck leaks;
  std::string_view input = wse_fuzz::bytes(data, size);

  g_autoptr(WseFilter) converted = wse_filter_new();
  g_autoptr(WseFilter) validated = wse_filter_new();
  const std::string description = wse_fuzz::fill_filter(converted, input).description;
  wse_fuzz::fill_filter(validated, input);

  Conversion first = wse_fuzz::to_subscription(converted, true);
  Conversion validation = wse_fuzz::to_subscription(validated, false);
  check(wse_fuzz::same_result(first, validation), "validation and conversion disagree",
        description + describe(first) + " / " + describe(validation));

  // Compiled entries are reused: the same outcome again, with the same calls.
  Conversion second = wse_fuzz::to_subscription(converted, true);
  check(wse_fuzz::same_result(first, second) && first.calls == second.calls,
        "a second conversion differs", description + describe(first) + " / " + describe(second));

  if (second.ok)
    check_semantics(converted, second.subscription.get(), input, description);
  return 0;
}
