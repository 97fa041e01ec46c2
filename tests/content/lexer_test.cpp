// SPDX-License-Identifier: MIT
#include "content/content_lexer.h"
#include "content/grammar.h"
#include "full_rules_lexer.h"
#include "parse_leak_check.h"

#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using wse::wse_content_lexer_free;
using wse::wse_content_lexer_new;
using wse::wse_content_lexer_next_token;
using wse::wse_content_lexer_scan_bytes;
using wse::wse_content_lexer_scan_string;
using wse::wse_content_lexer_token_position;
using wse::wse_content_parse_context_clear;
using wse::WseContentParseContext;

namespace {

using wse_test::ParseLeakCheck;

const char *printed_name(int code)
{
  switch (code) {
  case WSE_CONTENT_TOKEN_END:
    return "$end";
  case WSE_CONTENT_TOKEN_BOOLEAN:
    return "boolean";
  case WSE_CONTENT_TOKEN_AND:
    return "and";
  case WSE_CONTENT_TOKEN_OR:
    return "or";
  case WSE_CONTENT_TOKEN_NOT:
    return "not";
  case WSE_CONTENT_TOKEN_EQUALS:
    return "=";
  case WSE_CONTENT_TOKEN_LEFT_PAREN:
    return "(";
  case WSE_CONTENT_TOKEN_RIGHT_PAREN:
    return ")";
  case WSE_CONTENT_TOKEN_SIMPLE_ITEM:
    return "//SimpleItem";
  case WSE_CONTENT_TOKEN_ELEMENT_ITEM:
    return "//ElementItem";
  case WSE_CONTENT_TOKEN_NAME:
    return "@Name";
  case WSE_CONTENT_TOKEN_VALUE:
    return "@Value";
  case WSE_CONTENT_TOKEN_LEFT_BRACKET:
    return "[";
  case WSE_CONTENT_TOKEN_RIGHT_BRACKET:
    return "]";
  default:
    return nullptr;
  }
}

struct Scan {
  std::string tokens;         // space-separated, see scan()
  std::vector<int> positions; // of every token, the end of input included
};

// Tokens are written with their printed names, a STRING as its value between double quotes and
// a FAIL_TO_MATCH_TOKEN as "!" followed by the text's byte at its position and by its value, if
// it has one. A token that carries a value where it should not shows it.
Scan scan(const std::string &text)
{
  WseContentParseContext context = {};
  context.lexer = wse_content_lexer_new(&context);
  wse_content_lexer_scan_string(context.lexer, text.c_str());

  Scan result;
  std::vector<char *> values;
  for (std::size_t n = 0; n <= text.size() + 1; ++n) {
    char *value = nullptr;
    const int code = wse_content_lexer_next_token(context.lexer, &value);
    const int position = wse_content_lexer_token_position(context.lexer);
    result.positions.push_back(position);
    if (!result.tokens.empty())
      result.tokens += ' ';
    if (code == WSE_CONTENT_TOKEN_STRING) {
      result.tokens += '"' + std::string(value != nullptr ? value : "(none)") + '"';
    } else if (code == WSE_CONTENT_TOKEN_FAIL_TO_MATCH_TOKEN) {
      result.tokens += '!';
      if (position >= 0 && static_cast<std::size_t>(position) < text.size())
        result.tokens += text[position];
    } else if (const char *name = printed_name(code)) {
      result.tokens += name;
    } else {
      result.tokens += "<" + std::to_string(code) + ">";
    }
    if (code != WSE_CONTENT_TOKEN_STRING && value != nullptr)
      result.tokens += value;
    if (value != nullptr)
      values.push_back(value);
    if (code == WSE_CONTENT_TOKEN_END)
      break;
  }

  // Every value handed out is a copy registered in the context, so the parse can release it.
  EXPECT_EQ(context.strings, values.size());

  wse_content_lexer_free(context.lexer);
  context.lexer = nullptr;
  wse_content_parse_context_clear(&context);
  return result;
}

struct TokenRow {
  std::string name;
  std::string text;
  std::string tokens;
};

void PrintTo(const TokenRow &row, std::ostream *out)
{
  *out << row.name;
}

class TokenStream : public ParseLeakCheck, public testing::WithParamInterface<TokenRow> {};

TEST_P(TokenStream, MatchesTheLongestRuleFirst)
{
  EXPECT_EQ(scan(GetParam().text).tokens, GetParam().tokens) << "text: " << GetParam().text;
}

const std::string simple_item_letters = "!S !i !m !p !l !e !I !t !e !m";

INSTANTIATE_TEST_SUITE_P(
    Lexer, TokenStream,
    testing::Values(
        TokenRow{"ItemTest", "boolean(//SimpleItem[@Name=\"a\" and @Value=\"1\"])",
                 "boolean ( //SimpleItem [ @Name = \"a\" and @Value = \"1\" ] ) $end"},
        TokenRow{"WhiteSpaceBetweenTokens",
                 " \tboolean\r\n(\n//SimpleItem [ @Name\t=\r\"a\"\n]\t) \n",
                 "boolean ( //SimpleItem [ @Name = \"a\" ] ) $end"},
        TokenRow{"NoWhiteSpaceNeeded", "@Name=\"a\"or@Value=\"b\"",
                 "@Name = \"a\" or @Value = \"b\" $end"},
        TokenRow{"EmptyText", "", "$end"}, TokenRow{"WhiteSpaceOnly", " \t\r\n ", "$end"},
        TokenRow{"AndOrGlued", "andor", "and or $end"},
        TokenRow{"NotNotGlued", "notnot", "not not $end"},
        TokenRow{"OrAndGlued", "orand(", "or and ( $end"},
        TokenRow{"KeywordFollowedByLetter", "booleans", "boolean !s $end"},
        TokenRow{"AttributeFollowedByLetter", "@Names", "@Name !s $end"},
        TokenRow{"KeywordPrefixes", "boolea an", "!b !o !o !l !e !a !a !n $end"},
        TokenRow{"UpperCaseKeywords", "AND Or NOT", "!A !N !D !O !r !N !O !T $end"},
        TokenRow{"LowerCaseAttribute", "@name", "!@ !n !a !m !e $end"},
        TokenRow{"EmptyString", "\"\"", "\"\" $end"},
        TokenRow{"AdjacentStrings", "\"x\"\"y\"", "\"x\" \"y\" $end"},
        TokenRow{"StringHoldsAnyOtherByte", "\"[ ]\t\r'/or\xc3\xa9=\"",
                 "\"[ ]\t\r'/or\xc3\xa9=\" $end"},
        TokenRow{"BackslashIsOrdinary", "\"a\\\"b\"", "\"a\\\" !b !\" $end"},
        TokenRow{"StringCutByLineFeed", "\"ab\n]", "!\"ab\n ] $end"},
        TokenRow{"LineFeedRightAfterQuote", "\"\n\"x\"", "!\"\n \"x\" $end"},
        TokenRow{"QuoteNeverClosed", "\"ab", "!\" !a !b $end"},
        TokenRow{"SingleQuotesDelimitNothing", "'a'", "!' !a !' $end"},
        TokenRow{"BytesAbove127", "\xc3\xa9\xff", "!\xc3 !\xa9 !\xff $end"},
        TokenRow{"Digit", "1", "!1 $end"},
        TokenRow{"PrefixedSimpleItem", "//tt:SimpleItem", "//SimpleItem $end"},
        TokenRow{"PrefixWithBlank", "//a b:SimpleItem", "//SimpleItem $end"},
        TokenRow{"PrefixWithColon", "//a:b:SimpleItem", "//SimpleItem $end"},
        TokenRow{"PrefixWithLineFeedQuoteAndBracket", "//a\n\"[:SimpleItem]",
                 "//SimpleItem ] $end"},
        TokenRow{"PrefixRunsToTheLastItem", "//tt:SimpleItem[@Name=\"a:SimpleItem\"]",
                 "//SimpleItem !\" ] $end"},
        TokenRow{"PrefixHoldsAPathToken", "//a:SimpleItem:SimpleItem]", "//SimpleItem ] $end"},
        TokenRow{"LongerPathOfTheOtherKindWins", "//a:SimpleItemb:ElementItem",
                 "//ElementItem $end"},
        TokenRow{"ColonsOfALaterPath", "//a:SimpleItem//b:c:SimpleItem",
                 "//SimpleItem //SimpleItem $end"},
        TokenRow{"PrefixStopsAtSlash", "//a//b:SimpleItem", "!/ !/ !a //SimpleItem $end"},
        TokenRow{"EmptyPrefix", "//:SimpleItem", "!/ !/ !: " + simple_item_letters + " $end"},
        TokenRow{"BlankAfterSlashes", "// SimpleItem", "!/ !/ " + simple_item_letters + " $end"},
        TokenRow{"SingleSlash", "/SimpleItem", "!/ " + simple_item_letters + " $end"},
        TokenRow{"PathCutShort", "//SimpleIte", "!/ !/ !S !i !m !p !l !e !I !t !e $end"},
        TokenRow{"PrefixedPathCutShort", "//tt:Simple//SimpleItem",
                 "!/ !/ !t !t !: !S !i !m !p !l !e //SimpleItem $end"},
        TokenRow{"PrefixedElementItem", "//tt:ElementItem", "//ElementItem $end"},
        TokenRow{"ElementItemFollowedByLetter", "//ElementItemX", "//ElementItem !X $end"},
        TokenRow{"BothPathsGlued", "//SimpleItem//ElementItem", "//SimpleItem //ElementItem $end"}),
    wse_test::row_name<TokenRow>);

struct PositionRow {
  std::string name;
  std::string text;
  std::vector<int> positions;
};

void PrintTo(const PositionRow &row, std::ostream *out)
{
  *out << row.name;
}

class TokenPositions : public ParseLeakCheck, public testing::WithParamInterface<PositionRow> {};

TEST_P(TokenPositions, AreByteOffsetsOfTheFirstCharacter)
{
  EXPECT_EQ(scan(GetParam().text).positions, GetParam().positions);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, TokenPositions,
    testing::Values(PositionRow{"EmptyText", "", {0}},
                    PositionRow{"SkippedWhiteSpaceCounts", "  and \"x y\"\r\nor", {2, 6, 13, 15}},
                    PositionRow{"MultiByteCharacters", "\xc3\xa9 and", {0, 1, 3, 6}},
                    PositionRow{"PathWithPrefix", "//tt:SimpleItem ]", {0, 16, 17}},
                    PositionRow{"CutString", "\"ab\n]", {0, 4, 5}},
                    PositionRow{"TrailingWhiteSpace", "( \t", {0, 3}}),
    wse_test::row_name<PositionRow>);

// Every token of text with its position, as the library's lexer finds them.
std::vector<wse_test::FullRulesToken> library_tokens(const std::string &text)
{
  WseContentParseContext context = {};
  context.lexer = wse_content_lexer_new(&context);
  wse_content_lexer_scan_string(context.lexer, text.c_str());
  std::vector<wse_test::FullRulesToken> tokens;
  for (int code = -1; code != WSE_CONTENT_TOKEN_END;) {
    char *value = nullptr;
    code = wse_content_lexer_next_token(context.lexer, &value);
    tokens.push_back({code, wse_content_lexer_token_position(context.lexer)});
  }
  wse_content_lexer_free(context.lexer);
  context.lexer = nullptr;
  wse_content_parse_context_clear(&context);
  return tokens;
}

// The library narrows the path rules where a text allows it; the tokens and their positions
// stay those of the rules as the language writes them. Texts made of the pieces that paths,
// prefixes and strings are made of, many ":" and "/" among them.
TEST_F(ParseLeakCheck, TokensAreThoseOfTheFullRules)
{
  static const char *const pieces[] = {
      "//", "/",  ":", ":", "a", "tt:",   "SimpleItem", "ElementItem", "Simple",   "Item",
      "\"", "\n", " ", "[", "]", "@Name", "=",          "and",         "boolean(", "\xc3"};
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> count(1, 12);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int i = count(random); i > 0; --i)
      text += pieces[piece(random)];
    ASSERT_EQ(library_tokens(text), wse_test::full_rules_tokens(text)) << "text: " << text;
  }
}

