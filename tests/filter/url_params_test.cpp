// SPDX-License-Identifier: MIT
// Filters as URL parameters, and subscriptions made from them.
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "platform_cgi.h"
#include "support/node_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wse_test::calls;
using wse_test::Subscription;

const char *const concrete_set = WSE_DIALECT_CONCRETE_SET;
const char *const item_filter = WSE_DIALECT_ITEM_FILTER;
const char *const text_t = "boolean(//SimpleItem[@Name=\"x\"])";
const char *const text_u =
    "boolean(//SimpleItem[@Value=\"1\"]) or boolean(//SimpleItem[@Name=\"y\"])";

std::string encoded(const char *text)
{
  char *made = CGI_encode(text);
  std::string out = made;
  g_free(made);
  return out;
}

std::string url_params(WseFilter *filter)
{
  char *text = nullptr;
  GError *error = nullptr;
  if (!wse_filter_to_url_params(filter, &text, &error)) {
    std::string out = "error " + std::to_string(error->code) + ": " + error->message;
    g_error_free(error);
    return out;
  }
  std::string out = text;
  g_free(text);
  return out;
}

struct UrlCase {
  const char *name;
  std::vector<const char *> topics;
  std::vector<const char *> contents;
  std::string expected;
};

// Names the row; the default printer would dump the struct's bytes, padding included.
void PrintTo(const UrlCase &row, std::ostream *out)
{
  *out << row.name;
}

class UrlParams : public wse_test::NodeLeakCheck, public testing::WithParamInterface<UrlCase> {};

TEST_P(UrlParams, WritesTheFilter)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  for (const char *topic : GetParam().topics)
    wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", concrete_set, topic);
  for (const char *content : GetParam().contents)
    wse_filter_add_message_content(filter, item_filter, content);
  EXPECT_EQ(url_params(filter), GetParam().expected);
}

const UrlCase url_cases[] = {
    {"NoEntries", {}, {}, "eventtopic="},
    {"TwoTopics", {"tns1:A/B", "tns1:A//."}, {}, "eventtopic=onvif:A/B,onvif:A//."},
    {"Alternatives", {"tns1:X|tnsvimo:Y"}, {}, "eventtopic=onvif:X|vimo:Y"},
    {"RepeatedPrefix", {"tns1:A/tns1:B"}, {}, "eventtopic=onvif:A/B"},
    {"TopicAndContent",
     {"tns1:A"},
     {text_t},
     "eventtopic=onvif:A&eventcontent=boolean%28%2F%2FSimpleItem%5B%40Name%3D%22x%22%5D%29"},
    {"ContentOnly", {}, {text_t}, "eventcontent=" + encoded(text_t)},
    {"TwoContentsInParentheses",
     {},
     {text_u, text_t},
     "eventcontent=%28" + encoded(text_u) + "%29%20and%20%28" + encoded(text_t) + "%29"},
};

INSTANTIATE_TEST_SUITE_P(Table, UrlParams, testing::ValuesIn(url_cases),
                         [](const testing::TestParamInfo<UrlCase> &info) {
                           return std::string(info.param.name);
                         });

class UrlParamErrors : public wse_test::NodeLeakCheck {};

TEST_F(UrlParamErrors, FailingEntryLeavesTheResultUnset)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, "tns1:A");
  const std::string trailing_slash = std::string(concrete_set) + "/";
  wse_filter_add_topic_expression(filter, "tns1", nullptr, trailing_slash.c_str(), "tns1:B");
  char *sentinel = reinterpret_cast<char *>(0x1);
  char *text = sentinel;
  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_url_params(filter, &text, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_TOPIC_DIALECT));
  EXPECT_EQ(text, sentinel);
  g_error_free(error);
}

