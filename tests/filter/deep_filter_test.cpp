// SPDX-License-Identifier: MIT
// Hostile filters on a small thread stack: whatever the shape, a conversion succeeds or fails
// with an error, and never runs out of stack or memory.
#include "content/content_parse.h"
#include "filter/filter_support.h"
#include "platform_cgi.h"
#include "support/node_count.h"
#include "support/tree_depth.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using wse::Expression;
using wse::wse_content_filter_parse_full;
using wse_test::Subscription;

// Daemon threads on devices often have stacks of 128 KiB, musl's default. No walk recurses, so
// the sanitizer builds need no more: every case here also passes on 32 KiB under
// AddressSanitizer with UBSan and under ThreadSanitizer (16 KiB is too little under
// AddressSanitizer).
constexpr size_t kSmallStack = 128 * 1024;
constexpr size_t kMiB = 1024 * 1024;

void run_on_small_stack(const std::function<void()> &work)
{
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kSmallStack), 0);
  pthread_t thread;
  auto trampoline = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()> *>(&work)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string item(int i)
{
  return "boolean(//SimpleItem[@Name=\"k" + std::to_string(i % 7) + "\" and @Value=\"" +
         std::to_string(i) + "\"])";
}

// n item tests joined by one keyword: a tree as deep as the chain is long.
std::string chain(int n, const char *keyword)
{
  std::string text = item(0);
  for (int i = 1; i < n; ++i)
    text += std::string(" ") + keyword + " " + item(i);
  return text;
}

std::string chain_of_size(size_t bytes, const char *keyword)
{
  std::string text = item(0);
  for (int i = 1; text.size() < bytes; ++i)
    text += std::string(" ") + keyword + " " + item(i);
  return text;
}

// open (for example "not(") nested n times around one item test.
std::string nested(int n, const std::string &open)
{
  std::string text;
  for (int i = 0; i < n; ++i)
    text += open;
  return text + item(0) + std::string(n, ')');
}

// Alternating right-nested conjunctions and disjunctions: X and (X or (X and (...))).
std::string alternating(int n)
{
  std::string text;
  for (int i = 0; i < n; ++i)
    text += item(i) + (i % 2 ? " or (" : " and (");
  return text + item(n) + std::string(n, ')');
}

// The tests of the normal form of alternating(n) beside the one topic test of
// convert_on_small_stack: a conjunction adds its item test to every alternative below it, a
// disjunction adds an alternative of one test, and the topic adds its test to each.
long alternating_tests(int n)
{
  long alternatives = 1, tests = 1;
  for (int i = n - 1; i >= 0; --i) {
    if (i % 2) {
      ++alternatives;
      ++tests;
    } else {
      tests += alternatives;
    }
  }
  return tests + alternatives;
}

struct Outcome {
  bool ok = false;
  int code = -1;
  std::string message;
};

Outcome convert(WseFilter *filter)
{
  Outcome outcome;
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  outcome.ok = wse_filter_to_subscription(filter, &made, &error);
  Subscription owned(made);
  if (!outcome.ok) {
    outcome.code = error->code;
    outcome.message = error->message;
    g_error_free(error);
  }
  return outcome;
}

// Converts the content text, with a topic entry, on a small stack.
Outcome convert_on_small_stack(const std::string &text)
{
  Outcome outcome;
  run_on_small_stack([&] {
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    "tns1:Device//.");
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
    outcome = convert(filter);
  });
  return outcome;
}

class DeepFilter : public wse_test::NodeLeakCheck {};

// A way of nesting: the text of a content tree exactly depth levels deep, counting every node on
// the longest path from the root to a comparison.
struct Nesting {
  const char *name;
  std::string (*text)(int depth);
};

std::string repeat(const std::string &piece, int n)
{
  std::string text;
  for (int i = 0; i < n; ++i)
    text += piece;
  return text;
}

// One comparison: 1 deep.
const std::string kComparison = "@Name=\"a\"";
std::string simple(const std::string &predicate)
{
  return "boolean(//SimpleItem[" + predicate + "])";
}

// n comparisons, or n item tests, joined by keyword: a left-leaning chain n deep.
std::string joined(int n, const std::string &keyword, std::string (*operand)(int))
{
  std::string text = operand(0);
  for (int i = 1; i < n; ++i)
    text += " " + keyword + " " + operand(i);
  return text;
}
std::string value(int i)
{
  return "@Value=\"" + std::to_string(i) + "\"";
}
std::string negated_value(int i)
{
  return "not(" + value(i) + ")";
}
std::string item_of_value(int i)
{
  return simple(value(i));
}

