/* SPDX-License-Identifier: MIT */
// Memory that starts in an inline block and lives as long as its owner: what an ordinary
// request needs fits in the block and costs no allocation, and more comes from new and delete
// in growing blocks, all given back at once when the owner goes. Never the process's default
// memory resource, which a host may have set to one of its own.
#ifndef WSE_UTIL_INLINE_ARENA_H
#define WSE_UTIL_INLINE_ARENA_H

#include <cstddef>
#include <memory_resource>

namespace wse {

template <std::size_t Bytes> class InlineArena {
public:
  InlineArena() = default;
  InlineArena(const InlineArena &) = delete;
  InlineArena &operator=(const InlineArena &) = delete;

  std::pmr::memory_resource *resource() { return &memory_; }

private:
  alignas(std::max_align_t) unsigned char block_[Bytes];
  std::pmr::monotonic_buffer_resource memory_{block_, sizeof block_,
                                              std::pmr::new_delete_resource()};
};

} // namespace wse

#endif
