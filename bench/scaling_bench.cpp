// SPDX-License-Identifier: MIT
// How the cost of each public operation grows with each dimension of its input, from small
// inputs to 2^17 units (or to where the size guard answers), with the complexity Google
// Benchmark fits to the times. Beside the times, the counter peak_per_byte: the most heap
// bytes live at once during one operation, over the bytes of its input text (counted by the
// replaced malloc of counting_allocator.cpp, in one run before the timed ones).
#include "bench_main.h"
#include "counting_allocator.h"
#include "platform_host.h"
#include "wse.h"
#include "wse_config.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSmallest = 8;
constexpr int kLargest = 1 << 17;

std::string item_test(int i)
{
  return "boolean(//SimpleItem[@Name=\"k\" and @Value=\"" + std::to_string(i) + "\"])";
}

// Converts a filter into a subscription and releases both; false when the filter is refused.
bool convert(WseFilter *filter)
{
  SubscribeExpression *subscription = nullptr;
  GError *error = nullptr;
  const bool ok = wse_filter_to_subscription(filter, &subscription, &error);
  if (subscription != nullptr)
    subscribe_expression_free(subscription);
  if (error != nullptr)
    g_error_free(error);
  return ok;
}

// Converts a filter of count ConcreteSet topic entries, entry i of the text text(i).
template <typename Text> bool convert_topic_entries(int count, Text text)
{
  WseFilter *filter = wse_filter_new();
  for (int i = 0; i < count; ++i)
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET, text(i));
  const bool ok = convert(filter);
  wse_filter_free(filter);
  return ok;
}

// Runs work once to measure its peak heap (over input_bytes, for an input text), then times it.
void measure(benchmark::State &state, std::size_t input_bytes, const std::function<bool()> &work)
{
  wse_bench::reset_peak();
  const std::size_t before = wse_bench::heap_count().live_bytes;
  const bool ok = work();
  const std::size_t peak = wse_bench::peak_bytes() - before;
  for (auto _ : state)
    benchmark::DoNotOptimize(work());
  state.SetComplexityN(state.range(0));
  state.counters["peak_bytes"] = static_cast<double>(peak);
  if (input_bytes > 0) {
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(input_bytes);
    state.counters["input_bytes"] = static_cast<double>(input_bytes);
  }
  state.counters["accepted"] = ok ? 1 : 0;
}

// n topic entries of one path each, through the API. The normal form keeps its terms in a
// monotonic resource: with them in vectors on the general heap, n = 4096 took four times as long.
void topic_entries(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::string text = "tns1:Device/Trigger";
  measure(state, text.size() * n,
          [&] { return convert_topic_entries(n, [&](int) { return text.c_str(); }); });
}

// n topic entries of one test each ("//." adds no closing test), the most entries the bound on
// tests lets through: the longest runs of rewriting steps.
void topic_entries_one_test(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::string text = "tns1:Device//.";
  measure(state, text.size() * n,
          [&] { return convert_topic_entries(n, [&](int) { return text.c_str(); }); });
}

// n content entries of one item test each, through the API.
void content_entries(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    texts.push_back(item_test(i));
    bytes += texts.back().size();
  }
  measure(state, bytes, [&] {
    WseFilter *filter = wse_filter_new();
    for (const std::string &text : texts)
      wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
    const bool ok = convert(filter);
    wse_filter_free(filter);
    return ok;
  });
}

// n one-path topic entries with four entries of two paths among them: 16 alternatives of
// n + 4 paths each.
void topic_entries_two_paths(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  const std::string one = "tns1:Device/Trigger";
  const std::string two = "tns1:Device/Trigger|tns1:Device/Alarm";
  measure(state, one.size() * n + two.size() * 4, [&] {
    return convert_topic_entries(n + 4,
                                 [&](int i) { return (i % (n / 4 + 1) == 0 ? two : one).c_str(); });
  });
}

// An eventtopic= value of n one-path pieces.
void url_topic_pieces(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  std::string value = "onvif:Device/Trigger";
  for (int i = 1; i < n; ++i)
    value += ",onvif:Device/Trigger";
  measure(state, value.size(), [&] {
    return wse_url_params_to_subscription(value.c_str(), nullptr, nullptr, nullptr) != FALSE;
  });
}

// An eventtopic= value of n commas: every piece is added before the first one is judged.
void url_topic_commas(benchmark::State &state)
{
  const std::string value(static_cast<std::size_t>(state.range(0)), ',');
  measure(state, value.size(), [&] {
    return wse_url_params_to_subscription(value.c_str(), nullptr, nullptr, nullptr) != FALSE;
  });
}

