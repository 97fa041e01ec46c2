// SPDX-License-Identifier: MIT
// Topic expression texts to trees, both dialects, and the helpers the parsers are built from.
#include "topic/topic_parse.h"

#include "support/node_count.h"
#include "topic/literal_topic_parse.h"
#include "topic/printed_form.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using wse::Expression;
using wse::wse_topic_free_string_list;
using wse::wse_topic_level_name_spaces;
using wse::wse_topic_parse_concrete;
using wse::wse_topic_parse_concrete_set;
using wse::wse_topic_segment_prefix;
using wse::wse_topic_strip_prefix;

namespace {

using Node = wse::Ref<Expression>;
using Parser = Expression *(*)(const char *, const char *, const char *);
using wse_test::and_of;
using wse_test::eq;
using wse_test::ne;
using wse_test::or_of;
using wse_test::printed;

// These words serve twice: the parsers get them as the accepted prefixes, and the expected trees
// hold them as name spaces. "onvif:A" read with O must give a level 0 test for A in name space O.
constexpr const char *O = "onvif";
constexpr const char *V = "vimo";

// Both is used just for texts that each dialect rejects. An accepted text could not share one row,
// because the set parser wraps its conjunctions in or(...) and the concrete parser returns a bare
// and(...).
enum class Dialect { ConcreteSet, Concrete, Both };

// One row of the table. The name becomes part of the gtest name, so it must be unique and hold
// nothing but ASCII letters, digits and underscores.
struct ParseCase {
  const char *name;
  Dialect dialect;
  const char *text;
  const char *onvif_prefix;
  // A nullptr here means that no vendor word is declared. That also rules out prefixes below the
  // first level: "onvif:A/B" is then accepted, while "onvif:A/onvif:B" is rejected.
  const char *vimo_prefix;
  std::optional<std::string> expected; // printed tree; nullopt: rejected
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ParseCase.
// Without it a failing row would be shown as raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
  *os << c.name;
}

// Both leaves the switch by its break and gets the final return. With no default label, a compiler
// that checks enum switches can point out a newly added dialect.
std::vector<Parser> parsers_of(Dialect dialect)
{
  switch (dialect) {
  case Dialect::ConcreteSet:
    return {wse_topic_parse_concrete_set};
  case Dialect::Concrete:
    return {wse_topic_parse_concrete};
  case Dialect::Both:
    break;
  }
  return {wse_topic_parse_concrete_set, wse_topic_parse_concrete};
}

const auto kRejected = std::nullopt;

std::vector<ParseCase> parse_cases()
{
  const Dialect S = Dialect::ConcreteSet, C = Dialect::Concrete, B = Dialect::Both;
  // The number in each test is the level, counted from 0. A path closes with ne(n), where n is its
  // number of levels, so "onvif:A/B" ends in ne(2). A path ending in "//." has no closing test,
  // which leaves deeper levels open, and "//." alone gives an empty conjunction.
  return {
      // Accepted texts.
      {"SetTwoLevels", S, "onvif:A/B", O, V,
       or_of({and_of({eq(0, "A", O), eq(1, "B", O), ne(2)})})},
      {"SetDescendants", S, "onvif:A//.", O, V, or_of({and_of({eq(0, "A", O)})})},
      {"SetTwoPaths", S, "onvif:A|vimo:B", O, V,
       or_of({and_of({eq(0, "A", O), ne(1)}), and_of({eq(0, "B", V), ne(1)})})},
      {"SetVendorBelowInherited", S, "onvif:A/vimo:B/X", O, V,
       or_of({and_of({eq(0, "A", O), eq(1, "B", V), eq(2, "X", V), ne(3)})})},
      {"SetEverything", S, "//.", O, V, or_of({and_of({})})},
      {"SetEverythingWithoutWords", S, "//.", nullptr, nullptr, or_of({and_of({})})},
      {"SetRepeatedPrefix", S, "onvif:A/onvif:B", O, V,
       or_of({and_of({eq(0, "A", O), eq(1, "B", O), ne(2)})})},
      {"SetUnprefixedLevelsWithoutVendor", S, "onvif:A/B", O, nullptr,
       or_of({and_of({eq(0, "A", O), eq(1, "B", O), ne(2)})})},
      {"SetVendorFirstLevel", S, "vimo:A", O, V, or_of({and_of({eq(0, "A", V), ne(1)})})},
      {"SetNameCharacters", S, "onvif:A.B-1_x", O, V,
       or_of({and_of({eq(0, "A.B-1_x", O), ne(1)})})},
      {"SetPathsKeepOrder", S, "vimo:C/D//.|onvif:A|//.", O, V,
       or_of({and_of({eq(0, "C", V), eq(1, "D", V)}), and_of({eq(0, "A", O), ne(1)}), and_of({})})},
      // A "." level takes no element of the name-space list: the levels after it shift.
      {"SetDotLevelShiftsNameSpaces", S, "onvif:A/./vimo:B", O, V,
       or_of({and_of({eq(0, "A", O), eq(1, ".", V), eq(2, "B", nullptr), ne(3)})})},
      {"ConcreteTwoLevels", C, "onvif:A/B", O, V, and_of({eq(0, "A", O), eq(1, "B", O), ne(2)})},
      {"ConcreteVendorSwitchBack", C, "vimo:A/onvif:B/C", O, V,
       and_of({eq(0, "A", V), eq(1, "B", O), eq(2, "C", O), ne(3)})},
      {"ConcreteTrailingDotLevel", C, "onvif:A/.", O, V,
       and_of({eq(0, "A", O), eq(1, ".", nullptr), ne(2)})},

      // Dialect-only rejections.
      {"ConcreteDescendants", C, "onvif:A//.", O, V, kRejected},
      {"ConcreteEverything", C, "//.", O, V, kRejected},
      {"ConcreteTwoPaths", C, "onvif:A|vimo:B", O, V, kRejected},
      // Absent or empty text.
      {"AbsentText", B, nullptr, O, V, kRejected},
      {"EmptyText", B, "", O, V, kRejected},
      // The pattern.
      {"PatternTrailingBar", B, "onvif:A|", O, V, kRejected},
      {"PatternLeadingBar", B, "|onvif:A", O, V, kRejected},
      {"PatternDoubleBar", B, "onvif:A||vimo:B", O, V, kRejected},
      {"PatternSpace", B, "onvif:A B", O, V, kRejected},
      {"PatternOtherAscii", B, "onvif:A$", O, V, kRejected},
      {"PatternTrailingColon", B, "onvif:A:", O, V, kRejected},
      {"PatternLeadingColon", B, ":onvif:A", O, V, kRejected},
      {"PatternColonAfterSlash", B, "onvif:/:A", O, V, kRejected},
      {"PatternColonAfterColon", B, "onvif::A", O, V, kRejected},
      {"EmptyNameAfterPrefix", B, "onvif:/.A", O, V, kRejected},
      {"EmptyNameBelow", B, "onvif:A/vimo:/B", O, V, kRejected},
      {"PatternNewline", B, "onvif:A\n", O, V, kRejected},
      {"PatternNonAsciiLetter", B, "onvif:A\xc3\x84", O, V, kRejected},
      // Not UTF-8: the matcher alone would find no match and let these bytes into a level name.
      {"InvalidUtf8Byte", B, "onvif:A\xff", O, V, kRejected},
      {"InvalidUtf8Truncated", B, "onvif:A\xc3", O, V, kRejected},
      {"InvalidUtf8Overlong", B, "onvif:\xc0\xafZ", O, V, kRejected},
      {"InvalidUtf8ValidAfterwards", S, "onvif:\xe9t\xe9|onvif:B", O, V, kRejected},
      // Empty levels.
      {"EmptyLevelTrailingSlash", B, "onvif:A/", O, V, kRejected},
      {"EmptyLevelLeadingSlash", B, "/onvif:A", O, V, kRejected},
      {"EmptyLevelInside", B, "onvif:A//B", O, V, kRejected},
      {"EmptyLevelBeforeDescendants", S, "onvif:A///.", O, V, kRejected},
      {"DescendantsNotAtEnd", S, "onvif:A//./B", O, V, kRejected},
      // Prefixes.
      {"OnvifWordAbsent", B, "onvif:A", nullptr, V, kRejected},
      {"FirstLevelWithoutPrefix", B, "A/B", O, V, kRejected},
      {"ForeignPrefix", B, "x:A", O, V, kRejected},
      {"ForeignPrefixBelow", B, "onvif:A/x:B", O, V, kRejected},
      {"VendorFirstLevelUndeclared", B, "vimo:A", O, nullptr, kRejected},
      {"PrefixBelowWithoutVendorWord", B, "onvif:A/onvif:B", O, nullptr, kRejected},
      {"VendorPrefixBelowWithoutVendorWord", B, "onvif:A/vimo:B", O, nullptr, kRejected},
      // Cut at the last ":": the prefix then holds a ":" and equals neither word.
      {"TwoColons", B, "onvif:A:B", O, V, kRejected},
      {"TwoColonsBelow", B, "onvif:A/vimo:x:B", O, V, kRejected},
      // One bad path rejects the whole text, wherever it stands.
      {"SetBadSecondPath", S, "onvif:A|x:B", O, V, kRejected},
      {"SetBadFirstPath", S, "onvif:A/|vimo:B", O, V, kRejected},
  };
}

// NodeLeakCheck already brings the testing::Test base, so the parameter comes from
// WithParamInterface. TestWithParam would add a second testing::Test base.
class TopicParseTest : public wse_test::NodeLeakCheck,
                       public testing::WithParamInterface<ParseCase> {};

TEST_P(TopicParseTest, GivesTreeOrRejects)
{
  const ParseCase &c = GetParam();
  for (Parser parse : parsers_of(c.dialect)) {
    // A row for both dialects runs this loop twice with the same text, so the trace tells which
    // parser failed.
    SCOPED_TRACE(parse == wse_topic_parse_concrete ? "Concrete" : "ConcreteSet");
    Node tree = Node::take(parse(c.text, c.onvif_prefix, c.vimo_prefix));
    if (c.expected) {
      // A null tree ends the test here, before its pointer can reach printed().
      ASSERT_TRUE(tree);
      EXPECT_EQ(printed(tree.get()), *c.expected);
    } else {
      // gtest evaluates the streamed message just when the expectation fails, so printed() gets a
      // real tree here and not the null of a correct rejection.
      EXPECT_FALSE(tree) << "accepted as " << printed(tree.get());
    }
  }
}

// The lambda replaces gtest's numeric suffixes with the row names, giving for example
// Texts/TopicParseTest.GivesTreeOrRejects/SetTwoLevels, so a single row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Texts, TopicParseTest, testing::ValuesIn(parse_cases()),
                         [](const testing::TestParamInfo<ParseCase> &info) {
                           return std::string(info.param.name);
                         });