const Nesting nestings[] = {
    {"NotAroundItemTests",
     [](int d) { return repeat("not(", d - 1) + simple(kComparison) + std::string(d - 1, ')'); }},
    {"ParenthesesAroundNot",
     [](int d) { return repeat("((not(", d - 1) + simple(kComparison) + repeat(")))", d - 1); }},
    {"AndChainOfItemTests", [](int d) { return joined(d, "and", item_of_value); }},
    {"OrChainOfItemTests", [](int d) { return joined(d, "or", item_of_value); }},
    {"NestedOrOfItemTests",
     [](int d) {
       std::string text;
       for (int i = 1; i < d; ++i)
         text += item_of_value(i) + " or (";
       return text + item_of_value(0) + std::string(d - 1, ')');
     }},
    {"NotInThePredicate",
     [](int d) { return simple(repeat("not(", d - 1) + kComparison + std::string(d - 1, ')')); }},
    // In a predicate, each pair of parentheses counts a level.
    {"ParenthesesInThePredicate",
     [](int d) { return simple(repeat("(", d - 1) + kComparison + std::string(d - 1, ')')); }},
    {"ParenthesesAroundNotInThePredicate",
     [](int d) {
       const int pairs = (d - 1) / 2, odd = (d - 1) % 2;
       return simple(repeat("(not(", pairs) + repeat("(", odd) + kComparison +
                     std::string(odd, ')') + repeat("))", pairs));
     }},
    {"OrChainInThePredicate", [](int d) { return simple(joined(d, "or", value)); }},
    // d - 1 negated comparisons under d - 2 conjunctions, and the not: d deep.
    {"AndChainInThePredicate", [](int d) { return simple(joined(d - 1, "and", negated_value)); }},
    {"NotInsideAndOutside",
     [](int d) {
       const int outside = d / 2, inside = d - 1 - outside;
       return repeat("not(", outside) +
              simple(repeat("not(", inside) + kComparison + std::string(inside, ')')) +
              std::string(outside, ')');
     }},
    // An element item counts its predicate as a simple item does; the or keeps the filter from
    // matching nothing.
    {"ElementItemPredicate",
     [](int d) {
       return simple(kComparison) + " or boolean(//ElementItem[" + repeat("not(", d - 2) +
              kComparison + std::string(d - 2, ')') + "])";
     }},
};

class DepthBound : public wse_test::NodeLeakCheck, public testing::WithParamInterface<Nesting> {};

// A tree of exactly the bound converts, on a small stack; one level more fails with code 5.
TEST_P(DepthBound, ExactInEveryWayOfNesting)
{
  const Nesting &nesting = GetParam();
  Outcome at = convert_on_small_stack(nesting.text(WSE_MAX_FILTER_DEPTH));
  EXPECT_TRUE(at.ok) << at.code << ": " << at.message;
  Outcome past = convert_on_small_stack(nesting.text(WSE_MAX_FILTER_DEPTH + 1));
  EXPECT_FALSE(past.ok);

  // The parse counts exactly the levels the text has, and the tree it keeps has no more.
  char *message = nullptr;
  wse::WseContentParseReport report;
  Expression *tree =
      wse_content_filter_parse_full(nesting.text(WSE_MAX_FILTER_DEPTH).c_str(), &message, &report);
  ASSERT_NE(tree, nullptr) << message;
  EXPECT_EQ(report.depth, static_cast<guint>(WSE_MAX_FILTER_DEPTH));
  EXPECT_LE(wse_test::tree_depth(tree), report.depth);
  g_object_unref(tree);
  EXPECT_EQ(past.code, WSE_ERROR_TOO_COMPLEX) << past.message;
  EXPECT_EQ(past.message, WSE_TOO_COMPLEX_DEPTH);
}

// The calls of the subscription read back from a filter's URL parameters, made on a small stack.
std::string read_back_on_small_stack(WseFilter *filter)
{
  std::string calls;
  run_on_small_stack([&] {
    char *params = nullptr;
    GError *error = nullptr;
    if (!wse_filter_to_url_params(filter, &params, &error)) {
      calls = "error " + std::to_string(error->code) + ": " + error->message;
      g_error_free(error);
      return;
    }
    const std::string text = params;
    g_free(params);
    const std::size_t content = text.find("eventcontent=");
    std::string topic_value, content_value;
    if (text.rfind("eventtopic=", 0) == 0)
      topic_value = text.substr(11, content == std::string::npos ? content : content - 12);
    if (content != std::string::npos)
      content_value = text.substr(content + 13);
    SubscribeExpression *made = nullptr;
    if (!wse_url_params_to_subscription(
            text.rfind("eventtopic=", 0) == 0 ? topic_value.c_str() : nullptr,
            content != std::string::npos ? content_value.c_str() : nullptr, &made, &error)) {
      calls = "error " + std::to_string(error->code) + ": " + error->message;
      g_error_free(error);
      return;
    }
    Subscription owned(made);
    calls = wse_test::calls(made);
  });
  return calls;
}