// The URL form of a compiled filter with n topic and n content entries.
void url_write(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  WseFilter *filter = wse_filter_new();
  std::size_t bytes = 0;
  for (int i = 0; i < n; ++i) {
    const std::string topic = "tns1:Device/Trigger" + std::to_string(i);
    const std::string content = item_test(i);
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    topic.c_str());
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, content.c_str());
    bytes += topic.size() + content.size();
  }
  measure(state, bytes, [&] {
    char *params = nullptr;
    const bool ok = wse_filter_to_url_params(filter, &params, nullptr) != FALSE;
    g_free(params);
    return ok;
  });
  wse_filter_free(filter);
}

// The eventcontent= value that n content entries write, read back.
void url_read_content(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  WseFilter *filter = wse_filter_new();
  for (int i = 0; i < n; ++i)
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, item_test(i).c_str());
  char *params = nullptr;
  wse_filter_to_url_params(filter, &params, nullptr);
  wse_filter_free(filter);
  const std::string value = params + std::string("eventcontent=").size();
  g_free(params);
  measure(state, value.size(), [&] {
    return wse_url_params_to_subscription(nullptr, value.c_str(), nullptr, nullptr) != FALSE;
  });
}

// One topic entry: a ConcreteSet text of n alternatives, or one path of n levels.
void topic_text(benchmark::State &state, const std::string &text)
{
  measure(state, text.size(), [&] {
    WseFilter *filter = wse_filter_new();
    wse_filter_add_topic_expression(filter, "tns1", nullptr, WSE_DIALECT_CONCRETE_SET,
                                    text.c_str());
    const bool ok = convert(filter);
    wse_filter_free(filter);
    return ok;
  });
}

void concrete_set_alternatives(benchmark::State &state)
{
  std::string text = "tns1:A0";
  for (int i = 1; i < state.range(0); ++i)
    text += "|tns1:A" + std::to_string(i);
  topic_text(state, text);
}

void path_levels(benchmark::State &state)
{
  std::string text = "tns1:a";
  for (int i = 1; i < state.range(0); ++i)
    text += "/a";
  topic_text(state, text);
}

// One content entry.
void content_text(benchmark::State &state, const std::string &text)
{
  measure(state, text.size(), [&] {
    WseFilter *filter = wse_filter_new();
    wse_filter_add_message_content(filter, WSE_DIALECT_ITEM_FILTER, text.c_str());
    const bool ok = convert(filter);
    wse_filter_free(filter);
    return ok;
  });
}

// item tests [first, first + count) joined by keyword into a balanced tree of parentheses.
std::string balanced(int first, int count, const char *keyword)
{
  if (count == 1)
    return item_test(first);
  const int half = count / 2;
  return "(" + balanced(first, half, keyword) + ") " + keyword + " (" +
         balanced(first + half, count - half, keyword) + ")";
}

// n item tests in one conjunction: n tests in one alternative.
void content_items(benchmark::State &state)
{
  content_text(state, balanced(0, static_cast<int>(state.range(0)), "and"));
}

// One comparison whose string is n bytes long.
void content_string(benchmark::State &state)
{
  content_text(state, "boolean(//SimpleItem[@Name=\"k\" and @Value=\"" +
                          std::string(static_cast<std::size_t>(state.range(0)), 'v') + "\"])");
}

// n item tests nested as and, or, and, ...: n / 2 alternatives of up to n / 2 tests.
void content_alternation(benchmark::State &state)
{
  const int n = static_cast<int>(state.range(0));
  std::string text;
  for (int i = 0; i + 1 < n; ++i)
    text += item_test(i) + (i % 2 == 0 ? " and (" : " or (");
  text += item_test(n - 1) + std::string(static_cast<std::size_t>(n - 1), ')');
  content_text(state, text);
}

// n not( ) around one item test: past the depth bound, the parse stops.
void content_nesting(benchmark::State &state)
{
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; i < n; ++i)
    text += "not(";
  content_text(state, text + item_test(0) + std::string(n, ')'));
}

// A predicate of n comparisons joined by or.
void predicate_comparisons(benchmark::State &state)
{
  std::string text = "boolean(//SimpleItem[@Value=\"0\"";
  for (int i = 1; i < state.range(0); ++i)
    text += " or @Value=\"" + std::to_string(i) + "\"";
  content_text(state, text + "])");
}

