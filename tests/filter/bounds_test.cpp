// SPDX-License-Identifier: MIT
// Every bound of a request, in both forms of a filter: a request of exactly the bound converts,
// one unit more fails with WSE_ERROR_TOO_COMPLEX and the message that names the bound.
#include "filter/filter.h"
#include "filter/filter_support.h"
#include "support/node_count.h"
#include "topic/topic_filter.h"
#include "util/bounds.h"
#include "util/gobject_ptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

using wse_test::Subscription;

// A request: topic expressions written with the library's words (the filter form declares them
// as the client's prefixes, as the URL form does), and ItemFilter texts that need no decoding.
struct Request {
  std::vector<std::string> topics;
  std::vector<std::string> contents;
};

struct Outcome {
  bool ok = false;
  std::string message;
  SubscribeExpression *subscription = nullptr;
};

Outcome finish(gboolean ok, SubscribeExpression *made, GError *error)
{
  Outcome outcome;
  outcome.ok = ok;
  outcome.subscription = made;
  if (error != nullptr) {
    EXPECT_EQ(error->code, WSE_ERROR_TOO_COMPLEX) << error->message;
    outcome.message = error->message;
    g_error_free(error);
  }
  return outcome;
}

Outcome convert_filter(const Request &request, bool validate_only)
{
  g_autoptr(WseFilter) filter = wse_filter_new();
  for (const std::string &topic : request.topics)
    wse_filter_add_topic_expression(filter, WSE_NAME_SPACE_ONVIF, WSE_NAME_SPACE_VIMO,
                                    WSE_DIALECT_CONCRETE_SET, topic.c_str());
  for (const std::string &content : request.contents)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  const gboolean ok = wse_filter_to_subscription(filter, validate_only ? nullptr : &made, &error);
  return finish(ok, made, error);
}

// The URL form: the topics as the pieces of one value, the contents joined by "and".
Outcome convert_url(const Request &request, bool validate_only)
{
  std::string topic_value, content_value;
  for (std::size_t i = 0; i < request.topics.size(); ++i)
    topic_value += (i > 0 ? "," : "") + request.topics[i];
  for (std::size_t i = 0; i < request.contents.size(); ++i)
    content_value += (i > 0 ? " and " : "") + request.contents[i];
  SubscribeExpression *made = nullptr;
  GError *error = nullptr;
  const gboolean ok =
      wse_url_params_to_subscription(request.topics.empty() ? nullptr : topic_value.c_str(),
                                     request.contents.empty() ? nullptr : content_value.c_str(),
                                     validate_only ? nullptr : &made, &error);
  return finish(ok, made, error);
}

// The bytes of the strings of every recorded call, read back from the stand-in's text form
// "name(a, b); or; ..." (the strings of these requests hold no ", " or ";").
std::size_t platform_bytes(SubscribeExpression *subscription)
{
  const std::string text = wse_test::calls(subscription);
  std::size_t bytes = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("; ", start);
    if (end == std::string::npos)
      end = text.size();
    const std::string call = text.substr(start, end - start);
    const std::size_t open = call.find('(');
    if (open != std::string::npos) {
      const std::string args = call.substr(open + 1, call.size() - open - 2);
      for (std::size_t a = 0; a <= args.size();) {
        std::size_t comma = args.find(", ", a);
        if (comma == std::string::npos)
          comma = args.size();
        bytes += comma - a;
        a = comma + 2;
      }
    }
    start = end + 2;
  }
  return bytes;
}

std::string item(const std::string &value)
{
  return "boolean(//SimpleItem[@Name=\"k\" and @Value=\"" + value + "\"])";
}

// Texts of n bytes in all: a topic and a content text padded to the rest.
Request filter_bytes(long n)
{
  const std::string topic = "onvif:Device//.";
  const std::size_t frame = topic.size() + item("").size();
  return {{topic}, {item(std::string(static_cast<std::size_t>(n) - frame, 'v'))}};
}

// n entries: n - 1 topic expressions that select every event, and one content filter.
Request entries(long n)
{
  return {std::vector<std::string>(static_cast<std::size_t>(n - 1), "//."), {item("1")}};
}

