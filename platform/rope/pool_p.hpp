// Node storage for a large rope: memory in 2 MiB chunks, aligned so that the
// kernel can back each with one huge page. A text of many megabytes spreads
// its nodes over thousands of 4 KiB pages, and an edit at a random place
// then pays for a page walk as well as for the cache misses; in huge pages
// the whole tree fits in the TLB.
//
// Blocks come in a few fixed sizes; a freed block goes on its size's free
// list and serves the next request of that size. Chunks are returned only
// when the pool goes.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::rope::detail {

class Pool {
 public:
  static constexpr std::size_t kChunk = std::size_t{2} << 20;

  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool();

  // A block of `size` bytes (at most kChunk, a multiple of `align`), aligned
  // to `align` bytes (a power of two from 16 to 4096; one per size). Throws
  // std::bad_alloc when the system has no memory left.
  void* take(std::size_t size, std::size_t align = 16);
  // Gives back a block that take(size, ...) returned.
  void give(void* block, std::size_t size);

  // Bytes in blocks handed out and not given back.
  std::size_t live() const { return live_; }
  // Bytes held from the system.
  std::size_t reserved() const { return chunks_.size() * kChunk; }

 private:
  struct Free {
    Free* next;
  };
  struct Class {
    std::size_t size;
    Free* head;
  };
  static constexpr std::size_t kMaxClasses = 4;

  Free*& free_list(std::size_t size);

  std::vector<char*> chunks_;
  char* bump_ = nullptr;
  char* end_ = nullptr;
  Class classes_[kMaxClasses] = {};
  std::size_t live_ = 0;
};

}  // namespace platform::rope::detail
