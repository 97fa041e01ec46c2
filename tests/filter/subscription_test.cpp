// SPDX-License-Identifier: MIT
// Whole filters to subscription expressions: the call sequences and the handing on of errors.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "support/node_count.h"
#include "topic/topic_filter.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <cstring>
#include <string>
#include <vector>

using wse::Expression;
using wse::wse_content_filter_compile;
using wse::wse_content_filter_free;
using wse::wse_content_filter_new;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

using wse_test::calls;
using wse_test::convert;
using wse_test::Subscription;

const char *const concrete_set = WSE_DIALECT_CONCRETE_SET;
const char *const item_filter = WSE_DIALECT_ITEM_FILTER;

struct CallCase {
  const char *name;
  std::vector<const char *> topics;   // ConcreteSet, client prefixes tns1 and tnsvimo
  std::vector<const char *> contents; // ItemFilter
  const char *expected;
};

class CallSequence : public wse_test::NodeLeakCheck,
                     public testing::WithParamInterface<CallCase> {};

TEST_P(CallSequence, IsTheContract)
{
  WseFilter *filter = wse_filter_new();
  for (const char *topic : GetParam().topics)
    wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", concrete_set, topic);
  for (const char *content : GetParam().contents)
    wse_filter_add_message_content(filter, item_filter, content);
  EXPECT_EQ(convert(filter), GetParam().expected);
  wse_filter_free(filter);
}

const CallCase call_cases[] = {
    {"NoEntries", {}, {}, ""},
    {"TwoLevels",
     {"tns1:A/B"},
     {},
     "add_key_value(topic0, A); set_name_space(topic0, tns1); add_key_value(topic1, B); "
     "set_name_space(topic1, tns1); add_not_key(topic2)"},
    {"Descendants", {"tns1:A//."}, {}, "add_key_value(topic0, A); set_name_space(topic0, tns1)"},
    {"Alternatives",
     {"tns1:A|tnsvimo:B"},
     {},
     "add_key_value(topic0, A); set_name_space(topic0, tns1); add_not_key(topic1); or; "
     "add_key_value(topic0, B); set_name_space(topic0, tnsvimo); add_not_key(topic1)"},
    {"AllTopics", {"//."}, {}, ""},
    {"TopicAndContent",
     {"tns1:A"},
     {"boolean(//SimpleItem[@Name=\"x\" and @Value=\"1\"])"},
     "add_key_value(x, 1); add_key_value(topic0, A); set_name_space(topic0, tns1); "
     "add_not_key(topic1)"},
    {"TwoTopicsOneAlternative",
     {"tns1:A", "tns1:B"},
     {},
     "add_not_key(topic1); add_key_value(topic0, A); set_name_space(topic0, tns1); "
     "add_key_value(topic0, B); set_name_space(topic0, tns1); add_not_key(topic1)"},
    {"ValueOnly", {}, {"boolean(//SimpleItem[@Value=\"1\"])"}, "add_value(1)"},
    {"NameOnly", {}, {"boolean(//SimpleItem[@Name=\"x\"])"}, "add_key(x)"},
    {"Negations",
     {},
     {"not(boolean(//SimpleItem[@Name=\"x\" and @Value=\"1\"])) and "
      "not(boolean(//SimpleItem[@Name=\"y\"])) and not(boolean(//SimpleItem[@Value=\"2\"]))"},
     "add_key_not_value(x, 1); add_not_key(y); add_not_value(2)"},
    {"ContentOr",
     {},
     {"boolean(//SimpleItem[@Name=\"x\"]) or boolean(//SimpleItem[@Value=\"2\"])"},
     "add_key(x); or; add_value(2)"},
};

INSTANTIATE_TEST_SUITE_P(Table, CallSequence, testing::ValuesIn(call_cases),
                         [](const testing::TestParamInfo<CallCase> &info) {
                           return std::string(info.param.name);
                         });

class FilterConversion : public wse_test::NodeLeakCheck {};

TEST_F(FilterConversion, ConcreteDialectAndVendorWord)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "a", "b", WSE_DIALECT_CONCRETE, "a:Device/b:IO");
  EXPECT_EQ(convert(filter), "add_key_value(topic0, Device); set_name_space(topic0, tns1); "
                             "add_key_value(topic1, IO); set_name_space(topic1, tnsvimo); "
                             "add_not_key(topic2)");
}

