// SPDX-License-Identifier: MIT
// The fault a daemon answers for each error of a conversion.
#include "wse.h"
#include "wse_config.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct FaultCase {
  const char *name;
  int code;
  const char *fault;
  const char *soap_code;
};

class ErrorToFault : public testing::TestWithParam<FaultCase> {};

TEST_P(ErrorToFault, NamesTheSubscribeFault)
{
  g_autoptr(GError) error = g_error_new_literal(WSE_ERROR, GetParam().code, "message");
  EXPECT_STREQ(wse_error_to_fault(error), GetParam().fault);
  EXPECT_STREQ(wse_error_to_fault_code(error), GetParam().soap_code);
}

const FaultCase fault_cases[] = {
    {"TopicDialect", WSE_ERROR_TOPIC_DIALECT, "TopicExpressionDialectUnknownFault", "Sender"},
    {"ContentDialect", WSE_ERROR_CONTENT_DIALECT, "InvalidMessageContentExpressionFault", "Sender"},
    {"TopicParse", WSE_ERROR_TOPIC_PARSE, "InvalidTopicExpressionFault", "Sender"},
    {"ContentParse", WSE_ERROR_CONTENT_PARSE, "InvalidMessageContentExpressionFault", "Sender"},
    {"NoMatch", WSE_ERROR_NO_MATCH, "InvalidMessageContentExpressionFault", "Sender"},
    {"TooComplex", WSE_ERROR_TOO_COMPLEX, "SubscribeCreationFailedFault", "Sender"},
    {"Failed", WSE_ERROR_FAILED, "SubscribeCreationFailedFault", "Receiver"},
    // Codes a later version may add still refuse the request.
    {"NewerCode", WSE_ERROR_FAILED + 1, "SubscribeCreationFailedFault", "Receiver"},
    {"NegativeCode", -1, "SubscribeCreationFailedFault", "Receiver"},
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
  EXPECT_EQ(wse_error_to_fault_code(error), nullptr);
  EXPECT_EQ(wse_error_to_fault_reason(error, nullptr), nullptr);
}

// The reason of a real conversion's failure names the entry at fault in the client's terms.
struct ReasonCase {
  const char *name;
  std::function<void(WseFilter *)> fill;
  int code;
  const char *reason;
};

void topic(WseFilter *filter, const char *dialect, const char *text)
{
  wse_filter_add_topic_expression(filter, "tns1", nullptr, dialect, text);
}

void content(WseFilter *filter, const char *dialect, const char *text)
{
  wse_filter_add_message_content(filter, dialect, text);
}

const char item[] = "boolean(//SimpleItem[@Name=\"A\"])";

std::string nested_not(int levels)
{
  std::string text = "boolean(//SimpleItem[";
  for (int i = 0; i < levels; ++i)
    text += "not(";
  text += "@Name=\"A\"";
  for (int i = 0; i < levels; ++i)
    text += ")";
  return text + "])";
}