TEST_F(UrlParamErrors, ContentSyntaxErrorIsCode3AndNoMatchIsNoError)
{
  g_autoptr(WseFilter) broken = wse_filter_new();
  wse_filter_add_message_content(broken, item_filter, "boolean(//SimpleItem)");
  EXPECT_EQ(url_params(broken).rfind("error 3: around character", 0), 0u);

  g_autoptr(WseFilter) nothing = wse_filter_new();
  wse_filter_add_message_content(nothing, item_filter, "boolean(//ElementItem[@Name=\"x\"])");
  EXPECT_EQ(url_params(nothing), "eventcontent=" + encoded("boolean(//ElementItem[@Name=\"x\"])"));
}

std::string from_url(const char *topic_value, const char *content_value)
{
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  if (!wse_url_params_to_subscription(topic_value, content_value, &made, &error)) {
    std::string out = "error " + std::to_string(error->code) + ": " + error->message;
    g_error_free(error);
    return out;
  }
  Subscription owned(made);
  return calls(made);
}

TEST_F(UrlParamErrors, ReadingBack)
{
  EXPECT_EQ(from_url(nullptr, nullptr), "");
  EXPECT_EQ(from_url("", nullptr), "");
  EXPECT_EQ(from_url("onvif:A,onvif:B", nullptr),
            "add_not_key(topic1); add_key_value(topic0, A); set_name_space(topic0, tns1); "
            "add_key_value(topic0, B); set_name_space(topic0, tns1); add_not_key(topic1)");
  EXPECT_EQ(from_url("onvif:A/vimo:B//.", nullptr),
            "add_key_value(topic0, A); set_name_space(topic0, tns1); add_key_value(topic1, B); "
            "set_name_space(topic1, tnsvimo)");
  EXPECT_EQ(from_url("onvif:A,", nullptr), "error 2: failed to parse topic expression ''");
  EXPECT_EQ(from_url("tns1:A", nullptr), "error 2: failed to parse topic expression 'tns1:A'");
  // A prefix before "." names no level: rejected as written, so it is never written back.
  g_autoptr(WseFilter) dot = wse_filter_new();
  wse_filter_add_topic_expression(dot, "tns1", "tnsvimo", concrete_set, "tns1:./A");
  EXPECT_EQ(url_params(dot), "error 2: failed to parse topic expression 'onvif:/.A'");
  EXPECT_EQ(from_url(nullptr, "boolean%28%2F%2FSimpleItem%5B%40Name%3D%22x%22%5D%29"),
            "add_key(x)");
  EXPECT_EQ(from_url(nullptr, "boolean(").rfind("error 3: around character", 0), 0u);
  EXPECT_TRUE(wse_url_params_to_subscription("onvif:A", nullptr, nullptr, nullptr));
}

// The topic value is used as it stands; the content value is URL-decoded exactly once.
TEST_F(UrlParamErrors, DecodingRule)
{
  EXPECT_EQ(from_url("onvif%3AA", nullptr),
            "error 2: failed to parse topic expression 'onvif%3AA'");
  EXPECT_EQ(from_url(nullptr, "boolean(//SimpleItem[@Name=%22a%2522b%22])"), "add_key(a%22b)");
  EXPECT_EQ(from_url(nullptr, "boolean(//SimpleItem[@Name=%22a%22])%20and%20"
                              "boolean(//SimpleItem[@Value=%22%2541%22])"),
            "add_key(a); add_value(%41)");
}

TEST_F(UrlParamErrors, JoinedContentsKeepTheirMeaning)
{
  // X or Y, joined with Z, must still mean (X or Y) and Z when read back.
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, item_filter, text_u);
  wse_filter_add_message_content(filter, item_filter, text_t);
  std::string direct = wse_test::convert(filter);
  std::string text = url_params(filter);
  const std::string name = "eventcontent=";
  ASSERT_EQ(text.rfind(name, 0), 0u);
  EXPECT_EQ(from_url(nullptr, text.substr(name.size()).c_str()), direct);
  EXPECT_EQ(direct, "add_key(x); add_value(1); or; add_key(x); add_key(y)");

  // A value written without parentheses reads back as the grammar groups it.
  std::string old = encoded(text_u) + "%20and%20" + encoded(text_t);
  EXPECT_EQ(from_url(nullptr, old.c_str()), "add_value(1); or; add_key(y); add_key(x)");
}

} // namespace