TEST_F(FilterConversion, MatchingNothingIsAnErrorAlsoWhenValidating)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, item_filter, "boolean(//ElementItem[@Name=\"x\"])");
  auto *sentinel = reinterpret_cast<SubscribeExpression *>(0x1);
  SubscribeExpression *made = sentinel;
  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_subscription(filter, &made, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_NO_MATCH));
  EXPECT_STREQ(error->message, "specified filter does not match anything");
  EXPECT_EQ(made, sentinel);
  g_clear_error(&error);

  EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_NO_MATCH));
  g_clear_error(&error);
  EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, nullptr));
}

TEST_F(FilterConversion, ValidationOfAnEmptyFilter)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  EXPECT_TRUE(wse_filter_to_subscription(filter, nullptr, nullptr));
  SubscribeExpression *made = nullptr;
  ASSERT_TRUE(wse_filter_to_subscription(filter, &made, nullptr));
  Subscription owned(made);
  EXPECT_EQ(calls(made), "");
}

TEST_F(FilterConversion, FirstFailingEntryStopsTheConversion)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, "tns1:A");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, "urn:unknown", "tns1:B");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, "tns1:C");
  wse_filter_add_message_content(filter, item_filter, "boolean(//SimpleItem[@Name=\"x\"])");

  auto *sentinel = reinterpret_cast<SubscribeExpression *>(0x1);
  SubscribeExpression *made = sentinel;
  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_subscription(filter, &made, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_TOPIC_DIALECT));
  EXPECT_STREQ(error->message, "topic expression dialect 'urn:unknown' not supported");
  EXPECT_EQ(made, sentinel);
  g_clear_error(&error);

  auto entry = [&](int i) {
    return static_cast<WseTopicFilter *>(g_slist_nth_data(filter->topic_filters, i));
  };
  EXPECT_NE(entry(0)->compiled, nullptr);
  EXPECT_EQ(entry(1)->compiled, nullptr);
  EXPECT_EQ(entry(2)->compiled, nullptr);
  EXPECT_EQ(static_cast<WseContentFilter *>(filter->content_filters->data)->compiled, nullptr);
}

TEST_F(FilterConversion, ContentErrorsReachTheCallerUnchanged)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, item_filter, "boolean(//SimpleItem[@Name=\"x\"])");
  wse_filter_add_message_content(filter, item_filter, "boolean(//SimpleItem)");
  wse_filter_add_message_content(filter, "urn:other", "boolean(//SimpleItem[@Name=\"x\"])");

  // The message of the failing entry compiled on its own.
  WseContentFilter *alone = wse_content_filter_new(item_filter, "boolean(//SimpleItem)");
  GError *expected = nullptr;
  ASSERT_FALSE(wse_content_filter_compile(alone, &expected));
  wse_content_filter_free(alone);

  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain, expected->domain);
  EXPECT_EQ(error->code, WSE_ERROR_CONTENT_PARSE);
  EXPECT_STREQ(error->message, expected->message);
  g_error_free(expected);
  g_error_free(error);
}

TEST_F(FilterConversion, SecondConversionReusesCompiledEntries)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, "tns1:A|tns1:B");
  wse_filter_add_message_content(filter, item_filter, "boolean(//SimpleItem[@Name=\"x\"])");

  SubscribeExpression *first = nullptr;
  ASSERT_TRUE(wse_filter_to_subscription(filter, &first, nullptr));
  Subscription first_owned(first);
  Expression *topic_tree = static_cast<WseTopicFilter *>(filter->topic_filters->data)->compiled;
  Expression *content_tree =
      static_cast<WseContentFilter *>(filter->content_filters->data)->compiled;
  ASSERT_NE(topic_tree, nullptr);
  ASSERT_NE(content_tree, nullptr);

  SubscribeExpression *second = nullptr;
  ASSERT_TRUE(wse_filter_to_subscription(filter, &second, nullptr));
  Subscription second_owned(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(calls(first), calls(second));
  EXPECT_EQ(static_cast<WseTopicFilter *>(filter->topic_filters->data)->compiled, topic_tree);
  EXPECT_EQ(static_cast<WseContentFilter *>(filter->content_filters->data)->compiled, content_tree);
}

