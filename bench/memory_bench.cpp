// SPDX-License-Identifier: MIT
// Heap held by a compiled typical filter and the allocations of one conversion, next to
// libxml2's compiled XPath of the filter's text ("anchor"). The figures are the counters
// (heap_bytes, blocks, allocations, nodes); the times only say how long a measurement took.
//
// Counting: the process's malloc is replaced (counting_allocator.cpp), and GLib's slice
// allocator is switched to plain malloc (G_SLICE=always-malloc, set by re-executing the binary
// before GLib starts), so that every expression node is one counted block. Expression nodes are
// counted by wrapping g_object_new, through which the library creates every node.
#include "bench_support.h"
#include "counting_allocator.h"

#include <glib-object.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>

namespace {

std::atomic<std::size_t> objects_created{0};

} // namespace

// Takes the place of GObject's own for every caller; hands on to the entry points that take a
// property list.
extern "C" gpointer g_object_new(GType type, const gchar *first_property, ...)
{
  objects_created.fetch_add(1, std::memory_order_relaxed);
  if (first_property == nullptr)
    return g_object_new_with_properties(type, 0, nullptr, nullptr);
  va_list args;
  va_start(args, first_property);
  GObject *object = g_object_new_valist(type, first_property, args);
  va_end(args);
  return object;
}

namespace {

using namespace wse_bench;

struct Counts {
  double bytes = 0, blocks = 0, allocations = 0, nodes = 0;
};

void report(benchmark::State &state, const Counts &counts)
{
  state.counters["heap_bytes"] = counts.bytes;
  state.counters["blocks"] = counts.blocks;
  state.counters["allocations"] = counts.allocations;
  state.counters["nodes"] = counts.nodes;
}

// What a compiled filter holds: the filter with its two entries, their texts and their compiled
// trees, after a validation compiled them. The first conversion registers the node types, which
// stays out of the figure.
void held_wse(benchmark::State &state)
{
  convert_typical(kItemFilter, true);
  Counts counts;
  for (auto _ : state) {
    const HeapCount before = heap_count();
    const std::size_t nodes_before = objects_created.load();
    WseFilter *filter = typical_filter(kItemFilter);
    if (!wse_filter_to_subscription(filter, nullptr, nullptr)) {
      state.SkipWithError("the filter does not convert");
      break;
    }
    const HeapCount after = heap_count();
    counts = {double(after.live_bytes - before.live_bytes),
              double(after.live_blocks - before.live_blocks),
              double(after.allocations - before.allocations),
              double(objects_created.load() - nodes_before)};
    wse_filter_free(filter);
  }
  report(state, counts);
}

void held_anchor(benchmark::State &state)
{
  xpath_compile(kItemFilter);
  Counts counts;
  for (auto _ : state) {
    const HeapCount before = heap_count();
    xmlXPathCompExprPtr compiled = xmlXPathCompile(reinterpret_cast<const xmlChar *>(kItemFilter));
    const HeapCount after = heap_count();
    counts = {double(after.live_bytes - before.live_bytes),
              double(after.live_blocks - before.live_blocks),
              double(after.allocations - before.allocations), 0};
    xmlXPathFreeCompExpr(compiled);
  }
  report(state, counts);
}

// One whole conversion of the typical filter: allocations made and nodes created on the way
// (heap_bytes and blocks are what is left afterwards: zero when nothing leaks).
void conversion_wse(benchmark::State &state, const char *content)
{
  convert_typical(content, true);
  Counts counts;
  for (auto _ : state) {
    const HeapCount before = heap_count();
    const std::size_t nodes_before = objects_created.load();
    convert_typical(content, true);
    const HeapCount after = heap_count();
    counts = {double(after.live_bytes) - double(before.live_bytes),
              double(after.live_blocks) - double(before.live_blocks),
              double(after.allocations - before.allocations),
              double(objects_created.load() - nodes_before)};
  }
  report(state, counts);
}

void conversion_anchor(benchmark::State &state, const char *content)
{
  xpath_compile(content);
  Counts counts;
  for (auto _ : state) {
    const HeapCount before = heap_count();
    xpath_compile(content);
    const HeapCount after = heap_count();
    counts = {double(after.live_bytes) - double(before.live_bytes),
              double(after.live_blocks) - double(before.live_blocks),
              double(after.allocations - before.allocations), 0};
  }
  report(state, counts);
}

} // namespace

int main(int argc, char **argv)
{
  if (!wse_bench::use_plain_slices(argv))
    return 1;
  benchmark::RegisterBenchmark("held/wse", held_wse);
  benchmark::RegisterBenchmark("held/anchor", held_anchor);
  benchmark::RegisterBenchmark("conversion/wse", conversion_wse, kItemFilter);
  benchmark::RegisterBenchmark("conversion/anchor", conversion_anchor, kItemFilter);
  benchmark::RegisterBenchmark("conversion_or_not/wse", conversion_wse, kOrNotFilter);
  benchmark::RegisterBenchmark("conversion_or_not/anchor", conversion_anchor, kOrNotFilter);
  return run_benchmarks(argc, argv);
}
