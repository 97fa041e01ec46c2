// SPDX-License-Identifier: MIT
// The filter object: entries in order, prefix rewriting, release of everything.
#include "content/content_filter.h"
#include "filter/filter.h"
#include "support/node_count.h"
#include "topic/topic_filter.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <string>

using wse::Expression;
using wse::false_const_new;
using wse::true_const_new;
using wse::WseContentFilter;
using wse::WseTopicFilter;

namespace {

// The text as an entry of a client that declared these prefixes stores it.
std::string rewritten(const char *onvif, const char *vimo, std::string_view text)
{
  const wse::DeclaredPrefixes words(onvif != nullptr ? onvif : std::string_view(),
                                    vimo != nullptr ? vimo : std::string_view());
  std::string out(wse::topic_rewritten_size(text, words), '\0');
  wse::topic_rewrite_prefixes(out.data(), text, words);
  return out;
}

struct PrefixCase {
  const char *name;
  const char *expression;
  const char *stored;
};

class PrefixNormalization : public testing::TestWithParam<PrefixCase> {};

TEST_P(PrefixNormalization, RewritesTheClientsPrefixes)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", "tnsvimo", "dialect", GetParam().expression);
  auto *entry = static_cast<WseTopicFilter *>(filter->topic_filters->data);
  EXPECT_STREQ(entry->expression, GetParam().stored);
  EXPECT_STREQ(entry->onvif_prefix, "onvif");
  EXPECT_STREQ(entry->vimo_prefix, "vimo");
  EXPECT_STREQ(entry->dialect, "dialect");
  EXPECT_EQ(entry->compiled, nullptr);
}

const PrefixCase prefix_cases[] = {
    {"TwoLevels", "tns1:A/B", "onvif:A/B"},
    {"Descendants", "tns1:A//.", "onvif:A//."},
    {"PrefixOnLowerLevel", "tns1:A/tns1:B", "onvif:A/onvif:B"},
    {"Alternatives", "tns1:A|tnsvimo:B", "onvif:A|vimo:B"},
    {"VendorBelow", "tns1:A/tnsvimo:B/X", "onvif:A/vimo:B/X"},
    {"AllTopics", "//.", "//."},
    {"ForeignPrefix", "x:A/B", "x:A/B"},
    {"TrailingSlash", "tns1:A/", "onvif:A/"},
    {"DotLevel", "tns1:A/./B", "onvif:A//.B"},
    {"EmptyAlternative", "tns1:A||tns1:B", "onvif:A||onvif:B"},
    {"LeadingColon", "tns1:A/:B", "onvif:A/B"},
    {"Empty", "", ""},
    {"PrefixWithoutName", "tns1:", "onvif:"},
    {"LiteralWordKept", "onvif:A", "onvif:A"},
    {"OnlyFirstColonCuts", "tns1:A:B", "onvif:A:B"},
};

INSTANTIATE_TEST_SUITE_P(Table, PrefixNormalization, testing::ValuesIn(prefix_cases),
                         [](const testing::TestParamInfo<PrefixCase> &info) {
                           return std::string(info.param.name);
                         });

TEST(PrefixNormalizationWords, AbsentAndEqualPrefixes)
{
  EXPECT_EQ(rewritten(nullptr, nullptr, "tns1:A|tnsvimo:B"), "tns1:A|tnsvimo:B");
  EXPECT_EQ(rewritten("p", "p", "p:A"), "onvif:A");
  EXPECT_EQ(rewritten("tns1", nullptr, "onvif:A/tns1:B"), "onvif:A/onvif:B");
  // The longest growth, where the words outgrow one-letter prefixes.
  EXPECT_EQ(rewritten("a", "b", "a:|b:/a:"), "onvif:|vimo:onvif:");

  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, nullptr, nullptr, nullptr, "tns1:A");
  auto *entry = static_cast<WseTopicFilter *>(filter->topic_filters->data);
  EXPECT_STREQ(entry->expression, "tns1:A");
  EXPECT_EQ(entry->onvif_prefix, nullptr);
  EXPECT_EQ(entry->vimo_prefix, nullptr);
  EXPECT_EQ(entry->dialect, nullptr);
}

TEST(FilterEntries, KeepTheOrderOfEachKindApart)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  EXPECT_EQ(filter->topic_filters, nullptr);
  EXPECT_EQ(filter->content_filters, nullptr);
  wse_filter_add_topic_expression(filter, "tns1", nullptr, "d", "tns1:A");
  wse_filter_add_message_content(filter, "c", "first");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, "d", "tns1:A");
  wse_filter_add_message_content(filter, "c", "second");
  wse_filter_add_topic_expression(filter, "tns1", nullptr, "d", "tns1:B");

  std::string topics;
  for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
    topics += static_cast<WseTopicFilter *>(l->data)->expression + std::string(";");
  EXPECT_EQ(topics, "onvif:A;onvif:A;onvif:B;");
  ASSERT_EQ(g_slist_length(filter->content_filters), 2u);
  auto *first = static_cast<WseContentFilter *>(filter->content_filters->data);
  auto *second = static_cast<WseContentFilter *>(filter->content_filters->next->data);
  EXPECT_STREQ(first->text, "first");
  EXPECT_STREQ(first->dialect, "c");
  EXPECT_STREQ(second->text, "second");
  EXPECT_EQ(first->compiled, nullptr);
}

TEST(FilterEntries, CallersStringsStayTheirs)
{
  char dialect[] = "d";
  char text[] = "t";
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, dialect, text);
  dialect[0] = 'x';
  text[0] = 'y';
  auto *entry = static_cast<WseContentFilter *>(filter->content_filters->data);
  EXPECT_STREQ(entry->dialect, "d");
  EXPECT_STREQ(entry->text, "t");
}

class FilterRelease : public wse_test::NodeLeakCheck {};

TEST_F(FilterRelease, FreeingReleasesCompiledTreesButNotSharedOnes)
{
  WseFilter *filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", nullptr, "d", "tns1:A");
  wse_filter_add_message_content(filter, "c", "t");
  auto *topic = static_cast<WseTopicFilter *>(filter->topic_filters->data);
  auto *content = static_cast<WseContentFilter *>(filter->content_filters->data);
  topic->compiled = true_const_new();
  content->compiled = false_const_new();
  auto kept = wse::Ref<Expression>::borrow(content->compiled);
  wse_filter_free(filter);
  EXPECT_EQ(G_OBJECT(kept.get())->ref_count, 1u);
}

TEST(ErrorDomain, QuarkString)
{
  EXPECT_STREQ(g_quark_to_string(WSE_ERROR), "ws-event-error-quark");
  EXPECT_EQ(WSE_ERROR_TOPIC_DIALECT, 0);
  EXPECT_EQ(WSE_ERROR_NO_MATCH, 4);
  EXPECT_EQ(WSE_ERROR_TOO_COMPLEX, 5);
}

} // namespace
