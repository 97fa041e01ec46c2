// SPDX-License-Identifier: MIT
// The floor under a conversion: the nodes that the typical filter's compiled trees consist of
// (stored in its entries, so no conversion can do with fewer), created and released, and as
// many bare GObjects, each next to libxml2 compiling the filter's XPath text ("anchor"); and
// the stack that releasing a deep tree takes.
#include "bench_support.h"
#include "expression/expression.h"
#include "wse_config.h"

#include <glib-object.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>

using wse::and_op_add_take;
using wse::and_op_new;
using wse::equal_op_new;
using wse::Expression;
using wse::not_equal_op_new;
using wse::not_op_new_take;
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

// The bytes of stack a thread uses while it releases a chain of depth NotOps over one test,
// thread start included: its stack is painted before, and the bytes found changed after count.
// Stacks grow down on every target of the library.
std::size_t release_stack_bytes(int depth)
{
  constexpr std::size_t kStackBytes = 1024 * 1024;
  constexpr unsigned char kPaint = 0xa5;
  Expression *tree = equal_op_new("key", "value", nullptr);
  for (int i = 0; i < depth; ++i)
    tree = not_op_new_take(tree);
  void *stack = nullptr;
  if (posix_memalign(&stack, 4096, kStackBytes) != 0)
    std::abort();
  std::memset(stack, kPaint, kStackBytes);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, kStackBytes);
  pthread_t thread;
  auto release = [](void *node) -> void * {
    g_object_unref(node);
    return nullptr;
  };
  if (pthread_create(&thread, &attr, release, tree) != 0)
    std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const auto *bytes = static_cast<const unsigned char *>(stack);
  std::size_t untouched = 0;
  while (untouched < kStackBytes && bytes[untouched] == kPaint)
    ++untouched;
  std::free(stack);
  return kStackBytes - untouched;
}

// Releasing a tree releases its children from their parents' dispose. per_level: the stack a
// level of that takes, from chains of 1 and 16 levels; a tree at the depth bound released that
// way would need the bound times as much. at_bound: the stack a chain as deep as the bound takes
// as it is released, through the queue past the first levels.
void release_stack(benchmark::State &state)
{
  std::size_t shallow = 0, deep = 0, at_bound = 0;
  for (auto _ : state) {
    shallow = release_stack_bytes(1);
    deep = release_stack_bytes(16);
    at_bound = release_stack_bytes(WSE_MAX_FILTER_DEPTH - 1); // the test is a level too
  }
  state.counters["per_level"] = static_cast<double>(deep - shallow) / 15;
  state.counters["at_bound"] = static_cast<double>(at_bound);
}

} // namespace

int main(int argc, char **argv)
{
  benchmark::RegisterBenchmark("typical_trees/wse", typical_trees)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("typical_trees/anchor", compile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare_gobjects/wse", bare_gobjects)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("bare_gobjects/anchor", compile)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("release_stack", release_stack)->Unit(benchmark::kMicrosecond);
  return run_benchmarks(argc, argv);
}
