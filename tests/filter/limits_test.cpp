// SPDX-License-Identifier: MIT
// Limits a daemon sets at run time: each one refuses the smallest filter past it, which the
// build's values accept, and still accepts the filter at it; the message names the value in
// effect. The URL form keeps the limits it is given.
#include "filter/filter_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Entries {
  std::vector<std::string> topics;
  std::vector<std::string> contents;
};

struct LimitCase {
  const char *name;
  WseLimit limit;
  guint64 value;
  Entries within;
  Entries past;
  const char *message;
};

std::string item(const std::string &name)
{
  return "boolean(//SimpleItem[@Name=\"" + name + "\"])";
}

std::string nested_not(int levels)
{
  std::string text = "boolean(//SimpleItem[";
  for (int i = 0; i < levels; ++i)
    text += "not(";
  text += "@Name=\"A\"";
  return text + std::string(static_cast<std::size_t>(levels), ')') + "])";
}

const LimitCase limit_cases[] = {
    // The prefix "tns1" counts too.
    {"FilterBytes",
     WSE_LIMIT_FILTER_BYTES,
     14,
     {{"tns1:ABCDE"}, {}},
     {{"tns1:ABCDEF"}, {}},
     "more than 14 bytes of text (WSE_MAX_FILTER_BYTES)"},
    {"Entries",
     WSE_LIMIT_ENTRIES,
     2,
     {{"tns1:A", "tns1:B"}, {}},
     {{"tns1:A", "tns1:B", "tns1:C"}, {}},
     "more than 2 entries (WSE_MAX_ENTRIES)"},
    {"Disjuncts",
     WSE_LIMIT_DISJUNCTS,
     2,
     {{"tns1:A|tns1:B"}, {}},
     {{"tns1:A|tns1:B|tns1:C"}, {}},
     "more than 2 alternatives (WSE_MAX_DISJUNCTS)"},
    {"Tests",
     WSE_LIMIT_TESTS,
     1,
     {{}, {item("A")}},
     {{}, {item("A") + " or " + item("B")}},
     "more than 1 tests (WSE_MAX_TESTS)"},
    {"Depth",
     WSE_LIMIT_FILTER_DEPTH,
     3,
     {{}, {nested_not(2)}},
     {{}, {nested_not(3)}},
     "more than 3 levels (WSE_MAX_FILTER_DEPTH)"},
    {"SubscriptionBytes",
     WSE_LIMIT_SUBSCRIPTION_BYTES,
     4,
     {{}, {item("ABCD")}},
     {{}, {item("ABCDE")}},
     "more than 4 bytes for the platform (WSE_MAX_SUBSCRIPTION_BYTES)"},
    {"TreeBytes",
     WSE_LIMIT_TREE_BYTES,
     5,
     {{}, {item("ABCD")}},
     {{}, {item("ABCDE")}},
     "more than 5 bytes of strings in its trees (WSE_MAX_TREE_BYTES)"},
};

std::string convert(const WseLimits *limits, const Entries &entries)
{
  g_autoptr(WseFilter) filter = wse_filter_new_with_limits(limits);
  for (const std::string &topic : entries.topics)
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    topic.c_str());
  for (const std::string &content : entries.contents)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
  return wse_test::convert(filter);
}

class RunTimeLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(RunTimeLimit, RefusesPastItAndAcceptsAtIt)
{
  const LimitCase &c = GetParam();
  g_autoptr(WseLimits) limits = wse_limits_new();
  EXPECT_EQ(wse_limits_set(limits, c.limit, c.value), c.value);
  EXPECT_EQ(wse_limits_get(limits, c.limit), c.value);

  const std::string within = convert(limits, c.within);
  EXPECT_EQ(within.rfind("error", 0), std::string::npos) << within;
  EXPECT_EQ(convert(limits, c.past),
            std::string("error 5: " WSE_TOO_COMPLEX_PREFIX ": ") + c.message);
  // The build's values accept it: the limit set is what refused it.
  const std::string by_default = convert(nullptr, c.past);
  EXPECT_EQ(by_default.rfind("error", 0), std::string::npos) << by_default;
}

INSTANTIATE_TEST_SUITE_P(Table, RunTimeLimit, testing::ValuesIn(limit_cases),
                         [](const testing::TestParamInfo<LimitCase> &info) {
                           return std::string(info.param.name);
                         });