// One ConcreteSet expression of n alternatives.
Request disjuncts(long n)
{
  std::string topic = "onvif:a0";
  for (long i = 1; i < n; ++i)
    topic += "|onvif:a" + std::to_string(i);
  return {{topic}, {}};
}

// One path of n - 1 levels and its closing test: n tests.
Request tests(long n)
{
  std::string topic = "onvif:a";
  for (long i = 2; i < n; ++i)
    topic += "/a";
  return {{topic}, {}};
}

// A content tree n levels deep: not( ) around a comparison.
Request depth(long n)
{
  std::string text;
  for (long i = 1; i < n; ++i)
    text += "not(";
  return {{}, {text + "boolean(//SimpleItem[@Name=\"a\"])" + std::string(n - 1, ')')}};
}

// A value repeated into every alternative of a topic: n bytes handed to the platform. Each of
// the A alternatives X gets add_key_value(k, V), add_key_value(topic0, X),
// set_name_space(topic0, tns1) and add_not_key(topic1): 23 + |V| + |X| bytes.
Request subscription_bytes(long n)
{
  const long alternatives = MIN(64, WSE_MAX_DISJUNCTS);
  const std::size_t width = std::to_string(alternatives).size();
  const long per = n / alternatives, rest = n % alternatives;
  std::string topic;
  for (long i = 0; i < alternatives; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, width - name.size(), '0');
    if (i == 0)
      name += std::string(static_cast<std::size_t>(rest), 'x');
    topic += (i > 0 ? "|onvif:" : "onvif:") + name;
  }
  return {{topic}, {item(std::string(static_cast<std::size_t>(per) - 23 - width, 'v'))}};
}

// A name that completes every value of its predicate: n bytes of strings in the content tree.
// Under not( ) the 16 alternatives become one alternative of their complements and the name's
// absence, which hands the platform a little less than the tree owns. The tree is
// not(and(or(K = v1, ..., K = v16), K)): 17 copies of K and 16 values, each with its NUL.
std::string tree_of_bytes(long n)
{
  const long values = 16, per_copy = (n - values * 2) / (values + 1);
  const long rest = (n - values * 2) % (values + 1);
  std::string predicate = "@Name=\"" + std::string(static_cast<std::size_t>(per_copy - 1), 'k') +
                          "\" and (@Value=\"" +
                          std::string(static_cast<std::size_t>(rest + 1), 'v') + "\"";
  for (long i = 1; i < values; ++i)
    predicate += " or @Value=\"v\"";
  return "not(boolean(//SimpleItem[" + predicate + ")]))";
}

Request tree_bytes(long n)
{
  return {{}, {tree_of_bytes(n)}};
}

struct Bound {
  const char *name;
  long bound;
  const char *message;
  Request (*request)(long n);
};

const Bound bounds[] = {
    {"FilterBytes", WSE_MAX_FILTER_BYTES, WSE_TOO_COMPLEX_FILTER_BYTES, filter_bytes},
    {"Entries", WSE_MAX_ENTRIES, WSE_TOO_COMPLEX_ENTRIES, entries},
    {"Disjuncts", WSE_MAX_DISJUNCTS, WSE_TOO_COMPLEX_DISJUNCTS, disjuncts},
    {"Tests", WSE_MAX_TESTS, WSE_TOO_COMPLEX_TESTS, tests},
    {"Depth", WSE_MAX_FILTER_DEPTH, WSE_TOO_COMPLEX_DEPTH, depth},
    {"SubscriptionBytes", WSE_MAX_SUBSCRIPTION_BYTES, WSE_TOO_COMPLEX_SUBSCRIPTION_BYTES,
     subscription_bytes},
    {"TreeBytes", WSE_MAX_TREE_BYTES, WSE_TOO_COMPLEX_TREE_BYTES, tree_bytes},
};

class AtTheBound : public wse_test::NodeLeakCheck, public testing::WithParamInterface<Bound> {};

