// SPDX-License-Identifier: MIT
// The floor under a conversion: the nodes that the typical filter's compiled trees consist of
// (stored in its entries, so no conversion can do with fewer), created and released, and as
// many bare GObjects, each next to libxml2 compiling the filter's XPath text ("anchor").
#include "bench_support.h"
#include "expression/expression.h"

#include <glib-object.h>

using wse::and_op_add_take;
using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::not_equal_op_new;
using wse::or_op_add_take;
using wse::or_op_new;

namespace {

using namespace wse_bench;

// The trees of kTopic and kItemFilter as the parsers build them: 10 nodes and 1.
void typical_trees(benchmark::State &state)
{
  for (auto _ : state) {
    Expression *paths = or_op_new(nullptr);
    Expression *input = and_op_new(nullptr);
    and_op_add_take(input, equal_op_new("topic0", "Device", "onvif"));
    and_op_add_take(input, equal_op_new("topic1", "Trigger", "onvif"));
    and_op_add_take(input, equal_op_new("topic2", "DigitalInput", "onvif"));
    and_op_add_take(input, not_equal_op_new("topic3", nullptr, nullptr));
    or_op_add_take(paths, input);
    Expression *relay = and_op_new(nullptr);
    and_op_add_take(relay, equal_op_new("topic0", "Device", "onvif"));
    and_op_add_take(relay, equal_op_new("topic1", "Trigger", "onvif"));
    and_op_add_take(relay, equal_op_new("topic2", "Relay", "onvif"));
    or_op_add_take(paths, relay);
    Expression *content = equal_op_new("InputToken", "1", nullptr);
    g_object_unref(paths);
    g_object_unref(content);
  }
  state.counters["nodes"] = 11;
}

void bare_gobjects(benchmark::State &state)
{
  for (auto _ : state) {
    GObject *objects[11];
    for (GObject *&object : objects)
      object = static_cast<GObject *>(g_object_new(G_TYPE_OBJECT, nullptr));
    for (GObject *object : objects)
      g_object_unref(object);
  }
  state.counters["objects"] = 11;
}

void compile(benchmark::State &state)
{
  for (auto _ : state) {
    if (!xpath_compile(kItemFilter)) {
      state.SkipWithError("xmlXPathCompile failed");
      break;
    }
  }
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::RegisterBenchmark("typical_trees/wse", typical_trees)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("typical_trees/anchor", compile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare_gobjects/wse", bare_gobjects)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare_gobjects/anchor", compile)->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