const ReasonCase reason_cases[] = {
    {"SecondTopicDialect",
     [](WseFilter *f) {
       topic(f, WSE_DIALECT_CONCRETE_SET, "tns1:A");
       topic(f, "urn:x\xff", "tns1:B");
     },
     WSE_ERROR_TOPIC_DIALECT,
     "the Dialect 'urn:x\xef\xbf\xbd' of topic expression 2 is not supported; the dialects "
     "supported are " WSE_DIALECT_CONCRETE_SET " and " WSE_DIALECT_CONCRETE},
    {"LongDialectIsCut", [](WseFilter *f) { content(f, std::string(100, 'd').c_str(), item); },
     WSE_ERROR_CONTENT_DIALECT,
     "the Dialect 'dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"
     "...' of message content filter 1 is not supported; the dialects supported "
     "are " WSE_DIALECT_ITEM_FILTER " and " WSE_DIALECT_ITEM_FILTER_URLENCODED},
    {"NoContentDialect",
     [](WseFilter *f) {
       content(f, WSE_DIALECT_ITEM_FILTER, item);
       content(f, nullptr, item);
     },
     WSE_ERROR_CONTENT_DIALECT,
     "message content filter 2 has no Dialect; the dialects supported are " WSE_DIALECT_ITEM_FILTER
     " and " WSE_DIALECT_ITEM_FILTER_URLENCODED},
    {"TopicParse", [](WseFilter *f) { topic(f, WSE_DIALECT_CONCRETE_SET, "tns1:A/ B"); },
     WSE_ERROR_TOPIC_PARSE,
     "topic expression 1 is no topic expression of its dialect: a path of topic names separated "
     "by '/', each name prefixed where its name space needs it, without white space"},
    {"ContentParseAfterATopic",
     [](WseFilter *f) {
       topic(f, WSE_DIALECT_CONCRETE_SET, "tns1:A");
       content(f, WSE_DIALECT_ITEM_FILTER, item);
       content(f, WSE_DIALECT_ITEM_FILTER, "boolean(//SimpleItem[@Name @Value])");
     },
     WSE_ERROR_CONTENT_PARSE,
     "message content filter 2 is no ItemFilter expression: it stops making sense around "
     "character 27 of its text"},
    {"NoMatch",
     [](WseFilter *f) {
       content(f, WSE_DIALECT_ITEM_FILTER, "boolean(//ElementItem[@Name=\"A\"])");
     },
     WSE_ERROR_NO_MATCH,
     "the message content filters can match no event: an ElementItem test never matches, and no "
     "item has two names"},
    {"TooDeepEntry",
     [](WseFilter *f) {
       content(f, WSE_DIALECT_ITEM_FILTER, item);
       content(f, WSE_DIALECT_ITEM_FILTER, nested_not(WSE_MAX_FILTER_DEPTH).c_str());
     },
     WSE_ERROR_TOO_COMPLEX,
     "message content filter 2 is too large for this device (nested more than " G_STRINGIFY(
         WSE_MAX_FILTER_DEPTH) " levels deep); a smaller filter is accepted"},
    {"TooManyEntries",
     [](WseFilter *f) {
       for (int i = 0; i <= WSE_MAX_ENTRIES; ++i)
         topic(f, WSE_DIALECT_CONCRETE_SET, "tns1:A");
     },
     WSE_ERROR_TOO_COMPLEX,
     "the filter is too large for this device (more than " G_STRINGIFY(
         WSE_MAX_ENTRIES) " expressions); a smaller filter is accepted"},
};

class FaultReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(FaultReason, NamesTheEntryAtFault)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  GetParam().fill(filter);
  for (bool url_params : {false, true}) {
    g_autoptr(GError) error = nullptr;
    g_autofree char *params = nullptr;
    const gboolean converted = url_params ? wse_filter_to_url_params(filter, &params, &error)
                                          : wse_filter_to_subscription(filter, nullptr, &error);
    // A filter that matches nothing is written like any other.
    if (url_params && GetParam().code == WSE_ERROR_NO_MATCH) {
      EXPECT_TRUE(converted);
      continue;
    }
    ASSERT_FALSE(converted);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, GetParam().code) << error->message;
    g_autofree char *reason = wse_error_to_fault_reason(error, filter);
    EXPECT_STREQ(reason, GetParam().reason) << (url_params ? "url parameters" : "subscription");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FaultReason, testing::ValuesIn(reason_cases),
                         [](const testing::TestParamInfo<ReasonCase> &info) {
                           return std::string(info.param.name);
                         });

// Without its filter, or after a conversion that succeeded, no entry is named.
TEST(FaultReasonWithoutEntry, NamesTheKindOnly)
{
  g_autoptr(GError) error = nullptr;
  ASSERT_FALSE(wse_url_params_to_subscription("onvif:A,onvif:B/ C", nullptr, nullptr, &error));
  g_autofree char *reason = wse_error_to_fault_reason(error, nullptr);
  EXPECT_STREQ(reason, "a topic expression is no topic expression of its dialect: a path of topic "
                       "names separated by '/', each name prefixed where its name space needs "
                       "it, without white space");

  g_autoptr(WseFilter) filter = wse_filter_new();
  topic(filter, "urn:x", "tns1:A");
  g_autoptr(GError) dialect = nullptr;
  ASSERT_FALSE(wse_filter_to_subscription(filter, nullptr, &dialect));
  g_autoptr(WseFilter) other = wse_filter_new();
  ASSERT_TRUE(wse_filter_to_subscription(other, nullptr, nullptr));
  g_autofree char *unnamed = wse_error_to_fault_reason(dialect, other);
  EXPECT_STREQ(unnamed,
               "the Dialect of a topic expression is absent or not supported; the dialects "
               "supported are " WSE_DIALECT_CONCRETE_SET " and " WSE_DIALECT_CONCRETE);
}

} // namespace