TEST_P(AtTheBound, ConvertsAndOneMoreIsRefused)
{
  const Bound &bound = GetParam();
  const Request at = bound.request(bound.bound);
  const Request past = bound.request(bound.bound + 1);
  for (auto form : {convert_filter, convert_url}) {
    SCOPED_TRACE(form == convert_filter ? "filter" : "URL parameters");
    for (bool validate_only : {false, true}) {
      SCOPED_TRACE(validate_only ? "validation" : "conversion");
      Outcome accepted = form(at, validate_only);
      Subscription owned(accepted.subscription);
      EXPECT_TRUE(accepted.ok) << accepted.message;
      Outcome refused = form(past, validate_only);
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.subscription, nullptr);
      EXPECT_EQ(refused.message, bound.message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bounds, AtTheBound, testing::ValuesIn(bounds),
                         [](const testing::TestParamInfo<Bound> &info) {
                           return std::string(info.param.name);
                         });

// A limit added to WseLimit has a row in the table above, found by its message, or fails here.
TEST(AtTheBoundTable, HasARowForEveryLimit)
{
  for (WseLimit limit : wse_test::all_limits()) {
    wse::GCharPtr message(wse::too_complex_message(wse::kDefaultBounds, limit));
    EXPECT_TRUE(std::any_of(std::begin(bounds), std::end(bounds), [&message](const Bound &bound) {
      return std::strcmp(bound.message, message.get()) == 0;
    })) << message.get();
  }
}

class Bounds : public wse_test::NodeLeakCheck {};

// The request of the subscription-bytes row hands the platform exactly what it claims.
TEST_F(Bounds, SubscriptionBytesAreCountedAsHandedOver)
{
  for (long n : {100000L, static_cast<long>(WSE_MAX_SUBSCRIPTION_BYTES)}) {
    Outcome outcome = convert_filter(subscription_bytes(n), false);
    Subscription owned(outcome.subscription);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_EQ(platform_bytes(outcome.subscription), static_cast<std::size_t>(n));
  }
}

// Past a bound a filter keeps nothing more of what it is given, and both of its conversions
// refuse it.
TEST_F(Bounds, AFilterPastABoundKeepsNoMoreEntries)
{
  const std::string big(WSE_MAX_FILTER_BYTES / 2 + 1, 'a');
  struct {
    const char *name;
    std::vector<std::string> texts;
    const char *message;
  } const cases[] = {
      {"entries", std::vector<std::string>(WSE_MAX_ENTRIES + 1000, "//."), WSE_TOO_COMPLEX_ENTRIES},
      {"bytes", std::vector<std::string>(8, big), WSE_TOO_COMPLEX_FILTER_BYTES},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    g_autoptr(WseFilter) filter = wse_filter_new();
    for (const std::string &text : c.texts)
      wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                      text.c_str());
    EXPECT_LE(g_slist_length(filter->topic_filters), static_cast<guint>(WSE_MAX_ENTRIES));
    std::size_t kept = 0;
    for (GSList *l = filter->topic_filters; l != nullptr; l = l->next)
      kept += std::strlen(static_cast<wse::WseTopicFilter *>(l->data)->expression);
    EXPECT_LE(kept, static_cast<std::size_t>(WSE_MAX_FILTER_BYTES));
    GError *error = nullptr;
    EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, c.message);
    g_clear_error(&error);
    char *params = nullptr;
    EXPECT_FALSE(wse_filter_to_url_params(filter, &params, &error));
    EXPECT_EQ(params, nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->message, c.message);
    g_clear_error(&error);
  }
}

// A dialect the library does not know is the client's text, copied into its entry: it counts
// against the bound on bytes, so that many entries cannot carry large dialects.
TEST_F(Bounds, ForeignDialectsCountAsText)
{
  using Add = void (*)(WseFilter *, const char *, const char *);
  struct {
    const char *name;
    Add add;
    const char *text;
    int dialect_error;
  } const cases[] = {
      // Declared with the library's word, which costs no bytes.
      {"topic",
       [](WseFilter *filter, const char *dialect, const char *text) {
         wse_filter_add_topic_expression(filter, WSE_NAME_SPACE_ONVIF, nullptr, dialect, text);
       },
       "onvif:a", WSE_ERROR_TOPIC_DIALECT},
      {"content", wse_filter_add_message_content, "boolean(//SimpleItem)",
       WSE_ERROR_CONTENT_DIALECT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string at(WSE_MAX_FILTER_BYTES - std::strlen(c.text), 'd');
    for (const std::string &dialect : {at, at + "d"}) {
      g_autoptr(WseFilter) filter = wse_filter_new();
      c.add(filter, dialect.c_str(), c.text);
      GError *error = nullptr;
      EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
      ASSERT_NE(error, nullptr);
      if (dialect.size() == at.size()) {
        EXPECT_EQ(error->code, c.dialect_error) << error->message;
      } else {
        EXPECT_EQ(error->code, WSE_ERROR_TOO_COMPLEX);
        EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_FILTER_BYTES);
      }
      g_clear_error(&error);
    }
  }
}