class TopicParseDetailTest : public wse_test::NodeLeakCheck {};

TEST_F(TopicParseDetailTest, DeepPathNumbersEveryLevel)
{
  // The text and its expected tests grow side by side. Only L0 carries a prefix, so the other
  // eleven levels must inherit its name space, and levels 10 and 11 cover numbers of two digits.
  std::string text = "onvif:L0";
  std::string levels = eq(0, "L0", O);
  for (int k = 1; k < 12; ++k) {
    std::string name = "L" + std::to_string(k);
    text += "/" + name;
    levels += ", " + eq(k, name.c_str(), O);
  }
  // Levels 0 to 11 are present, so the closing test stands at 12. This number must follow the loop
  // bound above.
  levels += ", " + ne(12);

  Node concrete = Node::take(wse_topic_parse_concrete(text.c_str(), O, V));
  ASSERT_TRUE(concrete);
  EXPECT_EQ(printed(concrete.get()), "and(" + levels + ")");
  Node set = Node::take(wse_topic_parse_concrete_set(text.c_str(), O, V));
  ASSERT_TRUE(set);
  EXPECT_EQ(printed(set.get()), "or(and(" + levels + "))");
}

// A level that the previous path of a set has at the same place, with the same name space, is
// the same node; any difference in name, name space or place makes a node of its own.
TEST_F(TopicParseDetailTest, SetPathsShareTheLevelsOfThePreviousPath)
{
  // Taken before parsing, so that the difference at the end counts just the nodes this set keeps
  // alive.
  const int before = wse_test::live_nodes();
  Node set = Node::take(wse_topic_parse_concrete_set(
      "onvif:A/B/C|onvif:A/B/D//.|vimo:A/B|vimo:A/onvif:B|vimo:B/A", O, V));
  ASSERT_TRUE(set);
  // Equal nodes print alike whether shared or not, so this checks the shape of the tree, and the
  // pointer comparisons below check the sharing.
  EXPECT_EQ(printed(set.get()),
            "or(and(" + eq(0, "A", O) + ", " + eq(1, "B", O) + ", " + eq(2, "C", O) + ", " + ne(3) +
                "), and(" + eq(0, "A", O) + ", " + eq(1, "B", O) + ", " + eq(2, "D", O) +
                "), and(" + eq(0, "A", V) + ", " + eq(1, "B", V) + ", " + ne(2) + "), and(" +
                eq(0, "A", V) + ", " + eq(1, "B", O) + ", " + ne(2) + "), and(" + eq(0, "B", V) +
                ", " + eq(1, "A", V) + ", " + ne(2) + "))");
  // paths[i][k] is test k of path i. The pointers are borrowed from the set, which must outlive
  // them. Path 1 ends in "//." and so has three tests, all of them levels; in the other paths the
  // last test is the closing one.
  std::vector<std::vector<Expression *>> paths;
  for (GSList *p = wse::or_op_get_children(set.get()); p != nullptr; p = p->next) {
    paths.emplace_back();
    for (GSList *l = wse::and_op_get_children(static_cast<Expression *>(p->data)); l != nullptr;
         l = l->next)
      paths.back().push_back(static_cast<Expression *>(l->data));
  }
  // Fatal on purpose: the indexing below would run out of bounds with fewer paths.
  ASSERT_EQ(paths.size(), 5u);
  // Each path is compared with the one just before it. The five equal pairs in this block are the
  // five shared tests subtracted in the node count below.
  EXPECT_EQ(paths[1][0], paths[0][0]);
  EXPECT_EQ(paths[1][1], paths[0][1]);
  EXPECT_NE(paths[1][2], paths[0][2]); // another name
  EXPECT_NE(paths[2][0], paths[1][0]); // another name space
  EXPECT_EQ(paths[3][0], paths[2][0]);
  EXPECT_NE(paths[3][1], paths[2][1]); // the name space changes below
  EXPECT_EQ(paths[3][2], paths[2][2]); // the closing tests are alike too
  EXPECT_NE(paths[4][0], paths[3][0]); // the same names at other places
  EXPECT_NE(paths[4][1], paths[3][1]);
  EXPECT_EQ(paths[4][2], paths[3][2]);
  // 5 conjunctions, the set, and 16 tests of which 5 are shared.
  EXPECT_EQ(wse_test::live_nodes() - before, 6 + 16 - 5);
}

