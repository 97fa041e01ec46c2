// SPDX-License-Identifier: MIT
// The worst requests the bounds accept, class by class, each at the largest size the build's
// bounds let through (found by validating ever larger requests), and the same request one unit
// larger, which they refuse. Each reports, besides its time, the counters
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
HANDED_ON_1(subscribe_expression_add_key)
HANDED_ON_1(subscribe_expression_add_value)
HANDED_ON_1(subscribe_expression_add_not_key)
HANDED_ON_1(subscribe_expression_add_not_value)
HANDED_ON_2(subscribe_expression_add_key_value)
HANDED_ON_2(subscribe_expression_add_key_not_value)
HANDED_ON_2(subscribe_expression_set_name_space)

namespace {

// One request as a daemon makes it, from texts prepared beforehand.
struct Request {
  bool url = false;
  std::vector<std::string> topics;   // filter form: ConcreteSet, the client's prefix tns1
  std::vector<std::string> contents; // filter form: ItemFilter
  std::string topic_value;           // URL form
};

bool run(const Request &request, bool make_subscription)
{
  SubscribeExpression *subscription = nullptr;
  SubscribeExpression **location = make_subscription ? &subscription : nullptr;
  bool ok;
  if (request.url) {
    ok = wse_url_params_to_subscription(request.topic_value.c_str(), nullptr, location, nullptr);
  } else {
    WseFilter *filter = wse_filter_new();
    for (const std::string &topic : request.topics)
      wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                      topic.c_str());
    for (const std::string &content : request.contents)
      wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
    ok = wse_filter_to_subscription(filter, location, nullptr);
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

// The request at the largest accepted size, one unit past it (past = 1), or of size huge.
void measure(benchmark::State &state, const Family &family, long most, long past, long huge)
{
  const long n = huge > 0 ? huge : largest_accepted(family, most) + past;
  const Request request = family(n);
  run(request, true); // the node types are registered once, outside the figure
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
  long huge = 0; // a request far past the bounds, as the bounds' absence let a client send
};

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
         r.url = true;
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

} // namespace

int main(int argc, char **argv)
{
  if (!wse_bench::use_plain_slices(argv))
    return 1;
  for (const Class &c : classes()) {
    for (long past : {0, 1}) {
      benchmark::RegisterBenchmark(
          (std::string(c.name) + (past ? "/past" : "/largest")).c_str(),
          [&c, past](benchmark::State &state) { measure(state, c.family, c.most, past, 0); })
          ->Unit(benchmark::kMillisecond);
    }
    if (c.huge > 0)
      benchmark::RegisterBenchmark(
          (std::string(c.name) + "/huge").c_str(),
          [&c](benchmark::State &state) { measure(state, c.family, c.most, 0, c.huge); })
          ->Unit(benchmark::kMillisecond);
  }
  return wse_bench::run_benchmarks(argc, argv);
}