// The scanner's state and the copy of a short text share the room inside the instance, a
// longer text's copy goes to the heap: every length across that edge scans the same.
TEST_F(ParseLeakCheck, TextsAcrossTheRoomScanAlike)
{
  const std::string pattern = "boolean(//tt:SimpleItem[@Name=\"a b\" and not(@Value=\"1\")]) or ";
  std::string text;
  while (text.size() < WSE_CONTENT_LEXER_ROOM + 64)
    text += pattern;
  for (std::size_t length = 0; length <= WSE_CONTENT_LEXER_ROOM + 64; ++length) {
    const std::string prefix = text.substr(0, length);
    ASSERT_EQ(library_tokens(prefix), wse_test::full_rules_tokens(prefix)) << "length " << length;
  }
}

// The lexer takes the length it is given, not the text's NUL, within the bound of its buffer.
TEST_F(ParseLeakCheck, ScansTheGivenLengthOnly)
{
  WseContentParseContext context = {};
  context.lexer = wse_content_lexer_new(&context);
  ASSERT_TRUE(wse_content_lexer_scan_bytes(context.lexer, "and or", 3));
  char *value = nullptr;
  EXPECT_EQ(wse_content_lexer_next_token(context.lexer, &value), WSE_CONTENT_TOKEN_AND);
  EXPECT_EQ(wse_content_lexer_next_token(context.lexer, &value), WSE_CONTENT_TOKEN_END);
  EXPECT_EQ(wse_content_lexer_token_position(context.lexer), 3);
  wse_content_lexer_free(context.lexer);
  context.lexer = nullptr;
  wse_content_parse_context_clear(&context);
}

