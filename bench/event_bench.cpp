// SPDX-License-Identifier: MIT
// The work a daemon does with this library on every outgoing notification: the topic string
// and the property decision, next to a daemon that evaluates the subscription's XPath text on
// every notification message.
#include "bench_support.h"

#include <cstring>
#include <vector>

namespace {

using namespace wse_bench;

// A digital input property event; the instances differ by input token.
Event *input_event(int token, const char *state)
{
  Event *event = event_new();
  event_set_property(event, 1);
  event_add_item(event, "topic0", "Device", "tns1");
  event_add_item(event, "topic1", "Trigger", "tns1");
  event_add_item(event, "topic2", "DigitalInput", "tns1");
  const std::string key = std::to_string(token);
  event_add_tag_at(event, event_add_item(event, "InputToken", key.c_str(), nullptr),
                   "onvif-source");
  event_add_tag_at(event, event_add_item(event, "LogicalState", state, nullptr), "onvif-data");
  return event;
}

// Eight inputs, each changing its state on every second notification and repeating it in
// between: half the decisions replace a stored copy, half find nothing new.
void per_notification_wse(benchmark::State &state)
{
  constexpr int kInputs = 8;
  std::vector<Event *> events;
  for (int i = 0; i < kInputs; ++i)
    for (const char *s : {"true", "true", "false", "false"})
      events.push_back(input_event(i, s));
  WseEventSerializer *serializer = wse_event_serializer_new();
  std::size_t next = 0;
  std::size_t topic_bytes = 0;
  for (auto _ : state) {
    Event *event = events[next];
    next = next + 1 == events.size() ? 0 : next + 1;
    char *topic = wse_event_get_topic(event);
    topic_bytes += std::strlen(topic);
    benchmark::DoNotOptimize(wse_event_serializer_handle_property(serializer, event));
    g_free(topic);
  }
  benchmark::DoNotOptimize(topic_bytes);
  wse_event_serializer_free(serializer);
  for (Event *e : events)
    event_free(e);
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::RegisterBenchmark("per_notification/wse", per_notification_wse)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("per_notification/anchor", notification_anchor)
      ->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
