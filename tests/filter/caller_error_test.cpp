// SPDX-License-Identifier: MIT
// A caller's bug in an add function is logged as a critical and leaves a filter that fails
// every conversion, however many good entries come before or after it: a filter without one of
// the request's entries would match more events than the client asked for.
#include "filter/filter_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct RefusalCase {
  const char *name;
  std::function<void(WseFilter *)> refused_add;
  const char *message;
};

const RefusalCase refusal_cases[] = {
    {"NullTopicExpression",
     [](WseFilter *filter) {
       wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, nullptr);
     },
     "the filter lacks an entry: wse_filter_add_topic_expression() was refused a NULL "
     "expression"},
    {"NullMessageContent",
     [](WseFilter *filter) {
       wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, nullptr);
     },
     "the filter lacks an entry: wse_filter_add_message_content() was refused a NULL text"},
    {"NullTopicExpressionInScope",
     [](WseFilter *filter) {
       wse_filter_add_topic_expression_in_scope(filter, nullptr, nullptr, nullptr, 0, WSE_HABIT_ALL,
                                                nullptr);
     },
     "the filter lacks an entry: wse_filter_add_topic_expression_in_scope() was refused a NULL "
     "expression"},
    {"NullBindings",
     [](WseFilter *filter) {
       wse_filter_add_topic_expression_in_scope(filter, WSE_DIALECT_CONCRETE_SET, "tns1:A", nullptr,
                                                1, WSE_HABIT_NONE, nullptr);
     },
     "the filter lacks an entry: wse_filter_add_topic_expression_in_scope() was refused NULL "
     "bindings"},
    {"NullMessageContentFull",
     [](WseFilter *filter) {
       wse_filter_add_message_content_full(filter, WSE_DIALECT_ITEM_FILTER, nullptr,
                                           WSE_HABIT_EMPTY, nullptr);
     },
     "the filter lacks an entry: wse_filter_add_message_content_full() was refused a NULL text"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {
protected:
  void SetUp() override { previous_ = g_log_set_default_handler(record, this); }
  void TearDown() override { g_log_set_default_handler(previous_, nullptr); }
  static void record(const char *, GLogLevelFlags level, const char *, gpointer self)
  {
    if ((level & G_LOG_LEVEL_CRITICAL) != 0)
      ++static_cast<Refusal *>(self)->criticals_;
  }
  int criticals_ = 0;

private:
  GLogFunc previous_ = nullptr;
};

TEST_P(Refusal, FailsEveryConversion)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                  "tns1:Device//.");
  GetParam().refused_add(filter);
  EXPECT_EQ(criticals_, 1);
  // A later good entry, and a second refusal, change nothing: the first one is named.
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER,
                                 "boolean(//SimpleItem[@Name=\"A\"])");
  wse_filter_add_topic_expression(filter, nullptr, nullptr, nullptr, nullptr);
  for (int round = 0; round < 2; ++round) {
    const std::string expected = std::string("error 6: ") + GetParam().message;
    EXPECT_EQ(wse_test::convert(filter), expected);
    GError *error = nullptr;
    EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(expected,
              std::string("error ") + std::to_string(error->code) + ": " + error->message);
    g_clear_error(&error);
    char *params = reinterpret_cast<char *>(0x1);
    EXPECT_FALSE(wse_filter_to_url_params(filter, &params, &error));
    EXPECT_EQ(params, reinterpret_cast<char *>(0x1));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_FAILED));
    EXPECT_STREQ(error->message, GetParam().message);
    g_clear_error(&error);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::ValuesIn(refusal_cases),
                         [](const testing::TestParamInfo<RefusalCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