// Content text: n two-way disjunctions in one conjunction, then extra single item tests.
std::string product_of_pairs(int pairs, int singles)
{
  std::string text;
  for (int i = 0; i < pairs + singles; ++i) {
    if (i > 0)
      text += " and ";
    if (i < pairs)
      text += "(boolean(//SimpleItem[@Name=\"a\"]) or boolean(//SimpleItem[@Name=\"b\"]))";
    else
      text += "boolean(//SimpleItem[@Value=\"v\"])";
  }
  return text;
}

std::string convert_content(const std::string &text, bool validate_only = false)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, item_filter, text.c_str());
  if (!validate_only)
    return convert(filter);
  GError *error = nullptr;
  if (wse_filter_to_subscription(filter, nullptr, &error))
    return "valid";
  std::string out = "error " + std::to_string(error->code) + ": " + error->message;
  g_error_free(error);
  return out;
}

TEST_F(FilterConversion, NormalFormIsBounded)
{
  // 2^pairs alternatives of pairs + singles tests each: the most alternatives a product of
  // pairs reaches within the bound, then as many tests as fit.
  int pairs = 0;
  while ((2 << pairs) <= WSE_MAX_DISJUNCTS)
    ++pairs;
  const int singles = WSE_MAX_TESTS / (1 << pairs) - pairs;
  ASSERT_GE(singles, 0);
  const std::string disjuncts = std::string("error 5: ") + WSE_TOO_COMPLEX_DISJUNCTS;
  const std::string tests = std::string("error 5: ") + WSE_TOO_COMPLEX_TESTS;
  EXPECT_EQ(convert_content(product_of_pairs(40, 0)), disjuncts);
  EXPECT_EQ(convert_content(product_of_pairs(40, 0), true), disjuncts);
  EXPECT_EQ(convert_content(product_of_pairs(pairs + 1, 0)), disjuncts);
  EXPECT_EQ(convert_content(product_of_pairs(pairs, singles + 1)), tests);
  EXPECT_EQ(convert_content(product_of_pairs(pairs, singles), true), "valid");

  // Under the bounds nothing changes: the calls of a small product come out as before.
  EXPECT_EQ(convert_content(product_of_pairs(2, 0)),
            "add_key(a); add_key(a); or; add_key(a); add_key(b); or; add_key(b); add_key(a); or; "
            "add_key(b); add_key(b)");
}

