// SPDX-License-Identifier: MIT
// Topic entries: compilation by dialect, errors, the compiled tree in a conjunction, and the
// topic text written back from it.
#include "topic/topic_filter.h"

#include "filter/filter.h"
#include "support/node_count.h"
#include "topic/printed_form.h"
#include "util/gobject_ptr.h"
#include "wse_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

using wse::and_op_get_children;
using wse::and_op_new;
using wse::Expression;
using wse::wse_topic_filter_compile;
using wse::wse_topic_filter_free;
using wse::wse_topic_filter_new;
using wse::wse_topic_filter_to_subscription;
using wse::wse_topic_filter_to_url_params;
using wse::wse_topic_render_path;
using wse::WseTopicFilter;

namespace {

using Node = wse::Ref<Expression>;
using wse_test::printed;

// Runs topic entries through compiling, adding to a subscription and writing to URL parameters,
// and checks the trees, texts and errors that come out. The rendering tests write an entry back as
// text, parse that text again and compare the two trees. The failure tests share
// expect_every_use_fails, which repeats each call to show that a failure leaves no trace. Entry
// owns the entries and Node the trees; both must be released by the end of a test body, because
// the fixtures compare the number of live nodes afterwards.
struct EntryDeleter {
  void operator()(WseTopicFilter *entry) const { wse_topic_filter_free(entry); }
};
using Entry = std::unique_ptr<WseTopicFilter, EntryDeleter>;

// The prefixes are fixed to onvif and vimo, so the expressions in the tables have to use these two
// words.
Entry make_entry(const char *dialect, const char *expression)
{
  return Entry(wse_topic_filter_new("onvif", "vimo", dialect, expression));
}

struct RenderCase {
  const char *name;
  const char *dialect;
  const char *stored;
  // The text expected back. It differs from the stored one where a prefix repeats that of the
  // level above.
  const char *rendered;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RenderCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const RenderCase &c, std::ostream *os)
{
  *os << c.stored;
}

// A prefix is written only where the name space changes from one level to the next.
// "onvif:A/onvif:B" comes back as "onvif:A/B", while "vimo:A/onvif:B/C" keeps both prefixes and C
// follows onvif.
const RenderCase kRenderCases[] = {
    {"TwoLevels", WSE_DIALECT_CONCRETE_SET, "onvif:A/B", "onvif:A/B"},
    {"RepeatedPrefixDropped", WSE_DIALECT_CONCRETE_SET, "onvif:A/onvif:B", "onvif:A/B"},
    {"Descendants", WSE_DIALECT_CONCRETE_SET, "onvif:A//.", "onvif:A//."},
    {"TwoPaths", WSE_DIALECT_CONCRETE_SET, "onvif:A|vimo:B", "onvif:A|vimo:B"},
    {"VendorBelow", WSE_DIALECT_CONCRETE_SET, "onvif:A/vimo:B/X", "onvif:A/vimo:B/X"},
    {"VendorRepeated", WSE_DIALECT_CONCRETE_SET, "onvif:A/vimo:B/vimo:X", "onvif:A/vimo:B/X"},
    {"Everything", WSE_DIALECT_CONCRETE_SET, "//.", "//."},
    {"Mixed", WSE_DIALECT_CONCRETE_SET, "vimo:C/D//.|onvif:A|//.", "vimo:C/D//.|onvif:A|//."},
    {"SwitchBack", WSE_DIALECT_CONCRETE_SET, "vimo:A/onvif:B/C", "vimo:A/onvif:B/C"},
    {"TrailingDotLevel", WSE_DIALECT_CONCRETE_SET, "onvif:A/.", "onvif:A/."},
    {"ConcreteTwoLevels", WSE_DIALECT_CONCRETE, "onvif:A/B", "onvif:A/B"},
    {"ConcreteSwitchBack", WSE_DIALECT_CONCRETE, "onvif:A/vimo:B/onvif:C",
     "onvif:A/vimo:B/onvif:C"},
};

class TopicRenderTest : public wse_test::NodeLeakCheck,
                        public testing::WithParamInterface<RenderCase> {};

TEST_P(TopicRenderTest, WritesTextThatParsesToTheSameTree)
{
  const RenderCase &c = GetParam();
  Entry entry = make_entry(c.dialect, c.stored);
  // The builder starts with some text to show that rendering appends and does not replace.
  wse::GStringPtr builder(g_string_new("eventtopic="));
  // The entry was not compiled beforehand; this call does it, and the tree comparison below relies
  // on the result.
  ASSERT_TRUE(wse_topic_filter_to_url_params(entry.get(), builder.get(), nullptr));
  EXPECT_EQ(std::string(builder->str), std::string("eventtopic=") + c.rendered);

  // Parsed under the same dialect, because the two dialects build different trees.
  Entry again = make_entry(c.dialect, c.rendered);
  ASSERT_TRUE(wse_topic_filter_compile(again.get(), nullptr));
  EXPECT_EQ(printed(again->compiled), printed(entry->compiled));
  wse::GStringPtr rendered_again(g_string_new(nullptr));
  ASSERT_TRUE(wse_topic_filter_to_url_params(again.get(), rendered_again.get(), nullptr));
  // Rendering is stable: text that has been rendered once comes back unchanged.
  EXPECT_STREQ(rendered_again->str, c.rendered);
}

INSTANTIATE_TEST_SUITE_P(Entries, TopicRenderTest, testing::ValuesIn(kRenderCases),
                         [](const testing::TestParamInfo<RenderCase> &info) {
                           // The case name becomes part of the test's name, so it has to be unique
                           // in the table and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

class TopicFilterTest : public wse_test::NodeLeakCheck {};

TEST_F(TopicFilterTest, RendersAnEmptyConjunctionAsEverything)
{
  // A conjunction without level tests also lacks the closing test that would limit the depth, so
  // it stands for every topic and is written as "//.".
  Node empty = Node::take(and_op_new(nullptr));
  wse::GStringPtr builder(g_string_new("x"));
  wse_topic_render_path(builder.get(), empty.get());
  EXPECT_STREQ(builder->str, "x//.");
}

// Every use of a failing entry gives the same error and leaves the entry, the builder and the
// conjunction as they were.
void expect_every_use_fails(WseTopicFilter *entry, int code, const std::string &message)
{
  Node conjunction = Node::take(and_op_new(nullptr));
  wse::GStringPtr builder(g_string_new("eventtopic="));
  // The second round shows that a failed compilation is not taken for a finished one and gives the
  // same error again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each call gets its own location, since GLib wants an error pointer to be NULL when it is
    // passed in.
    GError *compile_error = nullptr, *subscription_error = nullptr, *params_error = nullptr;
    EXPECT_FALSE(wse_topic_filter_compile(entry, &compile_error));
    EXPECT_FALSE(wse_topic_filter_to_subscription(entry, conjunction.get(), &subscription_error));
    EXPECT_FALSE(wse_topic_filter_to_url_params(entry, builder.get(), &params_error));
    for (GError *raw : {compile_error, subscription_error, params_error}) {
      // Takes ownership, so the error is freed at the end of each pass.
      wse::GErrorPtr error(raw);
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->domain, WSE_ERROR);
      EXPECT_EQ(error->code, code);
      EXPECT_STREQ(error->message, message.c_str());
    }
    // Without a location the error is dropped, the result is the same.
    EXPECT_FALSE(wse_topic_filter_to_subscription(entry, conjunction.get(), nullptr));
    // A failed entry keeps no tree, not even a partly built one.
    EXPECT_EQ(entry->compiled, nullptr);
  }
  EXPECT_EQ(printed(conjunction.get()), "and()");
  EXPECT_STREQ(builder->str, "eventtopic=");
}

TEST_F(TopicFilterTest, RejectsDialectsOtherThanTheTwoUris)
{
  // This string and upper own the text that the array below points to, so they have to live as
  // long as the loop.
  const std::string trailing_slash = std::string(WSE_DIALECT_CONCRETE_SET) + "/";
  wse::GCharPtr upper(g_ascii_strup(WSE_DIALECT_CONCRETE, -1));
  // The dialect is compared exactly: other case, an added slash or a leading space is enough for a
  // refusal.
  const char *const dialects[] = {
      nullptr,
      "",
      upper.get(),
      "http://www.onvif.org/ver10/tev/topicExpression/concreteSet",
      trailing_slash.c_str(),
      "http://docs.oasis-open.org/wsn/t-1/TopicExpression/",
      " " WSE_DIALECT_CONCRETE,
  };
  for (const char *dialect : dialects) {
    SCOPED_TRACE(dialect != nullptr ? dialect : "(absent)");
    // An absent and an empty dialect are both reported as 'NULL'.
    std::string quoted = dialect != nullptr && *dialect != '\0' ? dialect : "NULL";
    // The expression would parse: the dialect is judged first.
    Entry entry = make_entry(dialect, "onvif:A");
    expect_every_use_fails(entry.get(), WSE_ERROR_TOPIC_DIALECT,
                           "topic expression dialect '" + quoted + "' not supported");
  }
}

TEST_F(TopicFilterTest, ReportsTheStoredTextWhenParsingFails)
{
  struct {
    const char *dialect;
    const char *expression;
  } const cases[] = {
      {WSE_DIALECT_CONCRETE_SET, "onvif:A B"}, {WSE_DIALECT_CONCRETE_SET, "onvif:A|x:B"},
      {WSE_DIALECT_CONCRETE, "onvif:A//."},    {WSE_DIALECT_CONCRETE, "onvif:A\xff"},
      {WSE_DIALECT_CONCRETE_SET, ""},          {WSE_DIALECT_CONCRETE_SET, nullptr},
  };
  for (const auto &c : cases) {
    const char *shown = c.expression != nullptr ? c.expression : "NULL";
    SCOPED_TRACE(shown);
    Entry entry = make_entry(c.dialect, c.expression);
    expect_every_use_fails(entry.get(), WSE_ERROR_TOPIC_PARSE,
                           std::string("failed to parse topic expression '") + shown + "'");
  }
}

TEST_F(TopicFilterTest, ParseErrorQuotesTheNormalizedText)
{
  std::unique_ptr<WseFilter, void (*)(WseFilter *)> filter(wse_filter_new(), wse_filter_free);
  // The filter replaces the caller's prefixes tns1 and tnsvimo by onvif and vimo before it stores
  // the text, so the error shows the replaced form.
  wse_filter_add_topic_expression(filter.get(), "tns1", "tnsvimo", WSE_DIALECT_CONCRETE_SET,
                                  "tns1:A/tnsvimo:B C");
  // The entry still belongs to the filter, so it is used through a plain pointer and not put into
  // an Entry.
  auto *entry = static_cast<WseTopicFilter *>(filter->topic_filters->data);
  expect_every_use_fails(entry, WSE_ERROR_TOPIC_PARSE,
                         "failed to parse topic expression 'onvif:A/vimo:B C'");
}

TEST_F(TopicFilterTest, CompilesOnceAndSharesTheTree)
{
  Entry entry = make_entry(WSE_DIALECT_CONCRETE_SET, "onvif:A/vimo:B");
  Node conjunction = Node::take(and_op_new(nullptr));
  ASSERT_TRUE(wse_topic_filter_to_subscription(entry.get(), conjunction.get(), nullptr));
  // Kept only to compare addresses later; the entry goes on holding the tree.
  Expression *tree = entry->compiled;
  ASSERT_NE(tree, nullptr);

  wse::GStringPtr builder(g_string_new(nullptr));
  ASSERT_TRUE(wse_topic_filter_to_url_params(entry.get(), builder.get(), nullptr));
  ASSERT_TRUE(wse_topic_filter_compile(entry.get(), nullptr));
  ASSERT_TRUE(wse_topic_filter_to_subscription(entry.get(), conjunction.get(), nullptr));
  // The same address after three more uses shows that the entry was not compiled again.
  EXPECT_EQ(entry->compiled, tree);

  GSList *children = and_op_get_children(conjunction.get());
  ASSERT_EQ(g_slist_length(children), 2u);
  // Both children are the entry's own tree and not copies, so one node appears twice in the
  // conjunction.
  EXPECT_EQ(children->data, tree);
  EXPECT_EQ(children->next->data, tree);

  // The conjunction holds references of its own: the tree outlives the entry.
  const std::string path = wse_test::and_of(
      {wse_test::eq(0, "A", "onvif"), wse_test::eq(1, "B", "vimo"), wse_test::ne(2)});
  // Releasing the entry before printing is the point of the check: the tree now lives through the
  // conjunction alone.
  entry.reset();
  EXPECT_EQ(printed(conjunction.get()), "and(or(" + path + "), or(" + path + "))");
}

TEST_F(TopicFilterTest, ConcreteEntryAppendsOneConjunction)
{
  Entry entry = make_entry(WSE_DIALECT_CONCRETE, "onvif:A/B");
  Node conjunction = Node::take(and_op_new(nullptr));
  ASSERT_TRUE(wse_topic_filter_to_subscription(entry.get(), conjunction.get(), nullptr));
  // A concrete entry is one path, so its conjunction is added directly, without the "or" that a
  // concrete set puts around its paths. B has no prefix and takes over onvif from A.
  EXPECT_EQ(printed(conjunction.get()),
            "and(and('topic0' == 'A' == 'onvif', 'topic1' == 'B' == 'onvif', "
            "'topic2' != NULL != NULL))");
}

} // namespace