TEST_F(TopicParseDetailTest, StripPrefixCutsOnlyAcceptedLevels)
{
  // k is the level's place in its path. A name without a prefix is refused at level 0, where there
  // is nothing to inherit, but accepted at level 3. For a rejected level, after repeats the input,
  // since a refusal must leave the text whole.
  struct {
    const char *level;
    const char *vimo_prefix;
    int k;
    bool accepted;
    const char *after;
  } const cases[] = {
      {"onvif:A", V, 0, true, "A"},
      {"vimo:A", V, 0, true, "A"},
      {"vimo:A", nullptr, 0, false, "vimo:A"},
      {"A", V, 0, false, "A"},
      {"A", nullptr, 3, true, "A"},
      {"vimo:B", V, 1, true, "B"},
      {"onvif:B", nullptr, 1, false, "onvif:B"},
      {"x:A", V, 0, false, "x:A"},
      {"onvif:A:B", V, 0, false, "onvif:A:B"},
      {"onvifx:A", V, 0, false, "onvifx:A"},
      {"onvi:A", V, 0, false, "onvi:A"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.level) + " at level " + std::to_string(c.k));
    // The prefix is cut out in place, so the call needs a writable copy; a string literal must not
    // be modified.
    wse::GCharPtr level(g_strdup(c.level));
    // The conversion to bool compares truth values, whatever nonzero value the function returns
    // for acceptance.
    EXPECT_EQ(bool(wse_topic_strip_prefix(level.get(), O, c.vimo_prefix, c.k)), c.accepted);
    EXPECT_STREQ(level.get(), c.after);
  }
}