std::string calls_on_small_stack(WseFilter *filter)
{
  std::string calls;
  run_on_small_stack([&] { calls = wse_test::convert(filter); });
  return calls;
}

// Each entry may be as deep as the bound allows, and there may be as many as the bound on
// entries allows: what converts reads back from its URL parameters as the same subscription,
// although the joined content text is deeper than one entry may be.
TEST_F(DeepFilter, UrlParametersReadBackAtTheBounds)
{
  const std::string deepest = nestings[0].text(WSE_MAX_FILTER_DEPTH);
  struct Case {
    const char *name;
    std::vector<std::string> contents;
  };
  std::vector<Case> cases = {
      {"one entry at the bound", {deepest}},
      {"two entries at the bound", {deepest, nestings[5].text(WSE_MAX_FILTER_DEPTH)}},
      {"entries at the bound around shallow ones",
       {nestings[3].text(WSE_MAX_FILTER_DEPTH), item(1), deepest, item(2)}},
      {"as many simple entries as the depth bound", {}},
      {"the most entries beside the topic", {}},
  };
  for (int i = 0; i < WSE_MAX_FILTER_DEPTH; ++i)
    cases[3].contents.push_back(item(i));
  for (int i = 0; i < WSE_MAX_ENTRIES - 1; ++i)
    cases[4].contents.push_back(item(i));

  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    "tns1:Device/Trigger|tns1:Device/IO//.");
    for (const std::string &text : c.contents)
      wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
    const std::string expected = calls_on_small_stack(filter);
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
    EXPECT_EQ(read_back_on_small_stack(filter), expected);
  }
}

// Splitting the joined text changes nothing else: past its top chain of "and" it is bounded as
// any text, and a text with trailing tokens fails as before.
TEST_F(DeepFilter, UrlContentPastTheBoundOutsideItsTopChainFails)
{
  std::string joined;
  for (int i = 0; i < 2; ++i)
    joined += (i > 0 ? " and (" : "(") + nestings[0].text(WSE_MAX_FILTER_DEPTH) + ")";
  struct {
    std::string text;
    int code;
  } const cases[] = {
      {joined + " or " + item(0), WSE_ERROR_TOO_COMPLEX},
      {"(" + joined + ") and " + item(0), WSE_ERROR_TOO_COMPLEX},
      {"not(" + joined + ")", WSE_ERROR_TOO_COMPLEX},
      {joined + ")", WSE_ERROR_CONTENT_PARSE},
      {joined + " " + item(0), WSE_ERROR_CONTENT_PARSE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(c.text.size() - 60));
    wse::GCharPtr encoded(CGI_encode(c.text.c_str()));
    GError *error = nullptr;
    run_on_small_stack([&] {
      EXPECT_FALSE(wse_url_params_to_subscription(nullptr, encoded.get(), nullptr, &error));
    });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, c.code) << error->message;
    g_error_free(error);
  }
  // The joined text itself is too deep for one entry.
  EXPECT_EQ(convert_on_small_stack(joined).code, WSE_ERROR_TOO_COMPLEX);
}

INSTANTIATE_TEST_SUITE_P(DeepFilter, DepthBound, testing::ValuesIn(nestings),
                         [](const testing::TestParamInfo<Nesting> &info) {
                           return std::string(info.param.name);
                         });

TEST_F(DeepFilter, OrdinaryDepthsConvert)
{
  const std::string texts[] = {
      chain(WSE_MAX_FILTER_DEPTH / 2, "and"),   chain(WSE_MAX_FILTER_DEPTH / 2, "or"),
      nested(WSE_MAX_FILTER_DEPTH / 4, "not("), nested(100, "("),
      alternating(WSE_MAX_FILTER_DEPTH / 4),    nested(9000, "("),
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    Outcome outcome = convert_on_small_stack(text);
    EXPECT_TRUE(outcome.ok) << outcome.code << ": " << outcome.message;
  }
}

TEST_F(DeepFilter, TreesAtTheDepthLimitConvert)
{
  // At the limit in each shape the grammar nests (an item test is 3 deep); alternating
  // conjunctions and disjunctions may reach the bound on tests first, with
  // alternating_tests(n) tests.
  int alternations = 0;
  while (alternations + 1 <= WSE_MAX_FILTER_DEPTH - 3 &&
         alternating_tests(alternations + 1) <= WSE_MAX_TESTS)
    ++alternations;
  const std::string texts[] = {
      chain(WSE_MAX_FILTER_DEPTH - 2, "and"),
      chain(WSE_MAX_FILTER_DEPTH - 2, "or"),
      nested(WSE_MAX_FILTER_DEPTH - 3, "not("),
      alternating(alternations),
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    Outcome outcome = convert_on_small_stack(text);
    EXPECT_TRUE(outcome.ok) << outcome.code << ": " << outcome.message;
  }
  if (alternations < WSE_MAX_FILTER_DEPTH - 3) {
    EXPECT_EQ(convert_on_small_stack(alternating(alternations + 1)).message, WSE_TOO_COMPLEX_TESTS);
  }
}

