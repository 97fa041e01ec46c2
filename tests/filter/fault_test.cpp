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

// What the conversions really set maps as the table says; the content filters are those the
// header's Filters section gives as examples of codes 4 and 3.
struct ConversionCase {
  const char *name;
  const char *topic;
  const char *content;
  int code;
  const char *fault;
};

class ErrorToFaultOfConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(ErrorToFaultOfConversion, NamesTheFaultOfTheCode)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  if (GetParam().topic != nullptr)
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    GetParam().topic);
  if (GetParam().content != nullptr)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, GetParam().content);
  g_autoptr(GError) error = nullptr;
  ASSERT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
  EXPECT_EQ(error->code, GetParam().code);
  EXPECT_STREQ(wse_error_to_fault(error), GetParam().fault);
}

const ConversionCase conversion_cases[] = {
    {"BlankInTopic", "tns1:A/ B", nullptr, WSE_ERROR_TOPIC_PARSE, "InvalidTopicExpressionFault"},
    {"ElementItemTest", nullptr, "boolean(//ElementItem[@Name=\"A\"])", WSE_ERROR_NO_MATCH,
     "InvalidMessageContentExpressionFault"},
    {"TwoNamesOfOneItem", nullptr, "boolean(//SimpleItem[@Name=\"A\" and @Name=\"B\"])",
     WSE_ERROR_NO_MATCH, "InvalidMessageContentExpressionFault"},
    {"ItemTestWithoutPredicate", nullptr, "boolean(//ElementItem)", WSE_ERROR_CONTENT_PARSE,
     "InvalidMessageContentExpressionFault"},
};

INSTANTIATE_TEST_SUITE_P(Table, ErrorToFaultOfConversion, testing::ValuesIn(conversion_cases),
                         [](const testing::TestParamInfo<ConversionCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(ErrorToFaultOfOtherDomains, IsNull)
{
  g_autoptr(GError) error = g_error_new_literal(G_FILE_ERROR, WSE_ERROR_TOPIC_PARSE, "message");
  EXPECT_EQ(wse_error_to_fault(error), nullptr);
}

} // namespace