// Turns a string list into one comparable text, such as "onvif,vimo". A null list gives an empty
// string. The elements must not be null, because std::string cannot be built from a null pointer.
std::string joined(GSList *list)
{
  std::string out;
  for (GSList *l = list; l != nullptr; l = l->next)
    out += (l == list ? "" : ",") + std::string(static_cast<const char *>(l->data));
  return out;
}

TEST_F(TopicParseDetailTest, LevelNameSpacesRepeatPrefixesWithinAPath)
{
  // The list holds one element for each level that has or inherits a prefix, so its positions can
  // differ from level numbers. In "onvif:A|B|vimo:C/D" B gets none, which leaves three elements
  // for four levels. In "a:b:c/:d" the second level has no prefix of its own and repeats "a".
  struct {
    const char *text;
    const char *name_spaces;
  } const cases[] = {
      {"onvif:A/B/vimo:C/D", "onvif,onvif,vimo,vimo"},
      {"A/onvif:B/C", "onvif,onvif"},            // nothing to repeat before the first prefix
      {"onvif:A|B|vimo:C/D", "onvif,vimo,vimo"}, // each path starts afresh
      {"onvif:A/./B", "onvif,onvif"},            // "." and empty levels get no element
      {"onvif:A//B", "onvif,onvif"},
      {"a:b:c/:d", "a,a"}, // up to the first ":"; a leading ":" is none
      {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    GSList *list = wse_topic_level_name_spaces(c.text);
    EXPECT_EQ(joined(list), c.name_spaces);
    wse_topic_free_string_list(list);
  }

  // A found prefix is a new string that the caller must free, hence the GCharPtr and its reset.
  // Without a prefix the result is null, so the two last checks have nothing to free.
  wse::GCharPtr prefix(wse_topic_segment_prefix("a:b:c"));
  EXPECT_STREQ(prefix.get(), "a");
  prefix.reset(wse_topic_segment_prefix("a:"));
  EXPECT_STREQ(prefix.get(), "a");
  EXPECT_EQ(wse_topic_segment_prefix(":a"), nullptr);
  EXPECT_EQ(wse_topic_segment_prefix("a"), nullptr);
}

// Texts built from the pieces that matter to the pattern and the level rules.
std::string random_text(std::mt19937 &random)
{
  static const char *const kPieces[] = {"onvif:", "vimo:", "x:", "A", "b1", ".",  "/",       "//.",
                                        "|",      ":",     "-",  "_", " ",  "\n", "\xc3\xa9"};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::string text;
  for (int n = std::uniform_int_distribution<int>(1, 10)(random); n > 0; --n)
    text += kPieces[piece(random)];
  return text;
}

TEST_F(TopicParseDetailTest, PlainTextsAreExactlyThoseThePatternFindsNothingIn)
{
  struct {
    const char *text;
    bool plain;
  } const cases[] = {
      {"onvif:A/vimo:B|onvif:C//.", true},
      {"a.b-c_d:e", true},
      {":a", false},
      {"a:", false},
      {"|a", false},
      {"a|", false},
      {"a||b", false},
      {"a/:b", false},
      {"a|:b", false},
      {"a::b", false},
      {"a b", false},
      {"a:\n", false},
      {"\xc3\xa9", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Each row checks the hand-written scan and the literal pattern against the same flag, with
    // opposite sense: a plain text is one in which the pattern finds no match.
    EXPECT_EQ(wse::topic_text_plainly_clean(c.text), c.plain);
    EXPECT_EQ(wse_test::literal_pattern_matches(c.text), !c.plain);
  }
  // The fixed seed makes a failing round repeatable with the same standard library. The
  // distributions may map the same engine output differently in another one.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string text = random_text(random);
    SCOPED_TRACE(text);
    ASSERT_EQ(wse::topic_text_plainly_clean(text.c_str()),
              !wse_test::literal_pattern_matches(text.c_str()));
  }
}

// Topic texts of one to three paths, mostly well formed, some with a flaw the rules reject.
std::string random_topic_text(std::mt19937 &random)
{
  // Repeated entries raise the odds of good names: "A" and "b1" fill four of the thirteen places.
  // The empty entry makes empty levels, such as the trailing slash in "onvif:A/".
  static const char *const kLevels[] = {"A", "b1", "vimo:B", "onvif:A", "A",   "b1", "-_",
                                        ".", "",   "x:C",    "onvif:",  "A:B", "A b"};
  std::uniform_int_distribution<std::size_t> level(0, std::size(kLevels) - 1);
  std::uniform_int_distribution<int> count(1, 4);
  std::string text;
  for (int paths = std::uniform_int_distribution<int>(1, 3)(random); paths > 0; --paths) {
    // Between paths one separator in eight is doubled, which the pattern rejects. Testing the text
    // rather than a path counter means that no bar follows a first path that came out empty.
    if (!text.empty())
      text += random() % 8 == 0 ? "||" : "|";
    for (int n = count(random), k = 0; k < n; ++k) {
      // Three in four first levels are "onvif:A", since a path without a usable first prefix is
      // rejected at once and would not exercise the levels below it.
      const char *name = k == 0 && random() % 4 != 0 ? "onvif:A" : kLevels[level(random)];
      text += std::string(k == 0 ? "" : "/") + name;
    }
    if (random() % 3 == 0)
      text += "//.";
  }
  return text;
}

// Lets two parsers be compared by one string equality. Accepted trees print as and(...) or
// or(...), so the word for a rejection cannot be mistaken for a tree.
std::string printed_or_rejected(Expression *tree)
{
  Node owned = Node::take(tree);
  return owned ? printed(owned.get()) : "rejected";
}

TEST_F(TopicParseDetailTest, ParsersAgreeWithTheLiteralParsers)
{
  // "vimo" stands twice, so a draw gives it half the time, and "onvif" or no word a quarter each.
  // The vendor word may thus equal the onvif word, a case in which the parsers must agree as well.
  const char *const kWords[] = {"onvif", "vimo", "vimo", nullptr};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  int accepted = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text = round % 2 == 0 ? random_topic_text(random) : random_text(random);
    // Every fourth round draws this word too. Those rounds are even, so the unusual words meet the
    // mostly well-formed topic texts.
    const char *onvif = round % 4 == 0 ? kWords[word(random)] : "onvif";
    const char *vimo = kWords[word(random)];
    SCOPED_TRACE(text + " with " + (onvif ? onvif : "NULL") + ", " + (vimo ? vimo : "NULL"));
    ASSERT_EQ(printed_or_rejected(wse_topic_parse_concrete_set(text.c_str(), onvif, vimo)),
              printed_or_rejected(wse_test::literal_parse_concrete_set(text.c_str(), onvif, vimo)));
    ASSERT_EQ(printed_or_rejected(wse_topic_parse_concrete(text.c_str(), onvif, vimo)),
              printed_or_rejected(wse_test::literal_parse_concrete(text.c_str(), onvif, vimo)));
    // Parsed once more because the comparisons above have already consumed their trees. Only
    // acceptance by the set dialect is counted.
    Node tree = Node::take(wse_topic_parse_concrete_set(text.c_str(), onvif, vimo));
    accepted += tree ? 1 : 0;

    GSList *name_spaces = wse_topic_level_name_spaces(text.c_str());
    GSList *literal_name_spaces = wse_test::literal_level_name_spaces(text.c_str());
    // EXPECT lets the round go on after a mismatch, so both lists are still freed.
    EXPECT_EQ(joined(name_spaces), joined(literal_name_spaces));
    wse_topic_free_string_list(name_spaces);
    wse_topic_free_string_list(literal_name_spaces);

    // The whole text is used as a single level, slashes and bars included. Since 2 and 3 share no
    // factor, both kinds of text meet each of the levels 0, 1 and 2.
    const int k = round % 3;
    wse::GCharPtr level(g_strdup(text.c_str()));
    // Both functions cut in place, so each needs a copy of its own; the remaining texts are
    // compared as well as the verdicts.
    wse::GCharPtr literal_level(g_strdup(text.c_str()));
    EXPECT_EQ(bool(wse_topic_strip_prefix(level.get(), onvif, vimo, k)),
              wse_test::literal_strip_prefix(literal_level.get(), onvif, vimo, k));
    EXPECT_STREQ(level.get(), literal_level.get());
  }
  // The texts must reach the level rules, not only the pattern.
  EXPECT_GT(accepted, 250);
}

