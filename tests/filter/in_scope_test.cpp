// SPDX-License-Identifier: MIT
// The add functions that take a request as its XML parser gives it: the name space bindings in
// scope, and the client habits a daemon asks to mend. Each entry is checked through its stored
// form "dialect | declared name spaces | text", and what the add reports as mended.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "topic/topic_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

const char onvif[] = WSE_TOPIC_NAME_SPACE_ONVIF;
const char vendor[] = WSE_TOPIC_NAME_SPACE_VENDOR;

std::string short_dialect(const char *dialect)
{
  if (dialect == nullptr)
    return "none";
  for (auto [uri, name] : {std::pair{WSE_DIALECT_CONCRETE_SET, "ConcreteSet"},
                           std::pair{WSE_DIALECT_CONCRETE, "Concrete"},
                           std::pair{WSE_DIALECT_ITEM_FILTER, "ItemFilter"},
                           std::pair{WSE_DIALECT_ITEM_FILTER_URLENCODED, "urlencoded"}})
    if (std::string(dialect) == uri)
      return name;
  return dialect;
}

// Every entry of the filter in its stored form, "; " between them.
std::string stored(const WseFilter *filter)
{
  std::string out;
  for (GSList *l = filter->topic_filters; l != nullptr; l = l->next) {
    const auto *entry = static_cast<const WseTopicFilter *>(l->data);
    out += (out.empty() ? "" : "; ") + short_dialect(entry->dialect) + " |";
    out += entry->onvif_prefix != nullptr ? " onvif" : "";
    out += entry->vimo_prefix != nullptr ? " vimo" : "";
    out += std::string(" | ") + entry->expression;
  }
  for (GSList *l = filter->content_filters; l != nullptr; l = l->next) {
    const auto *entry = static_cast<const WseContentFilter *>(l->data);
    out += (out.empty() ? "" : "; ") + short_dialect(entry->dialect) +
           (entry->decoded ? " decoded | " : " | ") + entry->text;
  }
  return out.empty() ? "(nothing)" : out;
}

struct ScopeCase {
  const char *name;
  std::vector<WseNameSpaceBinding> bindings;
  const char *expression;
  const char *stored;
};

const ScopeCase scope_cases[] = {
    {"OnePrefix", {{"tns1", onvif}}, "tns1:Device//.", "ConcreteSet | onvif | onvif:Device//."},
    {"TwoPrefixesOfOneNameSpace",
     {{"a", onvif}, {"b", onvif}},
     "a:VideoSource|b:Device",
     "ConcreteSet | onvif | onvif:VideoSource|onvif:Device"},
    {"BothNameSpaces",
     {{"v", vendor}, {"t", onvif}, {"x", "urn:other"}},
     "t:Device/v:Light|x:Other",
     "ConcreteSet | onvif vimo | onvif:Device/vimo:Light|x:Other"},
    {"InnermostBindingCounts",
     {{"tns1", "urn:other"}, {"tns1", onvif}},
     "tns1:Device",
     "ConcreteSet | | tns1:Device"},
    {"UndeclaredInnermost",
     {{"tns1", ""}, {"tns1", onvif}},
     "tns1:Device",
     "ConcreteSet | | tns1:Device"},
    {"OuterBindingOfAnotherPrefix",
     {{"a", "urn:other"}, {"tns1", onvif}, {"a", onvif}},
     "tns1:A|a:B",
     "ConcreteSet | onvif | onvif:A|a:B"},
    {"DefaultNameSpaceGivesNoPrefix",
     {{nullptr, onvif}, {"", onvif}},
     "tns1:Device",
     "ConcreteSet | | tns1:Device"},
    {"NoBindings", {}, "tns1:Device", "ConcreteSet | | tns1:Device"},
    {"UriIsComparedWhole", {{"t", WSE_TOPIC_NAME_SPACE_ONVIF "/"}}, "t:A", "ConcreteSet | | t:A"},
};

class InScope : public testing::TestWithParam<ScopeCase> {};

TEST_P(InScope, FindsThePrefixesOfTheNameSpaces)
{
  const ScopeCase &c = GetParam();
  g_autoptr(WseFilter) filter = wse_filter_new();
  WseHabits mended = WSE_HABIT_ALL;
  wse_filter_add_topic_expression_in_scope(filter, WSE_DIALECT_CONCRETE_SET, c.expression,
                                           c.bindings.data(), c.bindings.size(), WSE_HABIT_NONE,
                                           &mended);
  EXPECT_EQ(stored(filter), c.stored);
  EXPECT_EQ(mended, WSE_HABIT_NONE);
}

INSTANTIATE_TEST_SUITE_P(Table, InScope, testing::ValuesIn(scope_cases),
                         [](const testing::TestParamInfo<ScopeCase> &info) {
                           return std::string(info.param.name);
                         });

