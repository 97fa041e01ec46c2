// SPDX-License-Identifier: MIT
// The reference's page on the ItemFilter language: every example and counter-example it marks
// does what the page says, and every event it marks is selected by its filter, or not, as the
// page says.
#include "platform/host_events.h"
#include "platform/host_expressions.h"
#include "wse.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Example {
  std::string role;
  std::string text;
};

std::string unescape_xml(std::string text)
{
  static const char *const entities[][2] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto &entity : entities) {
    for (std::size_t at = text.find(entity[0]); at != std::string::npos;
         at = text.find(entity[0], at + 1))
      text.replace(at, std::char_traits<char>::length(entity[0]), entity[1]);
  }
  return text;
}

std::vector<Example> page_examples()
{
  g_autofree char *page = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(WSE_ITEM_FILTER_PAGE, &page, nullptr, &error)) {
    ADD_FAILURE() << error->message;
    return {};
  }
  g_autoptr(GRegex) literal =
      g_regex_new("<literal role=\"([a-z-]+)\">([^<]*)</literal>", G_REGEX_OPTIMIZE,
                  static_cast<GRegexMatchFlags>(0), nullptr);
  std::vector<Example> examples;
  GMatchInfo *raw_match = nullptr;
  g_regex_match(literal, page, static_cast<GRegexMatchFlags>(0), &raw_match);
  g_autoptr(GMatchInfo) match = raw_match;
  for (; g_match_info_matches(match); g_match_info_next(match, nullptr)) {
    g_autofree char *role = g_match_info_fetch(match, 1);
    g_autofree char *text = g_match_info_fetch(match, 2);
    examples.push_back({role, unescape_xml(text)});
  }
  return examples;
}

// An event of the page, "name=value name=value ...", as the host stand-in builds it.
wse_test::EventPtr page_event(const std::string &items)
{
  wse_test::EventPtr event(event_new());
  g_auto(GStrv) pairs = g_strsplit(items.c_str(), " ", -1);
  for (char **pair = pairs; *pair != nullptr; ++pair) {
    const char *equals = std::strchr(*pair, '=');
    if (equals == nullptr) {
      ADD_FAILURE() << "an item is name=value: " << *pair;
      continue;
    }
    const std::string name(*pair, static_cast<std::size_t>(equals - *pair));
    event_add_item(event.get(), name.c_str(), equals + 1, nullptr);
  }
  return event;
}

// Whether the subscription made of the filter text selects the event.
bool selects(const std::string &filter_text, const std::string &items)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, filter_text.c_str());
  SubscribeExpression *raw = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!wse_filter_to_subscription(filter, &raw, &error)) {
    ADD_FAILURE() << error->message;
    return false;
  }
  const wse_test::ExpressionPtr subscription(raw);
  return subscribe_expression_matches(subscription.get(), page_event(items).get()) != 0;
}

TEST(ItemFilterPage, EveryExampleDoesWhatThePageSays)
{
  const std::vector<Example> examples = page_examples();
  int converts = 0;
  int matches_nothing = 0;
  int rejected = 0;
  int events = 0;
  const std::string *last_filter = nullptr;
  for (const Example &example : examples) {
    SCOPED_TRACE(example.role + ": " + example.text);
    if (example.role == "match" || example.role == "no-match") {
      ++events;
      if (last_filter == nullptr) {
        ADD_FAILURE() << "an event needs a filter with the role converts before it";
        continue;
      }
      EXPECT_EQ(selects(*last_filter, example.text), example.role == "match") << *last_filter;
      continue;
    }
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, example.text.c_str());
    g_autoptr(GError) error = nullptr;
    const bool converted = wse_filter_to_subscription(filter, nullptr, &error);
    if (example.role == "converts") {
      ++converts;
      last_filter = &example.text;
      EXPECT_TRUE(converted) << error->message;
    } else if (example.role == "matches-nothing") {
      ++matches_nothing;
      ASSERT_FALSE(converted);
      EXPECT_EQ(error->code, WSE_ERROR_NO_MATCH) << error->message;
    } else if (example.role == "rejected") {
      ++rejected;
      ASSERT_FALSE(converted);
      EXPECT_EQ(error->code, WSE_ERROR_CONTENT_PARSE) << error->message;
    } else {
      ADD_FAILURE() << "unknown role";
    }
  }
  // A page whose markup the pattern no longer finds must not pass for a checked one.
  EXPECT_GE(converts, 10);
  EXPECT_GE(matches_nothing, 2);
  EXPECT_GE(rejected, 10);
  EXPECT_GE(events, 2);
}

} // namespace