// Run on its own (as ctest does), this is also the first use of the shared pattern.
TEST_F(TopicParseDetailTest, ParsersRunConcurrently)
{
  const std::string expected = or_of({and_of({eq(0, "A", O), eq(1, "B", V), ne(2)})});
  // Sized before the threads start, so that each thread writes its own element and nothing is
  // reallocated meanwhile.
  std::vector<std::string> results(4);
  // Holds int because std::vector<bool> packs its flags into shared words, and threads writing
  // neighbouring flags would race.
  std::vector<int> rejected(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    // t is captured by value because the loop goes on changing it. The vectors are captured by
    // reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        Node tree = Node::take(wse_topic_parse_concrete_set("onvif:A/vimo:B", O, V));
        results[t] = tree ? printed(tree.get()) : "rejected";
        Node bad = Node::take(wse_topic_parse_concrete_set("onvif:A B", O, V));
        rejected[t] = !bad;
      }
    });
  }
  // Joining makes the threads' writes visible to the checks that follow. It is also required
  // before the vector goes away, since destroying a joinable std::thread ends the program.
  for (std::thread &thread : threads)
    thread.join();
  for (std::size_t t = 0; t < results.size(); ++t) {
    EXPECT_EQ(results[t], expected);
    EXPECT_TRUE(rejected[t]);
  }
}

} // namespace