// With one prefix per name space, the bindings give what the two prefixes give, conversions
// included.
TEST(InScopeLikeTwoPrefixes, SameEntriesAndSubscription)
{
  const char *const texts[] = {"p:A/q:B", "q:A//.", "p:A|x:B/p:C", "p:A/./p:B", "//."};
  const WseNameSpaceBinding bindings[] = {{"p", onvif}, {"q", vendor}};
  for (const char *text : texts) {
    g_autoptr(WseFilter) scoped = wse_filter_new();
    g_autoptr(WseFilter) plain = wse_filter_new();
    wse_filter_add_topic_expression_in_scope(scoped, WSE_DIALECT_CONCRETE_SET, text, bindings, 2,
                                             WSE_HABIT_NONE, nullptr);
    wse_filter_add_topic_expression(plain, "p", "q", WSE_DIALECT_CONCRETE_SET, text);
    EXPECT_EQ(stored(scoped), stored(plain)) << text;
    EXPECT_EQ(wse_test::convert(scoped), wse_test::convert(plain)) << text;
    EXPECT_EQ(scoped->text_bytes, plain->text_bytes) << text;
  }
}

struct HabitCase {
  const char *name;
  bool is_topic;
  const char *dialect;
  const char *text;
  WseHabits habits;
  const char *stored;
  WseHabits mended;
};

constexpr WseHabits all = WSE_HABIT_ALL;
constexpr WseHabits none = WSE_HABIT_NONE;

const HabitCase habit_cases[] = {
    {"TopicWithoutDialect", true, nullptr, "tns1:A", all, "ConcreteSet | onvif | onvif:A",
     static_cast<WseHabits>(WSE_HABIT_NO_DIALECT | WSE_HABIT_UNBOUND_TNS1)},
    {"TopicWithEmptyDialect", true, "", "tns1:A", WSE_HABIT_NO_DIALECT, "ConcreteSet | | tns1:A",
     WSE_HABIT_NO_DIALECT},
    {"TopicWithoutDialectAsItStands", true, nullptr, "tns1:A", none, "none | | tns1:A", none},
    {"UnboundTns1", true, WSE_DIALECT_CONCRETE_SET, "tns1:A/tns1:B", WSE_HABIT_UNBOUND_TNS1,
     "ConcreteSet | onvif | onvif:A/onvif:B", WSE_HABIT_UNBOUND_TNS1},
    {"UnboundTns1AsItStands", true, WSE_DIALECT_CONCRETE_SET, "tns1:A",
     static_cast<WseHabits>(all & ~WSE_HABIT_UNBOUND_TNS1), "ConcreteSet | | tns1:A", none},
    {"Tns1NotUsed", true, WSE_DIALECT_CONCRETE_SET, "a:A", all, "ConcreteSet | | a:A", none},
    {"BlanksAroundBars", true, WSE_DIALECT_CONCRETE_SET, " \tonvif:A | onvif:B\n", WSE_HABIT_BLANKS,
     "ConcreteSet | | onvif:A|onvif:B", WSE_HABIT_BLANKS},
    {"BlanksInsideStay", true, WSE_DIALECT_CONCRETE_SET, "onvif:A/ B", all,
     "ConcreteSet | | onvif:A/ B", none},
    {"BlanksAsTheyStand", true, WSE_DIALECT_CONCRETE_SET, " onvif:A", none,
     "ConcreteSet | |  onvif:A", none},
    {"EmptyTopic", true, nullptr, "", all, "(nothing)", WSE_HABIT_EMPTY},
    {"BlankTopic", true, WSE_DIALECT_CONCRETE_SET, " \n ", WSE_HABIT_EMPTY, "(nothing)",
     WSE_HABIT_EMPTY},
    {"EmptyTopicAsItStands", true, WSE_DIALECT_CONCRETE_SET, "",
     static_cast<WseHabits>(all & ~WSE_HABIT_EMPTY), "ConcreteSet | | ", none},
    {"SingleQuotes", false, WSE_DIALECT_ITEM_FILTER, "boolean(//SimpleItem[@Name='A'])",
     WSE_HABIT_SINGLE_QUOTES, "ItemFilter | boolean(//SimpleItem[@Name=\"A\"])",
     WSE_HABIT_SINGLE_QUOTES},
    {"SingleQuotesBesideDoubleStay", false, WSE_DIALECT_ITEM_FILTER,
     "boolean(//SimpleItem[@Name=\"it's\"])", all,
     "ItemFilter | boolean(//SimpleItem[@Name=\"it's\"])", none},
    {"SingleQuotesEncoded", false, WSE_DIALECT_ITEM_FILTER_URLENCODED,
     "boolean(//SimpleItem[@Name=%27A%2527%27])", all,
     "urlencoded decoded | boolean(//SimpleItem[@Name=\"A%27\"])", WSE_HABIT_SINGLE_QUOTES},
    {"EncodedWithoutQuotesStaysEncoded", false, WSE_DIALECT_ITEM_FILTER_URLENCODED,
     "boolean(//SimpleItem[@Name=%22A%22])", all,
     "urlencoded | boolean(//SimpleItem[@Name=%22A%22])", none},
    {"ContentWithoutDialect", false, nullptr, "boolean(//SimpleItem[@Name='A'])", all,
     "ItemFilter | boolean(//SimpleItem[@Name=\"A\"])",
     static_cast<WseHabits>(WSE_HABIT_NO_DIALECT | WSE_HABIT_SINGLE_QUOTES)},
    {"SingleQuotesAsTheyStand", false, WSE_DIALECT_ITEM_FILTER, "boolean(//SimpleItem[@Name='A'])",
     none, "ItemFilter | boolean(//SimpleItem[@Name='A'])", none},
    {"EmptyContent", false, WSE_DIALECT_ITEM_FILTER, " ", WSE_HABIT_EMPTY, "(nothing)",
     WSE_HABIT_EMPTY},
};