// The build's values are defaults and ceilings; a caller's bug changes nothing.
TEST(RunTimeLimits, BuildValuesAreTheCeilings)
{
  g_autoptr(WseLimits) limits = wse_limits_new();
  const struct {
    WseLimit limit;
    guint64 build;
  } builds[] = {{WSE_LIMIT_FILTER_BYTES, WSE_MAX_FILTER_BYTES},
                {WSE_LIMIT_ENTRIES, WSE_MAX_ENTRIES},
                {WSE_LIMIT_DISJUNCTS, WSE_MAX_DISJUNCTS},
                {WSE_LIMIT_TESTS, WSE_MAX_TESTS},
                {WSE_LIMIT_FILTER_DEPTH, WSE_MAX_FILTER_DEPTH},
                {WSE_LIMIT_SUBSCRIPTION_BYTES, WSE_MAX_SUBSCRIPTION_BYTES},
                {WSE_LIMIT_TREE_BYTES, WSE_MAX_TREE_BYTES}};
  for (const auto &build : builds) {
    EXPECT_EQ(wse_limits_get(limits, build.limit), build.build);
    EXPECT_EQ(wse_limits_get(nullptr, build.limit), build.build);
    EXPECT_EQ(wse_limits_set(limits, build.limit, build.build + 1), build.build);
  }
  GLogFunc previous = g_log_set_default_handler(
      [](const char *, GLogLevelFlags, const char *, gpointer) {}, nullptr);
  EXPECT_EQ(wse_limits_set(limits, WSE_LIMIT_ENTRIES, 0), 0u);
  const auto no_limit = static_cast<WseLimit>(wse_test::all_limits().size());
  EXPECT_EQ(wse_limits_set(limits, no_limit, 1), 0u);
  g_log_set_default_handler(previous, nullptr);
  EXPECT_EQ(wse_limits_get(limits, WSE_LIMIT_ENTRIES), static_cast<guint64>(WSE_MAX_ENTRIES));
}

// A limit added to WseLimit has a value and a row in the table above, or fails here.
TEST(RunTimeLimits, EveryLimitHasAValueAndARow)
{
  for (WseLimit limit : wse_test::all_limits()) {
    SCOPED_TRACE(static_cast<int>(limit));
    EXPECT_GT(wse_limits_get(nullptr, limit), 0u);
    EXPECT_TRUE(std::any_of(std::begin(limit_cases), std::end(limit_cases),
                            [limit](const LimitCase &c) { return c.limit == limit; }));
  }
}

// A filter copies its limits: changing them later changes no filter made before.
TEST(RunTimeLimits, FilterKeepsItsCopy)
{
  g_autoptr(WseLimits) limits = wse_limits_new();
  wse_limits_set(limits, WSE_LIMIT_ENTRIES, 1);
  g_autoptr(WseFilter) filter = wse_filter_new_with_limits(limits);
  wse_limits_set(limits, WSE_LIMIT_ENTRIES, 100);
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:A");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:B");
  EXPECT_EQ(wse_test::convert(filter),
            "error 5: " WSE_TOO_COMPLEX_PREFIX ": more than 1 entries (WSE_MAX_ENTRIES)");
}

std::string url_result(gboolean ok, SubscribeExpression *made, GError *error)
{
  if (!ok) {
    std::string out = "error " + std::to_string(error->code) + ": " + error->message;
    g_error_free(error);
    return out;
  }
  wse_test::Subscription owned(made);
  return "converts";
}

TEST(RunTimeLimits, UrlFormKeepsThem)
{
  g_autoptr(WseLimits) limits = wse_limits_new();
  wse_limits_set(limits, WSE_LIMIT_DISJUNCTS, 1);
  const std::string expected =
      "error 5: " WSE_TOO_COMPLEX_PREFIX ": more than 1 alternatives (WSE_MAX_DISJUNCTS)";
  auto params = [&limits](const char *topic) {
    SubscribeExpression *made = nullptr;
    GError *error = nullptr;
    const gboolean ok =
        wse_url_params_to_subscription_with_limits(topic, nullptr, limits, &made, &error);
    return url_result(ok, made, error);
  };
  auto query = [](const char *text, const WseLimits *with) {
    SubscribeExpression *made = nullptr;
    GError *error = nullptr;
    const gboolean ok = wse_url_query_to_subscription(text, with, &made, &error);
    return url_result(ok, made, error);
  };
  EXPECT_EQ(params("onvif:A|onvif:B"), expected);
  EXPECT_EQ(query("eventtopic=onvif:A|onvif:B", limits), expected);
  EXPECT_EQ(query("eventtopic=onvif:A|onvif:B", nullptr), "converts");
  wse_limits_set(limits, WSE_LIMIT_FILTER_BYTES, 8);
  EXPECT_EQ(query("x=1&eventtopic=onvif:AB", limits), "converts");
  EXPECT_EQ(query("x=1&eventtopic=onvif:ABC", limits),
            "error 5: " WSE_TOO_COMPLEX_PREFIX
            ": more than 8 bytes of text (WSE_MAX_FILTER_BYTES)");
}

// The fault's reason names the value in effect.
TEST(RunTimeLimits, ReasonNamesTheValueInEffect)
{
  g_autoptr(WseLimits) limits = wse_limits_new();
  wse_limits_set(limits, WSE_LIMIT_ENTRIES, 1);
  g_autoptr(WseFilter) filter = wse_filter_new_with_limits(limits);
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:A");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:B");
  g_autoptr(GError) error = nullptr;
  ASSERT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
  g_autofree char *reason = wse_error_to_fault_reason(error, filter);
  EXPECT_STREQ(reason, "the filter is too large for this device (more than 1 expressions); a "
                       "smaller filter is accepted");
}

} // namespace
