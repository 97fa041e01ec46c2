/* SPDX-License-Identifier: MIT */
// A counting allocator: the benchmark binary that links counting_allocator.cpp replaces malloc
// and its relatives for the whole process (GLib, libxml2 and the C++ runtime included), and
// keeps the number of live blocks, their usable bytes and the number of allocations made.
#ifndef WSE_BENCH_COUNTING_ALLOCATOR_H
#define WSE_BENCH_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace wse_bench {

struct HeapCount {
  std::size_t live_bytes;  // usable bytes of the blocks allocated and not freed
  std::size_t live_blocks; // blocks allocated and not freed
  std::size_t allocations; // allocations made since the process started (reallocs included)
};

HeapCount heap_count();

// The most live bytes at any moment since the last reset_peak(); reset_peak() starts again from
// what is live now.
std::size_t peak_bytes();
void reset_peak();

// GLib's slice allocator reads G_SLICE once, when GLib is first used, and its blocks would hide
// from the count: the process starts again with G_SLICE=always-malloc unless it has it. Returns
// true when the setting is in force, false when starting again failed.
bool use_plain_slices(char **argv);

} // namespace wse_bench

#endif
