// SPDX-License-Identifier: MIT
#include "parse_leak_check.h"
#include "wse_config.h"

#include <ostream>
#include <string>

using wse::Expression;
using wse::wse_content_filter_parse;
using wse::wse_content_filter_parse_conjunction;
using wse::wse_content_filter_parse_full;
using wse::WseContentParseReport;

namespace {

using wse_test::ParseLeakCheck;
using wse_test::printed;

// Item tests on names x, y and z, for the rows about the outer connectives.
const std::string X = "boolean(//SimpleItem[@Name=\"x\"])";
const std::string Y = "boolean(//SimpleItem[@Name=\"y\"])";
const std::string Z = "boolean(//SimpleItem[@Name=\"z\"])";

std::string item(const std::string &predicate)
{
  return "boolean(//SimpleItem[" + predicate + "])";
}

struct TreeRow {
  std::string name;
  std::string text;
  std::string tree;
};

void PrintTo(const TreeRow &row, std::ostream *out)
{
  *out << row.name;
}

class ParsedTree : public ParseLeakCheck, public testing::WithParamInterface<TreeRow> {};

TEST_P(ParsedTree, PrintsAsExpected)
{
  char *message = nullptr;
  Expression *tree = wse_content_filter_parse(GetParam().text.c_str(), &message);
  EXPECT_EQ(message, nullptr) << message;
  g_free(message);
  EXPECT_EQ(printed(tree), GetParam().tree) << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Parser, ParsedTree,
    testing::Values(
        TreeRow{"NameAndValue", item("@Name=\"A\" and @Value=\"B\""), "'A' == 'B' == NULL"},
        TreeRow{"ValueAndName", item("@Value=\"B\" and @Name=\"A\""), "'A' == 'B' == NULL"},
        TreeRow{"NameOnly", item("@Name=\"A\""), "'A' == NULL == NULL"},
        TreeRow{"ValueOnly", item("@Value=\"B\""), "NULL == 'B' == NULL"},
        TreeRow{"EmptyName", item("@Name=\"\""), "'' == NULL == NULL"},
        TreeRow{"SameNameTwice", item("@Name=\"A\" and @Name=\"A\""), "'false'"},
        TreeRow{"TwoNames", item("@Name=\"A\" and @Name=\"B\""), "'false'"},
        TreeRow{"ThirdComparisonConflicts", item("@Name=\"A\" and @Value=\"B\" and @Value=\"C\""),
                "and('false', NULL == 'C' == NULL)"},
        TreeRow{"NameWithValueChoice", item("@Name=\"A\" and (@Value=\"1\" or @Value=\"2\")"),
                "and(or('A' == '1' == NULL, 'A' == '2' == NULL), 'A' == NULL == NULL)"},
        TreeRow{"ChoiceWithNestedConflict",
                item("@Name=\"A\" and (@Value=\"1\" or (@Value=\"2\" and @Value=\"3\"))"),
                "and(or('A' == '1' == NULL, 'false'), 'A' == NULL == NULL)"},
        TreeRow{"NameOrValue", item("@Name=\"A\" or @Value=\"B\""),
                "or('A' == NULL == NULL, NULL == 'B' == NULL)"},
        TreeRow{"TwoItemsInOnePredicate",
                item("(@Name=\"A\" and @Value=\"B\") or (@Name=\"C\" and @Value=\"D\")"),
                "or('A' == 'B' == NULL, 'C' == 'D' == NULL)"},
        TreeRow{"NegatedValueTakesTheName", item("@Name=\"A\" and not(@Value=\"B\")"),
                "and(not('A' == 'B' == NULL), 'A' == NULL == NULL)"},
        TreeRow{"NegatedValueInParentheses", item("@Name=\"A\" and not((@Value=\"B\"))"),
                "and(not('A' == 'B' == NULL), 'A' == NULL == NULL)"},
        TreeRow{"NegationBeforeTheName", item("not(@Value=\"B\") and @Name=\"A\""),
                "and(not('A' == 'B' == NULL), 'A' == NULL == NULL)"},
        TreeRow{"NegatedSecondName", item("@Name=\"A\" and not(@Name=\"B\")"),
                "and(not('false'), 'A' == NULL == NULL)"},
        TreeRow{"NegatedChoice", item("@Name=\"A\" and not(@Value=\"B\" or @Value=\"C\")"),
                "and(not(or('A' == 'B' == NULL, 'A' == 'C' == NULL)), 'A' == NULL == NULL)"},
        TreeRow{"DoubleNegation", item("@Name=\"A\" and not(not(@Value=\"B\"))"),
                "and(not(not('A' == 'B' == NULL)), 'A' == NULL == NULL)"},
        TreeRow{"NegationAlone", item("not(@Value=\"B\")"), "not(NULL == 'B' == NULL)"},
        TreeRow{"ElementItem", "boolean(//ElementItem[@Name=\"A\"])", "'false'"},
        TreeRow{"PrefixedPath", "boolean(//tt:SimpleItem[@Name=\"A\"])", "'A' == NULL == NULL"},
        TreeRow{"NegatedItemTest", "not(" + item("@Name=\"A\"") + ")", "not('A' == NULL == NULL)"},
        TreeRow{"AndBindsTighter", X + " and " + Y + " or " + Z,
                "or(and('x' == NULL == NULL, 'y' == NULL == NULL), 'z' == NULL == NULL)"},
        TreeRow{"OrGroupsLeft", X + " or " + Y + " or " + Z,
                "or(or('x' == NULL == NULL, 'y' == NULL == NULL), 'z' == NULL == NULL)"},
        TreeRow{"AndGroupsLeft", X + " and " + Y + " and " + Z,
                "and(and('x' == NULL == NULL, 'y' == NULL == NULL), 'z' == NULL == NULL)"},
        TreeRow{"ParenthesesGroup", X + " and (" + Y + " or " + Z + ")",
                "and('x' == NULL == NULL, or('y' == NULL == NULL, 'z' == NULL == NULL))"},
        TreeRow{"ItemsStaySeparate", item("@Name=\"A\"") + " and " + item("@Value=\"B\""),
                "and('A' == NULL == NULL, NULL == 'B' == NULL)"},
        TreeRow{"StringBytesKept", item("@Value=\"a\\ b'\xc3\xa9\t\""),
                "NULL == 'a\\ b'\xc3\xa9\t' == NULL"},
        TreeRow{"GluedKeywords", "not(" + X + ")and(" + Y + ")",
                "and(not('x' == NULL == NULL), 'y' == NULL == NULL)"}),
    wse_test::row_name<TreeRow>);

struct MessageRow {
  std::string name;
  std::string text;
  std::string message;
};

void PrintTo(const MessageRow &row, std::ostream *out)
{
  *out << row.name;
}

class SyntaxError : public ParseLeakCheck, public testing::WithParamInterface<MessageRow> {};

TEST_P(SyntaxError, NamesPlaceAndCause)
{
  char *message = nullptr;
  Expression *tree = wse_content_filter_parse(GetParam().text.c_str(), &message);
  EXPECT_EQ(printed(tree), "(none)");
  EXPECT_STREQ(message, GetParam().message.c_str()) << "text: " << GetParam().text;
  g_free(message);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, SyntaxError,
    testing::Values(
        MessageRow{"EmptyText", "",
                   "around character 0: syntax error, unexpected $end, expecting boolean or not "
                   "or ("},
        MessageRow{"UnknownFirstCharacter", "x",
                   "around character 0: syntax error, unexpected FAIL_TO_MATCH_TOKEN, expecting "
                   "boolean or not or ("},
        MessageRow{"ClosingParenthesisMissing", "boolean(//SimpleItem[@Name=\"A\"]",
                   "around character 31: syntax error, unexpected $end, expecting )"},
        MessageRow{"PredicateMissing", "boolean(//SimpleItem)",
                   "around character 20: syntax error, unexpected ), expecting ["},
        MessageRow{"ComparisonsWithoutConnective", item("@Name=\"A\" @Value=\"B\""),
                   "around character 31: syntax error, unexpected @Value, expecting or or ]"},
        MessageRow{"UnquotedString", item("@Name=A"),
                   "around character 27: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                   "expecting STRING"},
        MessageRow{"EqualsSignMissing", item("@Name"),
                   "around character 26: syntax error, unexpected ], expecting ="},
        MessageRow{"StringWithoutEqualsSign", item("@Name \"a\""),
                   "around character 27: syntax error, unexpected STRING, expecting ="},
        MessageRow{"EmptyPredicate", item(""),
                   "around character 21: syntax error, unexpected ], expecting not or ( or @Name "
                   "or @Value"},
        MessageRow{"OrWithoutOperand", item("@Name=\"a\" or"),
                   "around character 33: syntax error, unexpected ], expecting not or ( or @Name "
                   "or @Value"},
        MessageRow{"NotWithoutParenthesis", "not " + item("@Name=\"A\""),
                   "around character 4: syntax error, unexpected boolean, expecting ("},
        MessageRow{"NoPath", "boolean(x",
                   "around character 8: syntax error, unexpected FAIL_TO_MATCH_TOKEN, expecting "
                   "//SimpleItem or //ElementItem"},
        MessageRow{"AndAtTheEnd", item("@Name=\"A\"") + " and",
                   "around character 36: syntax error, unexpected $end, expecting boolean or not "
                   "or ("},
        MessageRow{"TwoItemTestsWithoutConnective", item("@Name=\"A\"") + item("@Name=\"B\""),
                   "around character 32: syntax error, unexpected boolean, expecting $end"},
        MessageRow{"ExtraClosingParenthesis", item("@Name=\"A\"") + ")",
                   "around character 32: syntax error, unexpected ), expecting $end"},
        MessageRow{"OpeningParenthesisNotClosed", "(" + item("@Name=\"A\""),
                   "around character 33: syntax error, unexpected $end, expecting or or )"},
        MessageRow{"ElementItemWithoutString", "boolean(//ElementItem[@Name=])",
                   "around character 28: syntax error, unexpected ], expecting STRING"},
        MessageRow{"StringCutByLineFeed", item("@Name=\"A\n\""),
                   "around character 27: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                   "expecting STRING"},
        MessageRow{"UpperCaseKeyword", item("@Name=\"A\" AND @Value=\"B\""),
                   "around character 31: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                   "expecting or or ]"},
        MessageRow{"PrefixSwallowsThePredicate", "boolean(//tt:SimpleItem[@Name=\"a:SimpleItem\"])",
                   "around character 43: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                   "expecting ["},
        // Nodes of several unfinished connectives are still registered when this fails.
        MessageRow{"FailureDeepInsideConnectives",
                   item("@Name=\"A\"") + " or (" + item("@Value=\"B\"") + " and not(" +
                       item("@Name=\"C\" and @Value=\"D\"") + " x",
                   "around character 127: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                   "expecting or or )"}),
    wse_test::row_name<MessageRow>);

// Nesting around one item test: the deepest point of the stacks holds the start state, one entry
// per opening parenthesis and the seven symbols of boolean ( //SimpleItem [ @Name = STRING.
std::string nested(std::size_t depth)
{
  return std::string(depth, '(') + item("@Name=\"A\"") + std::string(depth, ')');
}

TEST_F(ParseLeakCheck, StacksGrowToTenThousandEntries)
{
  char *message = nullptr;
  EXPECT_EQ(printed(wse_content_filter_parse(nested(9991).c_str(), &message)),
            "'A' == NULL == NULL");
  EXPECT_EQ(message, nullptr);

  const std::string too_deep = nested(9992);
  EXPECT_EQ(printed(wse_content_filter_parse(too_deep.c_str(), &message)), "(none)");
  // The last entry is filled by the string, the token delivered last.
  EXPECT_EQ(message ? std::string(message) : "(none)",
            "around character " + std::to_string(too_deep.find('"')) + ": memory exhausted");
  g_free(message);
}

// Exhaustion with thousands of registered nodes and consumed strings releases them all.
TEST_F(ParseLeakCheck, ExhaustedStacksReleaseEverything)
{
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += item("@Name=\"A\" and @Value=\"" + std::to_string(i) + "\"") + " or (";
  char *message = nullptr;
  EXPECT_EQ(printed(wse_content_filter_parse(text.c_str(), &message)), "(none)");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(g_str_has_suffix(message, ": memory exhausted")) << message;
  g_free(message);
}

// Item tests nested in "or (" k times: the tree is k + 1 deep (an item test of one comparison
// is 1).
std::string nested_disjunctions(int k)
{
  std::string text;
  for (int i = 0; i < k; ++i)
    text += item("@Value=\"" + std::to_string(i) + "\"") + " or (";
  return text + item("@Name=\"last\"") + std::string(k, ')');
}

TEST_F(ParseLeakCheck, DeepNestingAtTheLimitParses)
{
  const int depth = WSE_MAX_FILTER_DEPTH - 1;
  char *message = nullptr;
  const std::string tree =
      printed(wse_content_filter_parse(nested_disjunctions(depth).c_str(), &message));
  EXPECT_EQ(message, nullptr);
  EXPECT_TRUE(g_str_has_prefix(tree.c_str(), "or(NULL == '0' == NULL, or(NULL == '1' == NULL, "));
  const std::string innermost = "or(NULL == '" + std::to_string(depth - 1) +
                                "' == NULL, 'last' == NULL == NULL" + std::string(depth, ')');
  EXPECT_TRUE(g_str_has_suffix(tree.c_str(), innermost.c_str()));
}

// Past the depth limit no tree is built; what was built is released.
TEST_F(ParseLeakCheck, DeeperTreesAreTooComplex)
{
  const std::string chain_of_ands = [] {
    std::string text = item("@Name=\"A\"");
    for (int i = 0; i < WSE_MAX_FILTER_DEPTH; ++i)
      text += " and " + item("@Value=\"" + std::to_string(i) + "\"");
    return text;
  }();
  std::string nots;
  for (int i = 0; i < WSE_MAX_FILTER_DEPTH; ++i)
    nots += "not(";
  nots += item("@Name=\"A\"") + std::string(WSE_MAX_FILTER_DEPTH, ')');

  for (const std::string &text : {nested_disjunctions(WSE_MAX_FILTER_DEPTH), chain_of_ands, nots}) {
    char *message = nullptr;
    WseContentParseReport report = {};
    EXPECT_EQ(printed(wse_content_filter_parse_full(text.c_str(), &message, &report)), "(none)");
    EXPECT_TRUE(report.too_complex);
    EXPECT_STREQ(message, WSE_TOO_COMPLEX_DEPTH);
    g_free(message);
  }
}

// item tests [first, first + count) joined by keyword, balanced so that no bound on depth
// answers first.
std::string balanced(int first, int count, const char *keyword)
{
  if (count == 1)
    return item("@Name=\"k\" and @Value=\"" + std::to_string(first) + "\"");
  const int half = count / 2;
  return "(" + balanced(first, half, keyword) + ") " + keyword + " (" +
         balanced(first + half, count - half, keyword) + ")";
}

// The tests of a text are counted as its item tests are made: the most tests parse, and a text
// of more stops at the first test past the bound, before the rest is read (here: a syntax
// error at its end, which a parse to the end would report).
TEST_F(ParseLeakCheck, MoreTestsThanTheBoundStopTheParse)
{
  char *message = nullptr;
  Expression *tree = wse_content_filter_parse(balanced(0, WSE_MAX_TESTS, "or").c_str(), &message);
  EXPECT_EQ(message, nullptr) << message;
  EXPECT_NE(tree, nullptr);
  g_clear_object(&tree);
  for (const char *keyword : {"and", "or"}) {
    SCOPED_TRACE(keyword);
    WseContentParseReport report = {};
    const std::string text = balanced(0, WSE_MAX_TESTS + 1, keyword) + " and and";
    EXPECT_EQ(printed(wse_content_filter_parse_full(text.c_str(), &message, &report)), "(none)");
    EXPECT_TRUE(report.too_complex);
    EXPECT_STREQ(message, WSE_TOO_COMPLEX_TESTS);
    g_free(message);
  }
}

std::string repeat(const std::string &piece, int n)
{
  std::string text;
  for (int i = 0; i < n; ++i)
    text += piece;
  return text;
}

// Where each rule that can fail first fails, followed by more of the same level: a parse must
// stop at the failure, its last token read within the failing text (the failing construct and
// the lookahead its rule needs), since whatever it read on would be built on a failure. A rule
// that went on would read into the rest, up to the next action that checks.
struct StopRow {
  std::string name;
  std::string failing;
  std::string rest;
  const char *message;
  bool conjunction; // parsed as an eventcontent= value, whose top chain may pass the bound
};

void PrintTo(const StopRow &row, std::ostream *out)
{
  *out << row.name;
}

class FailureStopsTheParse : public ParseLeakCheck, public testing::WithParamInterface<StopRow> {};

TEST_P(FailureStopsTheParse, AtTheFailingRule)
{
  const StopRow &row = GetParam();
  const std::string text = row.failing + row.rest;
  char *message = nullptr;
  WseContentParseReport report;
  if (row.conjunction) {
    GPtrArray *trees = g_ptr_array_new();
    EXPECT_FALSE(wse_content_filter_parse_conjunction(text.c_str(), &message, &report, trees));
    EXPECT_EQ(trees->len, 0u);
    g_ptr_array_free(trees, TRUE);
  } else {
    EXPECT_EQ(printed(wse_content_filter_parse_full(text.c_str(), &message, &report)), "(none)");
  }
  EXPECT_TRUE(report.too_complex);
  EXPECT_STREQ(message, row.message);
  EXPECT_LT(report.stop, static_cast<int>(row.failing.size()));
  g_free(message);
}

// count comparisons on values joined by "or", balanced so that no bound on depth answers first.
std::string balanced_values(int count)
{
  if (count == 1)
    return "@Value=\"v\"";
  return "(" + balanced_values(count / 2) + ") or (" + balanced_values(count - count / 2) + ")";
}

// As deep as the bound: a filter expression, and a predicate.
const std::string kDeep =
    repeat("not(", WSE_MAX_FILTER_DEPTH - 1) + X + std::string(WSE_MAX_FILTER_DEPTH - 1, ')');
const std::string kDeepPredicate = repeat("not(", WSE_MAX_FILTER_DEPTH - 1) + "@Name=\"a\"" +
                                   std::string(WSE_MAX_FILTER_DEPTH - 1, ')');
const std::string kLong(WSE_MAX_TREE_BYTES / 4, 'n');

INSTANTIATE_TEST_SUITE_P(
    Parse, FailureStopsTheParse,
    testing::Values(
        StopRow{"Or", kDeep + " or " + X + " or", " " + Y, WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"And", kDeep + " and " + X + " and", " " + Y, WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"Not", "not(" + kDeep + ")", " and " + Y, WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"Group", "(" + X + repeat(" and " + Y, WSE_MAX_FILTER_DEPTH) + ")", " and " + Z,
                WSE_TOO_COMPLEX_DEPTH, true},
        StopRow{"PredicateOr", "boolean(//SimpleItem[" + kDeepPredicate + " or @Value=\"1\" or",
                " @Value=\"2\"])", WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"PredicateAnd", "boolean(//SimpleItem[" + kDeepPredicate + " and @Value=\"1\" and",
                " @Value=\"2\"])", WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"PredicateNot", "boolean(//SimpleItem[not(" + kDeepPredicate + ")",
                " and @Value=\"2\"])", WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"PredicateGroup", "boolean(//SimpleItem[(" + kDeepPredicate + ")",
                " and @Value=\"2\"])", WSE_TOO_COMPLEX_DEPTH, false},
        StopRow{"ItemTestTests",
                "boolean(//SimpleItem[@Name=\"k\" and (" + balanced_values(WSE_MAX_TESTS) + ")]",
                ") and " + Y, WSE_TOO_COMPLEX_TESTS, false},
        StopRow{"ItemTestTreeBytes",
                "boolean(//SimpleItem[@Name=\"" + kLong +
                    "\" and (@Value=\"1\" or @Value=\"2\" or "
                    "@Value=\"3\" or @Value=\"4\")]",
                ") and " + Y, WSE_TOO_COMPLEX_TREE_BYTES, false}),
    wse_test::row_name<StopRow>);

// The bytes a tree owns are counted before the merge copies them, against what the caller
// allows; an accepted parse hands back what is left, exactly.
TEST_F(ParseLeakCheck, TreeBytesAreCountedAgainstTheAllowance)
{
  // A name completes each of the three values and stands alone once: 4 copies of 4 bytes
  // with the NUL, and three values of 2.
  const std::string text = item("@Name=\"abc\" and (@Value=\"1\" or @Value=\"2\" or @Value=\"3\")");
  const guint64 bytes = 4 * 4 + 3 * 2;
  for (guint64 allowance : {bytes, bytes + 10, bytes - 1}) {
    SCOPED_TRACE(allowance);
    char *message = nullptr;
    WseContentParseReport report;
    report.tree_bytes_left = allowance;
    Expression *tree = wse_content_filter_parse_full(text.c_str(), &message, &report);
    if (allowance >= bytes) {
      EXPECT_EQ(printed(tree), "and(or(or('abc' == '1' == NULL, 'abc' == '2' == NULL), "
                               "'abc' == '3' == NULL), 'abc' == NULL == NULL)");
      EXPECT_EQ(report.tree_bytes_left, allowance - bytes);
      EXPECT_EQ(message, nullptr);
    } else {
      EXPECT_EQ(tree, nullptr);
      EXPECT_TRUE(report.too_complex);
      EXPECT_EQ(report.tree_bytes_left, allowance);
      EXPECT_STREQ(message, WSE_TOO_COMPLEX_TREE_BYTES);
    }
    g_free(message);
  }
}

// The parse copies the text and leaves the caller's alone.
TEST_F(ParseLeakCheck, TextIsNotModified)
{
  const std::string original = item("@Name=\"A\" and @Value=\"B\"");
  std::string text = original;
  char *message = nullptr;
  EXPECT_EQ(printed(wse_content_filter_parse(text.c_str(), &message)), "'A' == 'B' == NULL");
  EXPECT_EQ(text, original);
}

} // namespace