// The client's prefixes are its text, counted once per add whether the text uses them or not:
// an add of exactly the bound, text and prefixes together, converts; one byte more keeps no
// entry, and the filter is refused with the message of the bound. The words "onvif" and
// "vimo", which the URL form declares, cost nothing (the FilterBytes row of AtTheBound declares
// them too).
TEST_F(Bounds, PrefixesCountAsText)
{
  struct Add {
    std::string onvif_prefix, vimo_prefix, text;
  };
  struct {
    const char *name;
    Add (*add)(std::size_t n);
  } const cases[] = {
      // A prefix as long as the text it stands in: n = 2 L + 1 + the name's length.
      {"used",
       [](std::size_t n) {
         const std::string prefix((n - 2) / 2, 'p');
         return Add{prefix, "", prefix + ":" + std::string(n - 2 * prefix.size() - 1, 'a')};
       }},
      // A prefix that no level uses, next to a short one that the text uses.
      {"unused",
       [](std::size_t n) {
         const std::string text = "tns1:Device//.";
         return Add{"tns1", std::string(n - text.size() - 4, 'v'), text};
       }},
      // Both prefixes used, one on a lower level.
      {"both",
       [](std::size_t n) {
         const std::size_t frame = std::strlen(":Device/:Relay");
         const std::string onvif((n - frame) / 4, 'o'), vimo((n - frame) / 4, 'v');
         const std::string text = onvif + ":Device/" + vimo + ":Relay";
         return Add{onvif, vimo, text + std::string(n - 2 * text.size() + frame, 'y')};
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t n :
         {std::size_t{WSE_MAX_FILTER_BYTES}, std::size_t{WSE_MAX_FILTER_BYTES} + 1}) {
      SCOPED_TRACE(n);
      const Add add = c.add(n);
      ASSERT_EQ(add.onvif_prefix.size() + add.vimo_prefix.size() + add.text.size(), n);
      g_autoptr(WseFilter) filter = wse_filter_new();
      // An empty prefix here stands for none.
      wse_filter_add_topic_expression(filter, add.onvif_prefix.c_str(),
                                      add.vimo_prefix.empty() ? nullptr : add.vimo_prefix.c_str(),
                                      WSE_DIALECT_CONCRETE_SET, add.text.c_str());
      GError *error = nullptr;
      SubscribeExpression *made = nullptr;
      const gboolean ok = wse_filter_to_subscription(filter, &made, &error);
      Subscription owned(made);
      if (n == WSE_MAX_FILTER_BYTES) {
        EXPECT_TRUE(ok) << error->message;
        EXPECT_NE(filter->topic_filters, nullptr);
      } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(filter->topic_filters, nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, WSE_ERROR_TOO_COMPLEX);
        EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_FILTER_BYTES);
      }
      g_clear_error(&error);
    }
  }
}

