// SPDX-License-Identifier: MIT
// Cost of one property event against N stored instances, for the serializer and for the
// literal walk ("anchor"). Every instance has a topic, a source, a key and a data item; each
// iteration changes the state of the instance stored longest ago, which the walk finds last.
// after_big_event: the same serializer's cost and kept heap after one property event with a
// 100 MB source value, against a serializer that never saw it.
#include "counting_allocator.h"
#include "event/literal_serializer.h"
#include "platform_host.h"
#include "wse.h"

#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

Event *instance_event(int instance, const char *state)
{
  Event *event = event_new();
  event_set_property(event, 1);
  event_add_item(event, "topic0", "Device", "tns1");
  event_add_item(event, "topic1", "Trigger", "tns1");
  event_add_item(event, "topic2", "Relay", "tns1");
  event_add_tag_at(event, event_add_item(event, "source", "relay", nullptr), "onvif-source");
  std::string key = std::to_string(instance);
  event_add_tag_at(event, event_add_item(event, "token", key.c_str(), nullptr), "onvif-key");
  event_add_tag_at(event, event_add_item(event, "state", state, nullptr), "onvif-data");
  return event;
}

// Two states per instance; handing them in turn makes every call a change.
struct Workload {
  std::vector<Event *> on, off;
  explicit Workload(int instances)
  {
    for (int i = 0; i < instances; ++i) {
      on.push_back(instance_event(i, "on"));
      off.push_back(instance_event(i, "off"));
    }
  }
  ~Workload()
  {
    for (Event *e : on)
      event_free(e);
    for (Event *e : off)
      event_free(e);
  }
  Workload(const Workload &) = delete;
  Workload &operator=(const Workload &) = delete;
};

// fill stores the first state of every instance, oldest first; handle decides one event.
template <typename Fill, typename Handle>
void run(benchmark::State &state, int instances, Fill fill, Handle handle)
{
  Workload work(instances);
  fill(work.on);
  std::size_t next = 0;
  bool to_off = true;
  for (auto _ : state) {
    Event *event = (to_off ? work.off : work.on)[next];
    if (handle(event) != WSE_PROPERTY_CHANGED) {
      state.SkipWithError("expected a change");
      break;
    }
    if (++next == work.on.size()) {
      next = 0;
      to_off = !to_off;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void handle_property_wse(benchmark::State &state, int instances)
{
  WseEventSerializer *serializer = wse_event_serializer_new();
  run(
      state, instances,
      [serializer](const std::vector<Event *> &events) {
        for (Event *e : events)
          wse_event_serializer_handle_property(serializer, e);
      },
      [serializer](Event *e) { return wse_event_serializer_handle_property(serializer, e); });
  wse_event_serializer_free(serializer);
}

void handle_property_anchor(benchmark::State &state, int instances)
{
  wse_test::LiteralSerializer serializer;
  run(
      state, instances,
      // Filling through the walk would cost N^2/2 compilations; every instance is new, so the
      // list it would build is simply the copies, newest first.
      [&serializer](const std::vector<Event *> &events) {
        for (Event *e : events)
          serializer.properties = g_list_prepend(serializer.properties, event_copy(e));
      },
      [&serializer](Event *e) { return serializer.handle_property(e); });
}

// One property event whose source value, which names its instance, is of big bytes, handed to
// the serializer and forgotten again by reset_properties; big = 0 hands nothing. The counters:
// big_event_bytes, the most heap live while the serializer decided the big event (its stored
// copy and index key included, the event itself not); kept_bytes, the heap the serializer holds
// after the reset, before the first small event.
void after_big_event(benchmark::State &state, std::size_t big)
{
  const std::size_t live_before = wse_bench::heap_count().live_bytes;
  std::size_t big_event_bytes = 0;
  WseEventSerializer *serializer = wse_event_serializer_new();
  if (big > 0) {
    Event *event = event_new();
    event_set_property(event, 1);
    const std::string value(big, 's');
    event_add_tag_at(event, event_add_item(event, "source", value.c_str(), nullptr),
                     "onvif-source");
    const std::size_t live_with_event = wse_bench::heap_count().live_bytes;
    wse_bench::reset_peak();
    wse_event_serializer_handle_property(serializer, event);
    big_event_bytes = wse_bench::peak_bytes() - live_with_event;
    event_free(event);
    wse_event_serializer_reset_properties(serializer);
  }
  // Read before the counters, which take heap of their own.
  const std::size_t kept_bytes = wse_bench::heap_count().live_bytes - live_before;
  state.counters["big_event_bytes"] = static_cast<double>(big_event_bytes);
  state.counters["kept_bytes"] = static_cast<double>(kept_bytes);
  run(
      state, 10,
      [serializer](const std::vector<Event *> &events) {
        for (Event *e : events)
          wse_event_serializer_handle_property(serializer, e);
      },
      [serializer](Event *e) { return wse_event_serializer_handle_property(serializer, e); });
  wse_event_serializer_free(serializer);
}

} // namespace

int main(int argc, char **argv)
{
  for (int instances : {10, 100, 1000, 10000}) {
    const std::string prefix = "handle_property/" + std::to_string(instances);
    benchmark::RegisterBenchmark((prefix + "/wse").c_str(), handle_property_wse, instances)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((prefix + "/anchor").c_str(), handle_property_anchor, instances)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("after_big_event/wse", after_big_event, std::size_t{100000000})
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("after_big_event/anchor", after_big_event, std::size_t{0})
      ->Unit(benchmark::kMicrosecond);
  return wse_bench::run_benchmarks(argc, argv);
}
