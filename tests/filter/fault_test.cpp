// SPDX-License-Identifier: MIT
// The fault a daemon answers for each error of a conversion.
#include "wse.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct FaultCase {
  const char *name;
  int code;
  const char *fault;
};

class ErrorToFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ErrorToFault, NamesTheSubscribeFault)
{
  g_autoptr(GError) error = g_error_new_literal(WSE_ERROR, GetParam().code, "message");
  EXPECT_STREQ(wse_error_to_fault(error), GetParam().fault);
}

const FaultCase fault_cases[] = {
    {"TopicDialect", WSE_ERROR_TOPIC_DIALECT, "TopicExpressionDialectUnknownFault"},
    {"ContentDialect", WSE_ERROR_CONTENT_DIALECT, "InvalidMessageContentExpressionFault"},
    {"TopicParse", WSE_ERROR_TOPIC_PARSE, "InvalidTopicExpressionFault"},
    {"ContentParse", WSE_ERROR_CONTENT_PARSE, "InvalidMessageContentExpressionFault"},
    {"NoMatch", WSE_ERROR_NO_MATCH, "InvalidMessageContentExpressionFault"},
    {"TooComplex", WSE_ERROR_TOO_COMPLEX, "SubscribeCreationFailedFault"},
    {"Failed", WSE_ERROR_FAILED, "SubscribeCreationFailedFault"},
    // Codes a later version may add still refuse the request.
    {"NewerCode", WSE_ERROR_FAILED + 1, "SubscribeCreationFailedFault"},
    {"NegativeCode", -1, "SubscribeCreationFailedFault"},
};

INSTANTIATE_TEST_SUITE_P(Table, ErrorToFault, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<FaultCase> &info) {
                           return std::string(info.param.name);
                         });

// What the conversions really set maps as the table says: the code of a topic entry that
// does not parse and of a content filter that can match no event.
TEST(ErrorToFaultOfConversion, TopicAndContent)
{
  g_autoptr(WseFilter) topic = wse_filter_new();
  wse_filter_add_topic_expression(topic, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, "tns1:A/ B");
  g_autoptr(GError) topic_error = nullptr;
  ASSERT_FALSE(wse_filter_to_subscription(topic, nullptr, &topic_error));
  EXPECT_STREQ(wse_error_to_fault(topic_error), "InvalidTopicExpressionFault");

  g_autoptr(WseFilter) content = wse_filter_new();
  wse_filter_add_message_content(content, WSE_DIALECT_ITEM_FILTER,
                                 "boolean(//ElementItem[@Name=\"A\"])");
  g_autoptr(GError) content_error = nullptr;
  ASSERT_FALSE(wse_filter_to_subscription(content, nullptr, &content_error));
  EXPECT_EQ(content_error->code, WSE_ERROR_NO_MATCH);
  EXPECT_STREQ(wse_error_to_fault(content_error), "InvalidMessageContentExpressionFault");
}

TEST(ErrorToFaultOfOtherDomains, IsNull)
{
  g_autoptr(GError) error = g_error_new_literal(G_FILE_ERROR, WSE_ERROR_TOPIC_PARSE, "message");
  EXPECT_EQ(wse_error_to_fault(error), nullptr);
}

} // namespace