// A prefix far past the bound is read no further than one byte past it, and the add keeps
// nothing.
TEST_F(Bounds, ALongPrefixIsReadNoFurtherThanTheBound)
{
  const std::string prefix(64 * std::size_t{WSE_MAX_FILTER_BYTES}, 'p');
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_topic_expression(filter, "tns1", prefix.c_str(), WSE_DIALECT_CONCRETE_SET,
                                  "tns1:a");
  EXPECT_EQ(filter->topic_filters, nullptr);
  EXPECT_EQ(filter->text_bytes, guint64{WSE_MAX_FILTER_BYTES} + 1);
  GError *error = nullptr;
  EXPECT_FALSE(wse_filter_to_subscription(filter, nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_FILTER_BYTES);
  g_clear_error(&error);
}

// The URL form counts its two values as passed: the commas of the topic value, and a content
// value that decoding would shorten.
TEST_F(Bounds, UrlValuesAreCountedAsPassed)
{
  const std::string commas(WSE_MAX_ENTRIES, ',');
  GError *error = nullptr;
  EXPECT_FALSE(wse_url_params_to_subscription(commas.c_str(), nullptr, nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_ENTRIES);
  g_clear_error(&error);

  std::string encoded = "boolean%28%2F%2FSimpleItem%5B%40Name%3D%22";
  encoded += std::string(WSE_MAX_FILTER_BYTES - encoded.size() - 9, 'v');
  encoded += "%22%5D%29";
  EXPECT_TRUE(wse_url_params_to_subscription(nullptr, encoded.c_str(), nullptr, nullptr));
  encoded.insert(encoded.size() - 9, "v");
  EXPECT_FALSE(wse_url_params_to_subscription(nullptr, encoded.c_str(), nullptr, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error->message, WSE_TOO_COMPLEX_FILTER_BYTES);
  g_clear_error(&error);
}

// The bytes the content trees own are the filter's, whichever entry makes them: two entries
// that each fit alone do not fit together, in either form, and the one past the bound is not
// kept.
TEST_F(Bounds, TreeBytesAreCountedForTheWholeFilter)
{
  const std::string half = tree_of_bytes(WSE_MAX_TREE_BYTES / 2 + 1);
  EXPECT_TRUE(convert_filter({{}, {half}}, true).ok);
  for (auto form : {convert_filter, convert_url}) {
    SCOPED_TRACE(form == convert_filter ? "filter" : "URL parameters");
    Outcome outcome = form({{}, {half, half}}, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message, WSE_TOO_COMPLEX_TREE_BYTES);
  }

  // A filter converted once, and again, counts each entry's tree once.
  g_autoptr(WseFilter) filter = wse_filter_new();
  wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, half.c_str());
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(wse_filter_to_subscription(filter, nullptr, nullptr));
  char *params = nullptr;
  ASSERT_TRUE(wse_filter_to_url_params(filter, &params, nullptr));
  g_free(params);
  EXPECT_EQ(filter->tree_bytes, static_cast<guint64>(WSE_MAX_TREE_BYTES / 2 + 1));
}

// n empty values joined by "or", balanced: no bound on depth answers first.
std::string values(int n)
{
  if (n == 1)
    return "@Value=\"\"";
  return "(" + values(n / 2) + ") or (" + values(n - n / 2) + ")";
}

// Requests whose copies a hostile client multiplies: each asks the merge for hundreds of
// copies of one long name, and each is refused by the bytes its trees would own, whatever
// other bound it would pass later.
TEST_F(Bounds, MultipliedCopiesAreRefusedBeforeTheyAreMade)
{
  const std::string name(65536, 'K');
  // Groups of 64 conjoined negations, conjoined: a shallow tree of many leaves.
  std::string groups;
  for (int g = 0; g < 16; ++g) {
    std::string group = "not(@Value=\"\")";
    for (int i = 1; i < 64; ++i)
      group += " and not(@Value=\"\")";
    groups += (g > 0 ? " and (" : "(") + group + ")";
  }
  const std::string requests[] = {
      "(boolean(//SimpleItem[@Name=\"" + name + "\" and (" + groups +
          ")]) and boolean(//ElementItem[@Name=\"\"])) or boolean(//SimpleItem[@Name=\"a\"])",
      "not(boolean(//SimpleItem[@Name=\"" + name + "\" and (" + values(3500) + ")]))",
      "boolean(//SimpleItem[@Name=\"" + std::string(120000, 'K') + "\" and (" + values(511) +
          ")]) and boolean(//ElementItem[@Name=\"\"])",
      "boolean(//SimpleItem[@Name=\"" + name + "\" and (" + values(3500) + ")])",
  };
  for (const std::string &text : requests) {
    SCOPED_TRACE(text.substr(0, 40) + "..." + text.substr(text.size() - 40));
    ASSERT_LE(text.size(), static_cast<std::size_t>(WSE_MAX_FILTER_BYTES));
    for (auto form : {convert_filter, convert_url}) {
      Outcome outcome = form({{}, {text}}, false);
      EXPECT_FALSE(outcome.ok);
      EXPECT_EQ(outcome.message, WSE_TOO_COMPLEX_TREE_BYTES);
    }
  }
}

} // namespace