Event *property_event(int instance, bool repeat_key)
{
  Event *event = event_new();
  event_set_property(event, 1);
  event_add_item(event, "topic0", "Device", "tns1");
  std::string token = std::to_string(instance);
  event_add_tag_at(event, event_add_item(event, "token", token.c_str(), nullptr), "onvif-key");
  // A key that appears twice, with different tags.
  if (repeat_key)
    event_add_tag_at(event, event_add_item(event, "token", token.c_str(), nullptr), "onvif-data");
  event_add_tag_at(event, event_add_item(event, "state", "on", nullptr), "onvif-data");
  return event;
}

// n events handed to one serializer: of n instances, or n times the same event.
void serializer(benchmark::State &state, bool same_instance, bool repeat_key)
{
  const int n = static_cast<int>(state.range(0));
  std::vector<Event *> events;
  for (int i = 0; i < n; ++i)
    events.push_back(property_event(same_instance ? 0 : i, repeat_key));
  measure(state, 0, [&] {
    WseEventSerializer *serializer = wse_event_serializer_new();
    for (Event *event : events)
      wse_event_serializer_handle_property(serializer, event);
    wse_event_serializer_free(serializer);
    return true;
  });
  for (Event *event : events)
    event_free(event);
}

void serializer_instances(benchmark::State &state)
{
  serializer(state, false, false);
}
void serializer_instances_repeated_key(benchmark::State &state)
{
  serializer(state, false, true);
}
void serializer_repeats_repeated_key(benchmark::State &state)
{
  serializer(state, true, true);
}

// Each dimension from kSmallest units up to largest: 2^17, or the last size the bounds accept,
// so that the fitted complexity is that of the work (past a bound the guard answers early).
#define SCALING(function, largest)                                                                 \
  BENCHMARK(function)                                                                              \
      ->RangeMultiplier(4)                                                                         \
      ->Range(kSmallest, largest)                                                                  \
      ->Unit(benchmark::kMicrosecond)                                                              \
      ->Complexity()

// Past a bound: texts the guards refuse, up to several MiB, for their time and peak memory.
#define PAST_THE_BOUND(function, smallest, largest)                                                \
  BENCHMARK(function)                                                                              \
      ->Name(#function "_past_the_bound")                                                          \
      ->RangeMultiplier(4)                                                                         \
      ->Range(smallest, largest)                                                                   \
      ->Unit(benchmark::kMicrosecond)                                                              \
      ->Complexity()

// Each up to the largest size the bounds accept: entries, bytes, tests or depth.
SCALING(topic_entries, WSE_MAX_ENTRIES);
SCALING(topic_entries_one_test, WSE_MAX_ENTRIES);
// 16 alternatives of n + 4 paths of three tests.
SCALING(topic_entries_two_paths, WSE_MAX_TESTS / 64);
SCALING(content_entries, WSE_MAX_ENTRIES);
SCALING(url_topic_pieces, WSE_MAX_ENTRIES);
SCALING(url_topic_commas, kLargest);
// n topic and n content entries, and the URL-encoded value of n content entries.
SCALING(url_write, WSE_MAX_ENTRIES / 2);
SCALING(url_read_content, WSE_MAX_FILTER_BYTES / 128);
SCALING(concrete_set_alternatives, WSE_MAX_DISJUNCTS);
SCALING(path_levels, WSE_MAX_TESTS - 1);
// Item tests of about 50 bytes in one text.
SCALING(content_items, WSE_MAX_FILTER_BYTES / 64);
SCALING(content_string, WSE_MAX_FILTER_BYTES / 2);
SCALING(content_nesting, WSE_MAX_FILTER_DEPTH - 3);
SCALING(content_alternation, WSE_MAX_FILTER_DEPTH / 2);
SCALING(predicate_comparisons, WSE_MAX_FILTER_DEPTH);
SCALING(serializer_instances, kLargest);
SCALING(serializer_instances_repeated_key, kLargest);
SCALING(serializer_repeats_repeated_key, kLargest);

PAST_THE_BOUND(concrete_set_alternatives, 1 << 13, 1 << 19);
PAST_THE_BOUND(path_levels, 1 << 17, 1 << 23);
PAST_THE_BOUND(content_items, 1 << 17, 1 << 19);
PAST_THE_BOUND(content_nesting, 1 << 11, 1 << 19);
PAST_THE_BOUND(predicate_comparisons, 1 << 11, 1 << 19);

} // namespace

int main(int argc, char **argv)
{
  return wse_bench::run_benchmarks(argc, argv);
}