// Texts past the bound on bytes are refused before they are read; the parser, which has no
// such bound, stops at its own bounds on a small stack too.
TEST_F(DeepFilter, MegabyteTextsFailWithAnError)
{
  struct {
    std::string text;
    bool too_complex; // for the parser alone: the depth bound, else a parse error
  } const cases[] = {
      {chain_of_size(kMiB, "and"), true},
      {chain_of_size(kMiB, "or"), true},
      {nested(WSE_MAX_FILTER_DEPTH, "not("), true},
      // Parentheses fill the parser's stacks before any deep tree exists.
      {std::string(kMiB, '('), false},
      {nested(kMiB / 4, "not("), false},
      {std::string(kMiB, 'x'), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    if (c.text.size() > WSE_MAX_FILTER_BYTES) {
      Outcome outcome = convert_on_small_stack(c.text);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.message, WSE_TOO_COMPLEX_FILTER_BYTES);
    }
    char *message = nullptr;
    wse::WseContentParseReport report = {};
    run_on_small_stack([&] {
      EXPECT_EQ(wse_content_filter_parse_full(c.text.c_str(), &message, &report), nullptr);
    });
    EXPECT_EQ(report.too_complex != FALSE, c.too_complex) << message;
    EXPECT_NE(message, nullptr);
    g_free(message);
  }
}

// Topics nest nothing: long paths and many alternatives up to the size bounds.
TEST_F(DeepFilter, LongTopicsConvert)
{
  std::string path = "tns1:a";
  for (int i = 1; i < WSE_MAX_TESTS - 1; ++i)
    path += "/a";
  std::string alternatives = "tns1:a0";
  for (int i = 1; i < WSE_MAX_DISJUNCTS; ++i)
    alternatives += "|tns1:a" + std::to_string(i);
  for (const std::string &text : {path, alternatives}) {
    bool ok = false;
    run_on_small_stack([&] {
      g_autoptr(WseFilter) filter = wse_filter_new();
      wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                      text.c_str());
      SubscribeExpression *made = nullptr;
      ok = wse_filter_to_subscription(filter, &made, nullptr);
      Subscription owned(made);
    });
    EXPECT_TRUE(ok) << text.substr(0, 40);
  }
}

// As many topic entries as the bounds on entries and tests let through, one test each: the
// longest runs of rewriting steps, whose disjunctions nest as deep as there are entries. One
// more fails.
TEST_F(DeepFilter, ManyTopicEntriesConvertUpToTheBound)
{
  const int most = MIN(WSE_MAX_ENTRIES, WSE_MAX_TESTS);
  for (int count : {most, most + 1}) {
    Outcome outcome;
    run_on_small_stack([&] {
      g_autoptr(WseFilter) filter = wse_filter_new();
      for (int i = 0; i < count; ++i)
        wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                        "tns1:a//.");
      outcome = convert(filter);
    });
    EXPECT_EQ(outcome.ok, count <= most) << count;
    if (!outcome.ok) {
      EXPECT_EQ(outcome.code, WSE_ERROR_TOO_COMPLEX) << count;
    }
  }
}

TEST_F(DeepFilter, BlowUpFailsFast)
{
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += (i ? " and (" : "(") + item(2 * i) + " or " + item(2 * i + 1) + ")";
  Outcome outcome = convert_on_small_stack(text);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.code, WSE_ERROR_TOO_COMPLEX);
  EXPECT_EQ(outcome.message, WSE_TOO_COMPLEX_DISJUNCTS);
}

TEST_F(DeepFilter, UrlParametersOfDeepFiltersReadBack)
{
  run_on_small_stack([] {
    g_autoptr(WseFilter) filter = wse_filter_new();
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, chain(20, "or").c_str());
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER,
                                   chain(WSE_MAX_FILTER_DEPTH - 2, "and").c_str());
    char *params = nullptr;
    ASSERT_TRUE(wse_filter_to_url_params(filter, &params, nullptr));
    std::string value = params + std::string("eventcontent=").size();
    g_free(params);
    SubscribeExpression *made = nullptr;
    GError *error = nullptr;
    EXPECT_TRUE(wse_url_params_to_subscription(nullptr, value.c_str(), &made, &error))
        << error->message;
    Subscription owned(made);
  });
}

} // namespace
