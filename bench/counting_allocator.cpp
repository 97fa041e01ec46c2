// SPDX-License-Identifier: MIT
// malloc and its relatives defined in the executable take the place of the C library's for
// every caller in the process; they count, then hand on to the C library's own entry points.
#include "counting_allocator.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
// Calling these directly keeps the replacements below from calling themselves without end.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *block);
}

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> live_blocks{0};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> peak{0};

// A failed exchange reloads seen with the current peak, so the loop ends either when this thread
// stores live or when another thread has already stored a value at least as high.
void raise_peak(std::size_t live)
{
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (live > seen && !peak.compare_exchange_weak(seen, live, std::memory_order_relaxed)) {
  }
}

// Adds the usable size, not the requested one, because uncount can only ask for the usable size
// later and both must match. Null, from a failed allocation, passes through uncounted.
void *counted(void *block)
{
  if (block != nullptr) {
    const std::size_t size = malloc_usable_size(block);
    raise_peak(live_bytes.fetch_add(size, std::memory_order_relaxed) + size);
    live_blocks.fetch_add(1, std::memory_order_relaxed);
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  return block;
}

// Has to run before the block is released, since it reads the size from the block itself.
void uncount(void *block)
{
  if (block != nullptr) {
    live_bytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    live_blocks.fetch_sub(1, std::memory_order_relaxed);
  }
}

} // namespace

namespace wse_bench {

HeapCount heap_count()
{
  return {live_bytes.load(std::memory_order_relaxed), live_blocks.load(std::memory_order_relaxed),
          allocations.load(std::memory_order_relaxed)};
}

std::size_t peak_bytes()
{
  return peak.load(std::memory_order_relaxed);
}

void reset_peak()
{
  peak.store(live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace wse_bench

extern "C" {

void *malloc(size_t size)
{
  return counted(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
  return counted(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size)
{
  if (block == nullptr)
    return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  // Read now, because block may no longer be valid once the call below succeeds. If that call
  // fails, the old block stays allocated and its count stays as it was.
  const std::size_t old_size = malloc_usable_size(block);
  void *moved = __libc_realloc(block, size);
  if (moved != nullptr) {
    // The block count does not change: growing from 100 to 200 usable bytes adds 100 live bytes
    // and one allocation. Subtracting first keeps old and new size from both entering the peak.
    live_bytes.fetch_sub(old_size, std::memory_order_relaxed);
    const std::size_t size = malloc_usable_size(moved);
    raise_peak(live_bytes.fetch_add(size, std::memory_order_relaxed) + size);
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
  return moved;
}

void free(void *block)
{
  uncount(block);
  __libc_free(block);
}

void *memalign(size_t alignment, size_t size)
{
  return counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
  // memalign already counts the block, so counting here again would double it.
  return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
  void *block = memalign(alignment, size);
  if (block == nullptr)
    return ENOMEM;
  *result = block;
  return 0;
}

void *valloc(size_t size)
{
  return memalign(4096, size);
}

} // extern "C"

bool wse_bench::use_plain_slices(char **argv)
{
  const char *setting = getenv("G_SLICE");
  if (setting != nullptr && strcmp(setting, "always-malloc") == 0)
    return true;
  setenv("G_SLICE", "always-malloc", 1);
  // On success execv does not return: main starts over with the same arguments, finds the setting
  // and gets true above.
  execv("/proc/self/exe", argv);
  perror("execv");
  return false;
}