class Habits : public testing::TestWithParam<HabitCase> {};

TEST_P(Habits, MendsWhatWasAskedAndSaysSo)
{
  const HabitCase &c = GetParam();
  g_autoptr(WseFilter) filter = wse_filter_new();
  WseHabits mended = static_cast<WseHabits>(~0u & WSE_HABIT_ALL);
  if (c.is_topic)
    wse_filter_add_topic_expression_in_scope(filter, c.dialect, c.text, nullptr, 0, c.habits,
                                             &mended);
  else
    wse_filter_add_message_content_full(filter, c.dialect, c.text, c.habits, &mended);
  EXPECT_EQ(stored(filter), c.stored);
  EXPECT_EQ(mended, c.mended);
  // An entry left out is no entry for the bounds either.
  EXPECT_EQ(filter->entries, std::string(c.stored) == "(nothing)" ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, Habits, testing::ValuesIn(habit_cases),
                         [](const testing::TestParamInfo<HabitCase> &info) {
                           return std::string(info.param.name);
                         });

// A mended request converts as the request its client meant.
TEST(HabitsMended, ConvertAsTheMeantRequest)
{
  g_autoptr(WseFilter) mended = wse_filter_new();
  wse_filter_add_topic_expression_in_scope(mended, nullptr, " tns1:Device//. | tns1:VideoSource ",
                                           nullptr, 0, WSE_HABIT_ALL, nullptr);
  wse_filter_add_topic_expression_in_scope(mended, nullptr, "", nullptr, 0, WSE_HABIT_ALL, nullptr);
  wse_filter_add_message_content_full(mended, nullptr, "boolean(//SimpleItem[@Name='Source'])",
                                      WSE_HABIT_ALL, nullptr);
  g_autoptr(WseFilter) meant = wse_filter_new();
  wse_filter_add_topic_expression(meant, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                  "tns1:Device//.|tns1:VideoSource");
  wse_filter_add_message_content(meant, WSE_DIALECT_ITEM_FILTER,
                                 "boolean(//SimpleItem[@Name=\"Source\"])");
  const std::string calls = wse_test::convert(meant);
  EXPECT_EQ(calls.rfind("error", 0), std::string::npos) << calls;
  EXPECT_EQ(wse_test::convert(mended), calls);
}

// The prefixes bound to the two name spaces count against the bound on bytes; a binding of
// another name space costs nothing, however long.
TEST(InScopeBytes, CountThePrefixesOfTheNameSpacesOnly)
{
  const std::string long_prefix(WSE_MAX_FILTER_BYTES, 'p');
  const WseNameSpaceBinding other[] = {{long_prefix.c_str(), "urn:other"}, {"t", onvif}};
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression_in_scope(filter, WSE_DIALECT_CONCRETE_SET, "t:A", other, 2,
                                           WSE_HABIT_NONE, nullptr);
  EXPECT_EQ(filter->text_bytes, 4u);
  EXPECT_EQ(stored(filter), "ConcreteSet | onvif | onvif:A");

  const WseNameSpaceBinding counted[] = {{long_prefix.c_str(), onvif}};
  g_autoptr(WseFilter) past = wse_filter_new();
  wse_filter_add_topic_expression_in_scope(past, WSE_DIALECT_CONCRETE_SET, "t:A", counted, 1,
                                           WSE_HABIT_NONE, nullptr);
  EXPECT_EQ(past->topic_filters, nullptr);
  EXPECT_EQ(wse_test::convert(past).rfind("error 5: ", 0), 0u);
}

} // namespace