struct LengthRow {
  std::string name;
  gsize length;
};

void PrintTo(const LengthRow &row, std::ostream *out)
{
  *out << row.name;
}

class TooLongText : public ParseLeakCheck, public testing::WithParamInterface<LengthRow> {};

// The lengths are those of texts that would not fit flex's int-sized buffer; the few bytes
// behind them show that a refused text is neither read nor copied.
TEST_P(TooLongText, IsRefusedBeforeScanning)
{
  static const char text[] = "\"x\"";
  WseContentParseContext context = {};
  context.lexer = wse_content_lexer_new(&context);
  EXPECT_FALSE(wse_content_lexer_scan_bytes(context.lexer, text, GetParam().length));
  char *value = nullptr;
  EXPECT_EQ(wse_content_lexer_next_token(context.lexer, &value), WSE_CONTENT_TOKEN_END);
  EXPECT_EQ(wse_content_lexer_token_position(context.lexer), 0);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(context.strings, 0u);
  wse_content_lexer_free(context.lexer);
  context.lexer = nullptr;
  wse_content_parse_context_clear(&context);
}

std::vector<LengthRow> too_long_lengths()
{
  std::vector<LengthRow> rows = {
      {"OneByteOverTheBound", WSE_CONTENT_LEXER_MAX_BYTES + 1},
      {"IntMax", static_cast<gsize>(G_MAXINT)},
      {"IntMaxPlusOne", static_cast<gsize>(G_MAXINT) + 1},
      {"UintMax", static_cast<gsize>(G_MAXUINT)},
      {"SizeMax", G_MAXSIZE},
  };
  // Lengths that an int would wrap to a small one, on hosts whose sizes are wider.
  if (sizeof(gsize) > sizeof(guint)) {
    const gsize wrap = static_cast<gsize>(G_MAXUINT) + 1;
    rows.push_back({"WrapsToFour", wrap + 4});
    rows.push_back({"WrapsToMinusTwo", wrap - 2});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Lexer, TooLongText, testing::ValuesIn(too_long_lengths()),
                         wse_test::row_name<LengthRow>);

// Each parse has its own instance; two interleaved scans do not disturb each other.
TEST_F(ParseLeakCheck, InstancesAreIndependent)
{
  WseContentParseContext first = {};
  WseContentParseContext second = {};
  first.lexer = wse_content_lexer_new(&first);
  second.lexer = wse_content_lexer_new(&second);
  wse_content_lexer_scan_string(first.lexer, "and \"x\"");
  wse_content_lexer_scan_string(second.lexer, "  \"y\" or");

  char *value = nullptr;
  EXPECT_EQ(wse_content_lexer_next_token(first.lexer, &value), WSE_CONTENT_TOKEN_AND);
  EXPECT_EQ(wse_content_lexer_next_token(second.lexer, &value), WSE_CONTENT_TOKEN_STRING);
  EXPECT_STREQ(value, "y");
  EXPECT_EQ(wse_content_lexer_next_token(first.lexer, &value), WSE_CONTENT_TOKEN_STRING);
  EXPECT_STREQ(value, "x");
  EXPECT_EQ(wse_content_lexer_next_token(second.lexer, &value), WSE_CONTENT_TOKEN_OR);
  EXPECT_EQ(wse_content_lexer_token_position(first.lexer), 4);
  EXPECT_EQ(wse_content_lexer_token_position(second.lexer), 6);
  EXPECT_EQ(first.strings, 1u);
  EXPECT_EQ(second.strings, 1u);

  for (WseContentParseContext *context : {&first, &second}) {
    wse_content_lexer_free(context->lexer);
    context->lexer = nullptr;
    wse_content_parse_context_clear(context);
  }
}

} // namespace