namespace {

// A whole query makes the subscription of its two values, as the values themselves do.
struct QueryCase {
  const char *name;
  std::string query;
  const char *topic_value;   // what the query's topic value reads, decoded; nullptr: absent
  const char *content_value; // as the query holds it; nullptr: absent
  const char *error;         // nullptr: it converts like the values
};

std::string converted(gboolean ok, SubscribeExpression *made, GError *error)
{
  if (!ok) {
    std::string out = "error " + std::to_string(error->code) + ": " + error->message;
    g_error_free(error);
    return out;
  }
  Subscription owned(made);
  return calls(made);
}

const char content_a[] = "boolean(//SimpleItem[@Name=%22A%22])";

const QueryCase query_cases[] = {
    {"BareQuery", std::string("eventtopic=onvif:Device//.&eventcontent=") + content_a,
     "onvif:Device//.", content_a, nullptr},
    {"AnyOrderAmongOthers",
     std::string("a=1&eventcontent=") + content_a + "&eventtopic&b=&eventtopic=onvif:A", "onvif:A",
     content_a, nullptr},
    {"LeadingMark", "?eventtopic=onvif:A", "onvif:A", nullptr, nullptr},
    {"WholeUrl", "http://192.0.2.17/onvif/events?x=y&eventtopic=onvif%3ADevice%2FTrigger//.#top",
     "onvif:Device/Trigger//.", nullptr, nullptr},
    {"PathFromSlash", "/onvif/events?eventtopic=onvif:A&", "onvif:A", nullptr, nullptr},
    {"UrlWithoutQuery", "http://192.0.2.17/onvif/events", nullptr, nullptr, nullptr},
    {"NeitherParameter", "eventtopics=onvif:A&content=x", nullptr, nullptr, nullptr},
    {"EmptyQuery", "", nullptr, nullptr, nullptr},
    {"ContentStaysEncoded", "eventcontent=boolean(//SimpleItem[@Name=%22A%2525%22])", nullptr,
     "boolean(//SimpleItem[@Name=%22A%2525%22])", nullptr},
    {"TopicEscapeThatDoesNotDecode", "eventtopic=onvif:A%zz", nullptr, nullptr,
     "error 2: failed to parse topic expression 'onvif:A%zz'"},
    {"TwoTopicValues", "eventtopic=onvif:A&eventtopic=onvif:A", nullptr, nullptr,
     "error 2: the query has more than one eventtopic= parameter"},
    {"TwoContentValues", "eventcontent=x&eventtopic=onvif:A&eventcontent=", nullptr, nullptr,
     "error 3: the query has more than one eventcontent= parameter"},
    {"TooLargeBeforeDecoding",
     "eventtopic=" + std::string(WSE_MAX_FILTER_BYTES / 3, '%') +
         "&eventcontent=" + std::string(WSE_MAX_FILTER_BYTES - WSE_MAX_FILTER_BYTES / 3 + 1, 'x'),
     nullptr, nullptr, "error 5: " WSE_TOO_COMPLEX_FILTER_BYTES},
};

class UrlQuery : public testing::TestWithParam<QueryCase> {};

TEST_P(UrlQuery, ConvertsLikeItsValues)
{
  const QueryCase &c = GetParam();
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  const gboolean ok = wse_url_query_to_subscription(c.query.c_str(), nullptr, &made, &error);
  const std::string result = converted(ok, made, error);
  if (c.error != nullptr) {
    EXPECT_EQ(result, c.error);
    return;
  }
  EXPECT_TRUE(ok) << result;
  made = nullptr;
  error = nullptr;
  const gboolean expected_ok =
      wse_url_params_to_subscription(c.topic_value, c.content_value, &made, &error);
  EXPECT_EQ(result, converted(expected_ok, made, error));
}

INSTANTIATE_TEST_SUITE_P(Table, UrlQuery, testing::ValuesIn(query_cases),
                         [](const testing::TestParamInfo<QueryCase> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
