// SPDX-License-Identifier: MIT
// The worst requests the bounds accept, class by class, each at the largest size the build's
// bounds let through (found by validating ever larger requests), and the same request one unit
// larger, which they refuse. Besides the classes of growing counts, the shapes that multiply
// copies: long names copied into many tests, long prefixes measured at every level. Each
// reports, besides its time, the counters
//   n               the size in the class's unit
//   peak_bytes      the most heap live at once during the request: filter, adds, conversion,
//                   the stand-in's copy of the subscription, and their release
//   platform_bytes  the bytes of the keys, values and prefixes handed to the platform
//   accepted        1 when the request converts
// Heap is counted by the replaced malloc of counting_allocator.cpp with G_SLICE=always-malloc
// (the binary starts itself again with it), so that every GLib slice is a counted block.
#include "bench_main.h"
#include "counting_allocator.h"
#include "platform_host.h"
#include "support/platform_string_calls.h"
#include "wse.h"
#include "wse_config.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::atomic<std::size_t> handed{0};

std::size_t length(const char *text)
{
  return text != nullptr ? std::strlen(text) : 0;
}

template <typename Function> Function next(const char *name)
{
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The platform's functions as the library calls them, counting the bytes of their strings on
// the way to the stand-in.
#define HANDED_ON_1(name)                                                                          \
  extern "C" int name(SubscribeExpression *expression, const char *a)                              \
  {                                                                                                \
    static auto const call = next<int (*)(SubscribeExpression *, const char *)>(#name);            \
    handed += length(a);                                                                           \
    return call(expression, a);                                                                    \
  }
#define HANDED_ON_2(name)                                                                          \
  extern "C" int name(SubscribeExpression *expression, const char *a, const char *b)               \
  {                                                                                                \
    static auto const call =                                                                       \
        next<int (*)(SubscribeExpression *, const char *, const char *)>(#name);                   \
    handed += length(a) + length(b);                                                               \
    return call(expression, a, b);                                                                 \
  }
WSE_PLATFORM_STRING_CALLS(HANDED_ON_1, HANDED_ON_2)

namespace {

// One request as a daemon makes it, from texts prepared beforehand.
struct Request {
  enum Kind { Convert, Validate, WriteUrl, ReadUrl } kind = Convert;
  std::vector<std::string> topics;   // filter form: ConcreteSet under the prefixes below
  std::vector<std::string> contents; // filter form: ItemFilter
  std::string onvif_prefix = "tns1";
  std::string vimo_prefix;   // empty: not declared
  std::string topic_value;   // URL form
  std::string content_value; // URL form, empty: none
};

const char *or_null(const std::string &text)
{
  return text.empty() ? nullptr : text.c_str();
}

// make_subscription: whether a conversion stores its subscription (validation never does).
bool run(const Request &request, bool make_subscription)
{
  SubscribeExpression *subscription = nullptr;
  SubscribeExpression **location =
      make_subscription && request.kind != Request::Validate ? &subscription : nullptr;
  bool ok;
  if (request.kind == Request::ReadUrl) {
    ok = wse_url_params_to_subscription(or_null(request.topic_value),
                                        or_null(request.content_value), location, nullptr);
  } else {
    WseFilter *filter = wse_filter_new();
    for (const std::string &topic : request.topics)
      wse_filter_add_topic_expression(filter, or_null(request.onvif_prefix),
                                      or_null(request.vimo_prefix), WSE_DIALECT_CONCRETE_SET,
                                      topic.c_str());
    for (const std::string &content : request.contents)
      wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
    if (request.kind == Request::WriteUrl) {
      char *text = nullptr;
      ok = wse_filter_to_url_params(filter, &text, nullptr);
      g_free(text);
    } else {
      ok = wse_filter_to_subscription(filter, location, nullptr);
    }
    wse_filter_free(filter);
  }
  if (subscription != nullptr)
    subscribe_expression_free(subscription);
  return ok;
}

using Family = std::function<Request(long n)>;

// The largest n up to most whose request the bounds accept (acceptance only shrinks as n
// grows in every family).
long largest_accepted(const Family &family, long most)
{
  long low = 1, high = most;
  while (low < high) {
    const long middle = low + (high - low + 1) / 2;
    if (run(family(middle), false))
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

// The request at the largest accepted size, one unit past it (past = 1), or of size huge. A
// sizing family, when given, finds the size in its stead: a request that is never accepted is
// measured at the size of the one it differs from.
void measure(benchmark::State &state, const Family &family, long most, long past, long huge,
             const Family &sizing, bool slow)
{
  const long n = huge > 0 ? huge : largest_accepted(sizing ? sizing : family, most) + past;
  const Request request = family(n);
  run(slow ? family(1) : request, true); // the node types are registered once, outside the figure
  wse_bench::reset_peak();
  const std::size_t before = wse_bench::heap_count().live_bytes;
  handed = 0;
  const bool ok = run(request, true);
  const std::size_t peak = wse_bench::peak_bytes() - before;
  const std::size_t bytes = handed;
  for (auto _ : state)
    benchmark::DoNotOptimize(run(request, true));
  state.counters["n"] = static_cast<double>(n);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["platform_bytes"] = static_cast<double>(bytes);
  state.counters["accepted"] = ok ? 1 : 0;
}

std::string item(const std::string &name, const std::string &value)
{
  return "boolean(//SimpleItem[@Name=\"" + name + "\" and @Value=\"" + value + "\"])";
}

std::string join(const std::vector<std::string> &pieces, const char *separator)
{
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i)
    text += (i > 0 ? separator : "") + pieces[i];
  return text;
}

// item tests [first, first + count) joined by "and", balanced: shallow however many.
std::string balanced(long first, long count)
{
  if (count == 1)
    return item("k", std::to_string(first));
  const long half = count / 2;
  return "(" + balanced(first, half) + ") and (" + balanced(first + half, count - half) + ")";
}

// Two-way disjunctions under one conjunction: 2^pairs alternatives.
std::string pairs_of(int pairs)
{
  std::vector<std::string> factors(
      static_cast<std::size_t>(pairs),
      "(boolean(//SimpleItem[@Name=\"a\"]) or boolean(//SimpleItem[@Name=\"b\"]))");
  return join(factors, " and ");
}

int most_pairs()
{
  int pairs = 0;
  while ((2L << pairs) <= WSE_MAX_DISJUNCTS)
    ++pairs;
  return pairs;
}

std::string alternatives_of(long n)
{
  std::vector<std::string> paths;
  for (long i = 0; i < n; ++i)
    paths.push_back("tns1:A" + std::to_string(i));
  return join(paths, "|");
}

struct Class {
  const char *name;
  long most; // the largest n tried
  Family family;
  long huge = 0;      // a request far past the bounds, as the bounds' absence let a client send
  Family sizing = {}; // finds n in place of family (for a family that is never accepted)
  // Seconds per request today: no /past, and the one-time work is done by the request of size
  // 1 in place of a full one.
  bool slow = false;
};

// The copies of a name: a predicate's name goes into every comparison under "or" and "not(",
// and into every "and" whose operands are not plain comparisons. Parentheses inside the
// predicate group the comparisons without nesting the tree deeper.
const std::string kName64KiB(65536, 'K');

// n comparisons joined by the operator, in parenthesized groups of at most 64 (a chain of more
// would pass the bound on depth).
std::string grouped(long n, const std::string &comparison, const char *op)
{
  std::vector<std::string> groups;
  for (long left = n; left > 0; left -= 64) {
    std::vector<std::string> members(static_cast<std::size_t>(std::min(left, 64L)), comparison);
    groups.push_back("(" + join(members, op) + ")");
  }
  return join(groups, op);
}

// n negated comparisons under a 64 KiB name, in a conjunction with an ElementItem test, or-ed
// with a plain item test.
std::string name_in_negations(long n)
{
  return "(boolean(//SimpleItem[@Name=\"" + kName64KiB + "\" and (" +
         grouped(n, "not(@Value=\"\")", " and ") +
         ")]) and boolean(//ElementItem[@Name=\"\"])) or boolean(//SimpleItem[@Name=\"a\"])";
}

// n or-ed values of one name.
std::string values_of_a_name(const std::string &name, long n)
{
  return "boolean(//SimpleItem[@Name=\"" + name + "\" and (" + grouped(n, "@Value=\"\"", " or ") +
         ")])";
}

Request content(std::string text, Request::Kind kind = Request::Convert)
{
  Request r;
  r.kind = kind;
  r.contents = {std::move(text)};
  return r;
}

// One path of n levels, each with a prefix that the client declared (after a 16 MiB prefix of
// the other name space) or did not. The size is found with prefixes of one byte, each step of
// the search would take seconds otherwise.
Request prefixed_levels(long n, bool declared, std::size_t prefix_bytes = 16L << 20)
{
  Request r;
  const std::string level = declared ? "v:a" : "x:a";
  std::vector<std::string> levels(static_cast<std::size_t>(n), level);
  r.topics = {join(levels, "/")};
  r.onvif_prefix = std::string(prefix_bytes, 'p');
  r.vimo_prefix = declared ? "v" : std::string(prefix_bytes, 'q');
  return r;
}

const long kEntries = WSE_MAX_ENTRIES + 1;
const long kBytes = WSE_MAX_FILTER_BYTES + 1;

const std::vector<Class> &classes()
{
  static const std::vector<Class> all = {
      // Topic expressions that select every event: no test, no alternative to count.
      {"topics_everything", kEntries,
       [](long n) {
         Request r;
         r.topics.assign(static_cast<std::size_t>(n), "//.");
         return r;
       },
       1000000},
      {"url_topics_everything", kEntries,
       [](long n) {
         Request r;
         r.kind = Request::ReadUrl;
         r.topic_value = join(std::vector<std::string>(static_cast<std::size_t>(n), "//."), ",");
         return r;
       },
       1000000},
      // Topic expressions of one test each: the longest runs of rewriting steps.
      {"topics_one_test", kEntries,
       [](long n) {
         Request r;
         r.topics.assign(static_cast<std::size_t>(n), "tns1:Device//.");
         return r;
       }},
      // As many topic entries as allowed, sharing the bound on tests: n levels in all.
      {"topics_sharing_tests", WSE_MAX_TESTS + 1,
       [](long n) {
         Request r;
         const long each = std::max(1L, n / WSE_MAX_ENTRIES);
         for (long left = n, i = 0; left > 0; ++i) {
           const long levels = std::min(left, i + 1 == WSE_MAX_ENTRIES ? left : each);
           std::string path = "tns1:a";
           for (long level = 1; level < levels; ++level)
             path += "/a";
           r.topics.push_back(path + "//.");
           left -= levels;
         }
         return r;
       }},
      {"topic_levels", WSE_MAX_TESTS + 1,
       [](long n) {
         std::string path = "tns1:a";
         for (long level = 1; level < n; ++level)
           path += "/a";
         Request r;
         r.topics = {path};
         return r;
       }},
      {"topic_level_bytes", kBytes,
       [](long n) {
         Request r;
         r.topics = {"tns1:" + std::string(static_cast<std::size_t>(n), 'a')};
         return r;
       },
       64L << 20},
      {"content_value_bytes", kBytes,
       [](long n) {
         Request r;
         r.contents = {item("k", std::string(static_cast<std::size_t>(n), 'v'))};
         return r;
       },
       64L << 20},
      // Alternatives from "or", each holding the values of four items: the platform gets
      // every value once per alternative.
      {"pairs_times_values", kBytes,
       [](long n) {
         Request r;
         std::string text = pairs_of(most_pairs());
         for (int i = 0; i < 4; ++i)
           text += " and " + item("k" + std::to_string(i), std::string(n, 'v'));
         r.contents = {text};
         return r;
       }},
      // The most topic alternatives, each holding the values of as many items as the bound on
      // tests leaves beside the topic's two tests.
      {"topic_alternatives_times_values", kBytes,
       [](long n) {
         Request r;
         r.topics = {alternatives_of(WSE_MAX_DISJUNCTS)};
         std::vector<std::string> items;
         for (long i = 0; i < std::max(1L, WSE_MAX_TESTS / WSE_MAX_DISJUNCTS - 2L); ++i)
           items.push_back(item("k" + std::to_string(i), std::string(n, 'v')));
         r.contents = {join(items, " and ")};
         return r;
       }},
      {"topic_alternatives", WSE_MAX_DISJUNCTS + 1,
       [](long n) {
         Request r;
         r.topics = {alternatives_of(n)};
         return r;
       }},
      // The most alternatives, each with as many tests as the bound on tests leaves.
      {"content_alternatives_times_tests", WSE_MAX_TESTS + 1,
       [](long n) {
         Request r;
         std::string text = pairs_of(most_pairs());
         for (long i = 0; i < n; ++i)
           text += " and " + item("s", std::to_string(i));
         r.contents = {text};
         return r;
       }},
      {"content_items", WSE_MAX_TESTS + 1,
       [](long n) {
         Request r;
         r.contents = {balanced(0, n)};
         return r;
       }},
      {"content_entries", kEntries,
       [](long n) {
         Request r;
         for (long i = 0; i < n; ++i)
           r.contents.push_back(item("k", std::to_string(i)));
         return r;
       }},
      // Copies of a 64 KiB name in n negated comparisons: converted, validated, written as URL
      // parameters, read back as one eventcontent= value, and with a ")" too many.
      {"name_in_negations", kBytes, [](long n) { return content(name_in_negations(n)); }},
      {"name_in_negations_validated", kBytes,
       [](long n) { return content(name_in_negations(n), Request::Validate); }},
      {"name_in_negations_url_written", kBytes,
       [](long n) { return content(name_in_negations(n), Request::WriteUrl); }},
      {"url_name_in_negations", kBytes,
       [](long n) {
         Request r;
         r.kind = Request::ReadUrl;
         r.content_value = name_in_negations(n); // read as it is: no character needs escaping
         return r;
       }},
      {"name_in_negations_parse_error", kBytes,
       [](long n) { return content(name_in_negations(n) + ")"); }, 0,
       [](long n) { return content(name_in_negations(n)); }},
      // Or-ed values of a 64 KiB name: negated (one alternative of n tests) and as alternatives,
      // both refused past WSE_MAX_SUBSCRIPTION_BYTES (huge: the 5000 that a text of the bound's
      // size holds, past WSE_MAX_DISJUNCTS too), and under a name of 124,000 bytes in an
      // alternative that an ElementItem test makes false.
      {"negated_values_of_a_name", kBytes,
       [](long n) { return content("not(" + values_of_a_name(kName64KiB, n) + ")"); }, 5000},
      // The fuzzer's worst: a shorter name, more values (huge: 872 of a 12,800-byte name).
      {"negated_values_of_a_12800_byte_name", kBytes,
       [](long n) { return content("not(" + values_of_a_name(std::string(12800, 'K'), n) + ")"); },
       872},
      {"values_of_a_name", kBytes, [](long n) { return content(values_of_a_name(kName64KiB, n)); },
       5000},
      {"long_name_values_killed", kBytes,
       [](long n) {
         return content("(" + values_of_a_name(std::string(124000, 'K'), n) +
                        " and boolean(//ElementItem[@Name=\"\"])) or " +
                        "boolean(//SimpleItem[@Name=\"a\"])");
       }},
      // Topic entries of 61 levels each, written as URL parameters: the writing counts no
      // tests, so it accepts what the conversion refuses.
      {"topic_levels_url_written", kEntries,
       [](long n) {
         Request r;
         r.kind = Request::WriteUrl;
         std::string path = "tns1:a";
         for (int level = 1; level < 61; ++level)
           path += "/a";
         r.topics.assign(static_cast<std::size_t>(n), path);
         return r;
       }},
      // A 16 MiB ONVIF prefix and a path of n levels in the other name space, and both prefixes
      // of 16 MiB beside levels of an undeclared prefix, refused.
      {"prefix_16mib_levels", WSE_MAX_TESTS + 1, [](long n) { return prefixed_levels(n, true); }, 0,
       [](long n) { return prefixed_levels(n, true, 1); }, true},
      {"prefixes_16mib_refused", WSE_MAX_TESTS + 1,
       [](long n) { return prefixed_levels(n, false); }, 0,
       [](long n) { return prefixed_levels(n, true, 1); }, true},
      {"content_depth", WSE_MAX_FILTER_DEPTH + 1,
       [](long n) {
         std::string text;
         for (long i = 1; i < n; ++i)
           text += "not(";
         Request r;
         r.contents = {text + "boolean(//SimpleItem[@Name=\"a\"])" +
                       std::string(static_cast<std::size_t>(n - 1), ')')};
         return r;
       }},
  };
  return all;
}

// A property event of a relay whose source item has the given value.
Event *relay_event(const std::string &source, const char *state)
{
  Event *event = event_new();
  event_set_property(event, 1);
  event_add_item(event, "topic0", "Device", "tns1");
  event_add_item(event, "topic1", "Trigger", "tns1");
  event_add_tag_at(event, event_add_item(event, "source", source.c_str(), nullptr), "onvif-source");
  event_add_tag_at(event, event_add_item(event, "state", state, nullptr), "onvif-data");
  return event;
}

// The property serializer after one event with a source value of large bytes (none: 0) and
// reset_properties(): the time of each small event after it, and the counters
//   kept_bytes  the heap the serializer keeps after the reset
//   peak_bytes  the most heap live at once while it handled the large event
void serializer_after_large_event(benchmark::State &state, std::size_t large)
{
  WseEventSerializer *serializer = wse_event_serializer_new();
  Event *on = relay_event("relay", "on");
  Event *off = relay_event("relay", "off");
  wse_event_serializer_handle_property(serializer, on);
  wse_event_serializer_reset_properties(serializer);
  const std::size_t before = wse_bench::heap_count().live_bytes;
  std::size_t peak = 0;
  if (large > 0) {
    Event *big = relay_event(std::string(large, 's'), "on");
    wse_bench::reset_peak();
    const std::size_t with_event = wse_bench::heap_count().live_bytes;
    wse_event_serializer_handle_property(serializer, big);
    peak = wse_bench::peak_bytes() - with_event;
    event_free(big);
    wse_event_serializer_reset_properties(serializer);
  }
  const std::size_t kept = wse_bench::heap_count().live_bytes - before;
  bool to_off = true;
  for (auto _ : state) {
    benchmark::DoNotOptimize(wse_event_serializer_handle_property(serializer, to_off ? off : on));
    to_off = !to_off;
  }
  state.counters["kept_bytes"] = static_cast<double>(kept);
  state.counters["peak_bytes"] = static_cast<double>(peak);
  event_free(on);
  event_free(off);
  wse_event_serializer_free(serializer);
}

} // namespace

int main(int argc, char **argv)
{
  if (!wse_bench::use_plain_slices(argv))
    return 1;
  for (const Class &c : classes()) {
    for (long past : {0, 1}) {
      if (past && c.slow)
        continue;
      benchmark::RegisterBenchmark((std::string(c.name) + (past ? "/past" : "/largest")).c_str(),
                                   [&c, past](benchmark::State &state) {
                                     measure(state, c.family, c.most, past, 0, c.sizing, c.slow);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
    if (c.huge > 0)
      benchmark::RegisterBenchmark((std::string(c.name) + "/huge").c_str(),
                                   [&c](benchmark::State &state) {
                                     measure(state, c.family, c.most, 0, c.huge, c.sizing, c.slow);
                                   })
          ->Unit(benchmark::kMillisecond);
  }
  for (std::size_t large : {std::size_t{0}, std::size_t{100} << 20})
    benchmark::RegisterBenchmark(
        ("serializer_after_large_event/" + std::to_string(large >> 20) + "MiB").c_str(),
        [large](benchmark::State &state) { serializer_after_large_event(state, large); })
        ->Unit(benchmark::kMicrosecond);
  return wse_bench::run_benchmarks(argc, argv);
}
