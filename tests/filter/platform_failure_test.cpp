// SPDX-License-Identifier: MIT
// A platform that makes no subscription expression: both conversions fail with
// WSE_ERROR_FAILED, call nothing on NULL and store nothing, and the next conversion is whole.
// The same for a CGI library that encodes nothing.
#include "filter/filter_support.h"
#include "support/node_count.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using wse_test::calls;

using Convert = std::function<gboolean(SubscribeExpression **, GError **)>;

struct FailureCase {
  const char *name;
  Convert convert;
  const char *expected; // the calls of the conversion once the platform works again
};

gboolean from_filter(const std::vector<const char *> &topics, const char *content,
                     SubscribeExpression **made, GError **error)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  for (const char *topic : topics)
    wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET, topic);
  if (content != nullptr)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content);
  return wse_filter_to_subscription(filter, made, error);
}

// Every message logged while a test runs: a call on NULL is a critical of the stand-in.
class Logged : public wse_test::NodeLeakCheck {
protected:
  void SetUp() override
  {
    NodeLeakCheck::SetUp();
    previous_ = g_log_set_default_handler(record, this);
  }
  void TearDown() override
  {
    g_log_set_default_handler(previous_, nullptr);
    NodeLeakCheck::TearDown();
  }
  static void record(const char *, GLogLevelFlags, const char *message, gpointer self)
  {
    static_cast<Logged *>(self)->logged_.emplace_back(message);
  }

  std::vector<std::string> logged_;

private:
  GLogFunc previous_ = nullptr;
};

class PlatformFailure : public Logged, public testing::WithParamInterface<FailureCase> {};

TEST_P(PlatformFailure, FailsClosed)
{
  if (subscribe_expression_fail_next_new() == 0)
    GTEST_SKIP() << "the platform cannot make subscribe_expression_new() fail";
  auto *sentinel = reinterpret_cast<SubscribeExpression *>(0x1);
  SubscribeExpression *made = sentinel;
  GError *error = nullptr;
  EXPECT_FALSE(GetParam().convert(&made, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_FAILED)) << error->message;
  EXPECT_STREQ(error->message, "failed to create subscription expression");
  g_clear_error(&error);
  EXPECT_EQ(made, sentinel);
  EXPECT_EQ(logged_, std::vector<std::string>{});

  // One failure costs one expression: the next conversion makes all of its calls.
  made = nullptr;
  ASSERT_TRUE(GetParam().convert(&made, &error));
  wse_test::Subscription owned(made);
  EXPECT_EQ(calls(made), GetParam().expected);
}

const char *const content_x = "boolean(//SimpleItem[@Name=\"x\"])";

const FailureCase failure_cases[] = {
    {"EmptyFilter", [](auto made, auto error) { return from_filter({}, nullptr, made, error); },
     ""},
    {"AllTopics", [](auto made, auto error) { return from_filter({"//."}, nullptr, made, error); },
     ""},
    // Two alternatives: the second must not make an expression of its own.
    {"TwoAlternatives",
     [](auto made, auto error) {
       return from_filter({"tns1:A|tnsvimo:B"}, content_x, made, error);
     },
     "add_key(x); add_key_value(topic0, A); set_name_space(topic0, tns1); add_not_key(topic1); "
     "or; add_key(x); add_key_value(topic0, B); set_name_space(topic0, tnsvimo); "
     "add_not_key(topic1)"},
    {"UrlWithoutValues",
     [](auto made, auto error) {
       return wse_url_params_to_subscription(nullptr, nullptr, made, error);
     },
     ""},
    {"UrlTopicsAndContent",
     [](auto made, auto error) {
       return wse_url_params_to_subscription(
           "onvif:A,vimo:B//.", "boolean%28%2F%2FSimpleItem%5B%40Value%3D%221%22%5D%29", made,
           error);
     },
     "add_not_key(topic1); add_key_value(topic0, A); set_name_space(topic0, tns1); "
     "add_value(1); add_key_value(topic0, B); set_name_space(topic0, tnsvimo)"},
};

INSTANTIATE_TEST_SUITE_P(Table, PlatformFailure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(PlatformFailureValidation, MakesNoExpression)
{
  // Validation calls no platform function, so a failure armed before it waits for the next
  // conversion that makes an expression.
  if (subscribe_expression_fail_next_new() == 0)
    GTEST_SKIP() << "the platform cannot make subscribe_expression_new() fail";
  EXPECT_TRUE(from_filter({"tns1:A"}, nullptr, nullptr, nullptr));
  EXPECT_TRUE(wse_url_params_to_subscription("onvif:A", nullptr, nullptr, nullptr));
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  EXPECT_FALSE(from_filter({"tns1:A"}, nullptr, &made, &error));
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_FAILED));
  g_clear_error(&error);
  EXPECT_EQ(made, nullptr);
}

class UrlEncodingFailure : public Logged {};

TEST_F(UrlEncodingFailure, FailsTheUrlParameters)
{
  if (CGI_fail_next_encode() == 0)
    GTEST_SKIP() << "the platform cannot make CGI_encode() fail";
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:A");
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content_x);
  char *sentinel = reinterpret_cast<char *>(0x1);
  char *text = sentinel;
  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_url_params(filter, &text, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_FAILED)) << error->message;
  EXPECT_STREQ(error->message, "failed to URL-encode message content filter");
  g_clear_error(&error);
  EXPECT_EQ(text, sentinel);
  EXPECT_EQ(logged_, std::vector<std::string>{});

  ASSERT_TRUE(wse_filter_to_url_params(filter, &text, nullptr));
  EXPECT_STREQ(text, "eventtopic=onvif:A&eventcontent=boolean%28%2F%2FSimpleItem%5B%40Name%3D%22x%"
                     "22%5D%29");
  g_free(text);
}

} // namespace