// A topic text whose own tree is past a bound is refused without building the tree, after the
// errors of every other entry, as the size check of the whole conjunction would be.
TEST_F(FilterConversion, TopicsPastTheBoundsAreNotBuilt)
{
  std::string paths = "tns1:a0";
  for (int i = 1; i <= WSE_MAX_DISJUNCTS; ++i)
    paths += "|tns1:a" + std::to_string(i);
  std::string levels = "tns1:a";
  for (int i = 1; i < WSE_MAX_TESTS; ++i)
    levels += "/a";
  const struct {
    std::string text;
    const char *message;
  } cases[] = {{paths, WSE_TOO_COMPLEX_DISJUNCTS}, {levels, WSE_TOO_COMPLEX_TESTS}};
  const char *const paths_message = WSE_TOO_COMPLEX_DISJUNCTS;
  for (const auto &c : cases) {
    const std::string &text = c.text;
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, text.c_str());
    EXPECT_EQ(convert(filter), std::string("error 5: ") + c.message);
    auto *entry = static_cast<WseTopicFilter *>(filter->topic_filters->data);
    EXPECT_EQ(entry->compiled, nullptr);
    // The URL form does not normalize: it writes an entry past the alternatives, but not
    // topic trees past the tests, which no subscription holds and which it would build.
    char *params = nullptr;
    GError *error = nullptr;
    EXPECT_EQ(wse_filter_to_url_params(filter, &params, &error), c.message == paths_message);
    EXPECT_EQ(error != nullptr ? error->message : "",
              c.message == paths_message ? std::string() : std::string(WSE_TOO_COMPLEX_TESTS));
    g_clear_error(&error);
    g_free(params);
    EXPECT_EQ(entry->compiled == nullptr, c.message != paths_message);
    g_clear_object(&entry->compiled);

    // Errors of the other entries come first; a text that does not parse is a parse error.
    g_autoptr(WseFilter) other = wse_filter_new();
    wse_filter_add_topic_expression(other, "tns1", nullptr, concrete_set, text.c_str());
    wse_filter_add_topic_expression(other, "tns1", nullptr, "urn:unknown", "tns1:A");
    EXPECT_EQ(convert(other), "error 0: topic expression dialect 'urn:unknown' not supported");
    g_autoptr(WseFilter) bad = wse_filter_new();
    wse_filter_add_topic_expression(bad, "tns1", nullptr, concrete_set, (text + "/").c_str());
    EXPECT_EQ(convert(bad).rfind("error 2: ", 0), 0u);
  }
  // Entries each within the bound on tests but past it together are refused as one, in
  // both forms and when read back, before their trees are built.
  std::string short_path = "tns1:a";
  for (int i = 1; i < 60; ++i)
    short_path += "/a";
  g_autoptr(WseFilter) many = wse_filter_new();
  std::string value;
  for (int i = 0; i <= WSE_MAX_TESTS / 61; ++i) {
    wse_filter_add_topic_expression(many, "tns1", nullptr, concrete_set, short_path.c_str());
    value += (i > 0 ? ",onvif:" : "onvif:") + short_path.substr(std::strlen("tns1:"));
  }
  EXPECT_EQ(convert(many), std::string("error 5: ") + WSE_TOO_COMPLEX_TESTS);
  char *params = nullptr;
  EXPECT_FALSE(wse_filter_to_url_params(many, &params, nullptr));
  for (GSList *l = many->topic_filters; l != nullptr; l = l->next)
    EXPECT_EQ(static_cast<WseTopicFilter *>(l->data)->compiled, nullptr);
  GError *error = nullptr;
  EXPECT_FALSE(wse_url_params_to_subscription(value.c_str(), nullptr, nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_TESTS);
  g_clear_error(&error);

  // One path fewer, or one level fewer, converts.
  g_autoptr(WseFilter) fits = wse_filter_new();
  wse_filter_add_topic_expression(fits, "tns1", nullptr, concrete_set,
                                  paths.substr(0, paths.rfind('|')).c_str());
  EXPECT_TRUE(wse_filter_to_subscription(fits, nullptr, nullptr));
}

} // namespace

namespace {

// Counts what it is asked for and hands it on to new and delete.
class CountingResource final : public std::pmr::memory_resource {
public:
  std::size_t allocations() const { return allocations_; }

private:
  void *do_allocate(std::size_t bytes, std::size_t alignment) override
  {
    ++allocations_;
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
  }
  void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override
  {
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
  }
  bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
  {
    return this == &other;
  }

  std::size_t allocations_ = 0;
};

// A host may set the process's default memory resource to one of its own, for one thread, say;
// what the conversion keeps beyond its inline blocks comes from new and delete all the same.
TEST(ConversionMemory, LeavesTheDefaultResourceAlone)
{
  // More entries, terms and strings than any inline block holds.
  WseFilter *filter = wse_filter_new();
  for (int i = 0; i < 40; ++i) {
    const std::string topic = "tns1:A/B/C" + std::to_string(i) + "//.";
    wse_filter_add_topic_expression(filter, "tns1", nullptr, concrete_set, topic.c_str());
  }
  std::string content;
  for (int i = 0; i < 100; ++i) {
    if (i > 0)
      content += " and ";
    content += "boolean(//tt:SimpleItem[@Name=\"N" + std::to_string(i) + "\" and @Value=\"" +
               std::to_string(i) + "\"])";
  }
  wse_filter_add_message_content(filter, item_filter, content.c_str());

  CountingResource counting;
  std::pmr::memory_resource *previous = std::pmr::set_default_resource(&counting);
  const std::string made = convert(filter);
  std::pmr::set_default_resource(previous);
  wse_filter_free(filter);

  EXPECT_EQ(made.rfind("error", 0), std::string::npos) << made;
  EXPECT_NE(made.find("add_key_value(N99, 99)"), std::string::npos);
  EXPECT_EQ(counting.allocations(), 0u);
}

} // namespace
