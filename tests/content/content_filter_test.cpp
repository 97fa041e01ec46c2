// SPDX-License-Identifier: MIT
#include "content/content_filter.h"
#include "parse_leak_check.h"
#include "platform_cgi.h"
#include "util/gobject_ptr.h"
#include "wse.h"
#include "wse_config.h"

#include <memory>
#include <ostream>
#include <string>

using wse::and_op_get_children;
using wse::and_op_new;
using wse::Expression;
using wse::wse_content_filter_compile;
using wse::wse_content_filter_free;
using wse::wse_content_filter_new;
using wse::wse_content_filter_to_subscription;
using wse::wse_content_filter_to_url_params;
using wse::WseContentFilter;

namespace {

using wse_test::ParseLeakCheck;
using wse_test::printed;

// Checks how a content filter entry is compiled from its dialect and text, and how the result goes
// into URL parameters and subscriptions. The tests build an entry, pass it to the compile call or
// to a conversion, which compiles by itself, and then look at the error, the entry's text and its
// tree. A URL-encoded entry has its text replaced by the decoded form at the first compile, so
// repeated calls must find that text and give the same tree or the same error.
const char *const item_filter = WSE_DIALECT_ITEM_FILTER;
const char *const urlencoded = WSE_DIALECT_ITEM_FILTER_URLENCODED;

// Lets unique_ptr free an entry through the library's own function, also when a failed ASSERT
// returns from the test early.
struct EntryDeleter {
  void operator()(WseContentFilter *entry) const { wse_content_filter_free(entry); }
};
using Entry = std::unique_ptr<WseContentFilter, EntryDeleter>;

Entry make_entry(const char *dialect, const char *text)
{
  return Entry(wse_content_filter_new(dialect, text));
}

// printed() is handed a reference of its own, so the entry keeps its tree and can be printed
// again. An entry without a tree gives "(none)".
std::string compiled_tree(WseContentFilter *entry)
{
  return entry->compiled != nullptr
             ? printed(static_cast<Expression *>(g_object_ref(entry->compiled)))
             : "(none)";
}

// The return value copies the characters before result frees the buffer from CGI_encode.
std::string encoded(const std::string &text)
{
  wse::GCharPtr result(CGI_encode(text.c_str()));
  return result.get();
}

using ContentFilter = ParseLeakCheck;

// dialect is a plain pointer so that nullptr can stand for an absent dialect. The row does not own
// the characters, which must outlive it.
struct DialectRow {
  std::string name;
  const char *dialect;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and uses it when it prints a row, in place of
// the raw bytes of the struct.
void PrintTo(const DialectRow &row, std::ostream *out)
{
  *out << row.name;
}

class UnsupportedDialect : public ParseLeakCheck, public testing::WithParamInterface<DialectRow> {};

TEST_P(UnsupportedDialect, FailsWithoutLookingAtTheText)
{
  // Decoding would turn each %22 into a quote, so the unchanged text at the end shows that the
  // dialect was refused before any decoding.
  const char *text = "boolean(//SimpleItem[@Name=%22A%22])";
  Entry entry = make_entry(GetParam().dialect, text);
  GError *error = nullptr;
  EXPECT_FALSE(wse_content_filter_compile(entry.get(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_CONTENT_DIALECT));
  EXPECT_EQ(error->message, GetParam().message);
  g_error_free(error);
  EXPECT_EQ(entry->compiled, nullptr);
  EXPECT_STREQ(entry->text, text);
}

// Differs from the supported dialect in letter case only. It lives at namespace scope because a
// row keeps a pointer to its characters.
const std::string item_filter_upper = std::string(item_filter).replace(0, 4, "HTTP");

// Several rows are near misses, in case or by one added slash, and one is a dialect that is valid
// for topics: the comparison must be exact. An absent dialect is reported as the word NULL.
INSTANTIATE_TEST_SUITE_P(
    ContentFilter, UnsupportedDialect,
    testing::Values(
        DialectRow{"Absent", nullptr, "mesage content filter dialect 'NULL' not supported"},
        DialectRow{"Empty", "", "mesage content filter dialect '' not supported"},
        DialectRow{"OtherCase", item_filter_upper.c_str(),
                   "mesage content filter dialect '" + item_filter_upper + "' not supported"},
        DialectRow{"TrailingSlash", WSE_DIALECT_ITEM_FILTER "/",
                   "mesage content filter dialect '" WSE_DIALECT_ITEM_FILTER "/' not supported"},
        DialectRow{"UrlEncodedWithTrailingSlash", WSE_DIALECT_ITEM_FILTER_URLENCODED "/",
                   "mesage content filter dialect '" WSE_DIALECT_ITEM_FILTER_URLENCODED
                   "/' not supported"},
        DialectRow{"TopicDialect", WSE_DIALECT_CONCRETE_SET,
                   "mesage content filter dialect '" WSE_DIALECT_CONCRETE_SET "' not supported"}),
    wse_test::row_name<DialectRow>);

TEST_F(ContentFilter, SyntaxErrorCarriesTheParserMessage)
{
  Entry entry = make_entry(item_filter, "boolean(//SimpleItem)");
  GError *error = nullptr;
  EXPECT_FALSE(wse_content_filter_compile(entry.get(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_CONTENT_PARSE));
  // Positions count from 0: "boolean(" takes 8 characters, "//" 2 and "SimpleItem" 10, so the
  // closing parenthesis stands at 20.
  EXPECT_STREQ(error->message, "around character 20: syntax error, unexpected ), expecting [");
  g_error_free(error);
  EXPECT_EQ(entry->compiled, nullptr);
  // Without an error location the failure is still reported by the result.
  EXPECT_FALSE(wse_content_filter_compile(entry.get(), nullptr));
}

// The plain dialect takes the text as it is: encoded text does not parse.
TEST_F(ContentFilter, PlainDialectDoesNotDecode)
{
  Entry entry = make_entry(item_filter, "boolean(//SimpleItem[@Name=%22A%22])");
  GError *error = nullptr;
  EXPECT_FALSE(wse_content_filter_compile(entry.get(), &error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_CONTENT_PARSE));
  // The "[" at 20 and the six characters of "@Name=" put the first "%" at 27, where the parser
  // wants a quoted string.
  EXPECT_STREQ(error->message, "around character 27: syntax error, unexpected "
                               "FAIL_TO_MATCH_TOKEN, expecting STRING");
  g_error_free(error);
  EXPECT_STREQ(entry->text, "boolean(//SimpleItem[@Name=%22A%22])");
}

TEST_F(ContentFilter, EntryWithoutTextFailsLikeTheEmptyText)
{
  // Both dialects are tried, because the URL-encoded one must also get through its decoding step
  // without a text.
  for (const char *dialect : {item_filter, urlencoded}) {
    SCOPED_TRACE(dialect);
    Entry entry = make_entry(dialect, nullptr);
    GError *error = nullptr;
    EXPECT_FALSE(wse_content_filter_compile(entry.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_CONTENT_PARSE));
    EXPECT_STREQ(error->message, "around character 0: syntax error, unexpected $end, expecting "
                                 "boolean or not or (");
    g_error_free(error);
  }
}

// The encoded text compiles to the tree of the plain text, and the entry keeps the decoded text.
TEST_F(ContentFilter, UrlEncodedTextCompilesLikeThePlainText)
{
  // The second text has a space and a percent sign inside quoted values, which must survive
  // encoding and decoding unchanged.
  const std::string texts[] = {
      "boolean(//SimpleItem[@Name=\"A\"])",
      "boolean(//tt:SimpleItem[@Name=\"A\" and not(@Value=\"1 2\")]) or "
      "not(boolean(//ElementItem[@Value=\"%\"]))",
  };
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    Entry plain = make_entry(item_filter, text.c_str());
    Entry url = make_entry(urlencoded, encoded(text).c_str());
    // These are ASSERTs because two entries that both failed would print "(none)" and compare
    // equal.
    ASSERT_TRUE(wse_content_filter_compile(plain.get(), nullptr));
    ASSERT_TRUE(wse_content_filter_compile(url.get(), nullptr));
    EXPECT_EQ(compiled_tree(url.get()), compiled_tree(plain.get()));
    EXPECT_EQ(url->text, text);
  }

  // Written out by hand, with lower-case hexadecimal digits.
  Entry url = make_entry(urlencoded, "boolean%28%2f%2fSimpleItem%5b%40Name%3d%22A%22%20and"
                                     "%20@Value=%22B%22%5D%29");
  // The second "@" and "=" are left unencoded, so plain characters between encoded ones must pass
  // through the decoding too.
  ASSERT_TRUE(wse_content_filter_compile(url.get(), nullptr));
  EXPECT_EQ(compiled_tree(url.get()), "'A' == 'B' == NULL");
  EXPECT_STREQ(url->text, "boolean(//SimpleItem[@Name=\"A\" and @Value=\"B\"])");
}

// A compiled entry is left as it is: no second decoding, no second parse.
TEST_F(ContentFilter, SecondCompilationChangesNothing)
{
  // One decoding turns %25 into "%" and gives the name 50%41. A second would read %41 as "A" and
  // give 50A.
  Entry entry = make_entry(urlencoded, "boolean(//SimpleItem[@Name=%2250%2541%22])");
  ASSERT_TRUE(wse_content_filter_compile(entry.get(), nullptr));
  Expression *tree = entry->compiled;
  EXPECT_EQ(compiled_tree(entry.get()), "'50%41' == NULL == NULL");

  EXPECT_TRUE(wse_content_filter_compile(entry.get(), nullptr));
  // A second parse would build a tree that prints the same, so the pointers are compared instead.
  EXPECT_EQ(entry->compiled, tree);
  EXPECT_STREQ(entry->text, "boolean(//SimpleItem[@Name=\"50%41\"])");
}

// A failed entry is decoded once too: decoding its text again would turn %22 into quotes and
// let the second attempt succeed with a different filter.
TEST_F(ContentFilter, FailedEntryIsNotDecodedAgain)
{
  // One decoding turns %2522 into %22. A failed entry has no tree, so that alone cannot tell
  // whether its text was decoded; the entry must know it some other way.
  Entry entry = make_entry(urlencoded, "boolean(//SimpleItem[@Name=%2522A%2522])");
  const char *message = "around character 27: syntax error, unexpected FAIL_TO_MATCH_TOKEN, "
                        "expecting STRING";
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    GError *error = nullptr;
    EXPECT_FALSE(wse_content_filter_compile(entry.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, WSE_ERROR_CONTENT_PARSE));
    EXPECT_STREQ(error->message, message);
    g_error_free(error);
    EXPECT_EQ(entry->compiled, nullptr);
    EXPECT_STREQ(entry->text, "boolean(//SimpleItem[@Name=%22A%22])");
  }
}

// The parameter value is the encoding of the text the parser read.
TEST_F(ContentFilter, UrlParamsAppendTheEncodedText)
{
  const std::string text = "boolean(//SimpleItem[@Name=\"A\" and @Value=\"50%\"])";
  // One entry reads the text as it is and the other decodes it first, so both must append a value
  // that decodes to the same text.
  Entry plain = make_entry(item_filter, text.c_str());
  Entry url = make_entry(urlencoded, encoded(text).c_str());
  for (WseContentFilter *entry : {plain.get(), url.get()}) {
    SCOPED_TRACE(entry->dialect);
    wse::GStringPtr builder(g_string_new("eventcontent="));
    // Neither entry was compiled before this call; the last check of the loop shows that the
    // conversion did it.
    ASSERT_TRUE(wse_content_filter_to_url_params(entry, builder.get(), nullptr));
    ASSERT_TRUE(g_str_has_prefix(builder->str, "eventcontent="));
    // CGI_decode works in place, so it gets a writable copy.
    std::string value = builder->str + std::string("eventcontent=").size();
    // "%" is not in the list, as it begins every encoded character.
    EXPECT_EQ(value.find_first_of(" \"[]()/="), std::string::npos) << value;
    CGI_decode(value.data());
    // Decoding shortens the text but not the std::string, so c_str() is used to stop at the new
    // end.
    EXPECT_EQ(value.c_str(), text);
    EXPECT_NE(entry->compiled, nullptr);
  }
}

TEST_F(ContentFilter, FailedEntryAppendsNothing)
{
  Entry syntax = make_entry(item_filter, "boolean(//SimpleItem)");
  Entry dialect = make_entry("urn:other", "boolean(//SimpleItem[@Name=\"A\"])");
  // The table only borrows the entries; the two owners above must outlive it.
  const struct {
    WseContentFilter *entry;
    int code;
  } cases[] = {{syntax.get(), WSE_ERROR_CONTENT_PARSE}, {dialect.get(), WSE_ERROR_CONTENT_DIALECT}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    // The error of a direct compile is the measure: both conversions must fail with the same code
    // and message.
    GError *expected = nullptr;
    EXPECT_FALSE(wse_content_filter_compile(c.entry, &expected));
    ASSERT_NE(expected, nullptr);

    wse::GStringPtr builder(g_string_new("x="));
    GError *error = nullptr;
    EXPECT_FALSE(wse_content_filter_to_url_params(c.entry, builder.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, c.code));
    EXPECT_STREQ(error->message, expected->message);
    EXPECT_STREQ(builder->str, "x=");
    g_clear_error(&error);

    // Starts without children, so that a tree added in spite of the failure would be seen.
    auto conjunction = wse::Ref<Expression>::take(and_op_new(nullptr));
    EXPECT_FALSE(wse_content_filter_to_subscription(c.entry, conjunction.get(), &error));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, WSE_ERROR, c.code));
    EXPECT_STREQ(error->message, expected->message);
    EXPECT_EQ(and_op_get_children(conjunction.get()), nullptr);
    // A caller that passes no error location still learns of the failure from the result.
    EXPECT_FALSE(wse_content_filter_to_subscription(c.entry, conjunction.get(), nullptr));
    g_clear_error(&error);
    g_error_free(expected);
    EXPECT_EQ(c.entry->compiled, nullptr);
  }
}

// Every use appends the one compiled tree; the conjunction keeps it alive after the entry.
TEST_F(ContentFilter, SubscriptionAppendsTheCompiledTree)
{
  auto conjunction = wse::Ref<Expression>::take(and_op_new(nullptr));
  Entry entry = make_entry(item_filter, "boolean(//SimpleItem[@Name=\"A\"])");
  // The first call compiles the entry, and the second finds the tree already there.
  ASSERT_TRUE(wse_content_filter_to_subscription(entry.get(), conjunction.get(), nullptr));
  ASSERT_TRUE(wse_content_filter_to_subscription(entry.get(), conjunction.get(), nullptr));
  GSList *children = and_op_get_children(conjunction.get());
  ASSERT_EQ(g_slist_length(children), 2u);
  // Both children are the entry's own tree object and not copies of it.
  EXPECT_EQ(children->data, entry->compiled);
  EXPECT_EQ(children->next->data, entry->compiled);

  // Drops the entry's own reference. The printing below works only if the conjunction holds
  // references to the tree itself.
  entry.reset();
  EXPECT_EQ(printed(static_cast<Expression *>(g_object_ref(conjunction.get()))),
            "and('A' == NULL == NULL, 'A' == NULL == NULL)");
}

} // namespace
