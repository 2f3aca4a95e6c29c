#include <sys/mman.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/rope/pool_p.hpp"
#include "platform/sanitizer/poison.hpp"

namespace platform::rope::detail {
namespace {

// Under AddressSanitizer, memory not handed out is poisoned, so that a node
// used after it was freed is caught in the pool as on the heap.
using platform::sanitizer::poison;
using platform::sanitizer::unpoison;

// A fresh chunk aligned to its size: map twice as much, unmap the ends.
char* map_chunk() {
  constexpr std::size_t c = Pool::kChunk;
  void* raw = mmap(nullptr, 2 * c, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (at + c - 1) & ~std::uintptr_t{c - 1};
  const std::size_t head = aligned - at;
  if (head > 0) munmap(raw, head);
  if (c - head > 0) munmap(reinterpret_cast<void*>(aligned + c), c - head);
  char* chunk = reinterpret_cast<char*>(aligned);
  // Only advice: where huge pages are off, or none is free, the chunk is
  // backed by small pages and works the same.
  madvise(chunk, c, MADV_HUGEPAGE);
  poison(chunk, c);
  return chunk;
}

}  // namespace

Pool::~Pool() {
  for (char* chunk : chunks_) {
    unpoison(chunk, kChunk);
    munmap(chunk, kChunk);
  }
}

Pool::Free*& Pool::free_list(std::size_t size) {
  for (Class& k : classes_) {
    if (k.size == size) return k.head;
    if (k.size == 0) {
      k.size = size;
      return k.head;
    }
  }
  assert(false && "more block sizes than the pool keeps lists for");
  return classes_[kMaxClasses - 1].head;
}

void* Pool::take(std::size_t size, std::size_t align) {
  assert(align >= 16 && align <= 4096 && (align & (align - 1)) == 0);
  assert(size > 0 && size <= kChunk && size % align == 0);
  Free*& head = free_list(size);
  void* block = head;
  if (head != nullptr) {
    // Every block of this size was cut at this alignment.
    unpoison(block, size);
    head = head->next;
  } else {
    // Chunks are aligned to their size, so aligning within one suffices.
    const auto at = reinterpret_cast<std::uintptr_t>(bump_);
    char* aligned = bump_ + (((at + align - 1) & ~std::uintptr_t{align - 1}) - at);
    if (bump_ == nullptr || end_ - aligned < static_cast<std::ptrdiff_t>(size)) {
      chunks_.reserve(chunks_.size() + 1);
      aligned = map_chunk();
      end_ = aligned + kChunk;
      chunks_.push_back(aligned);
    }
    bump_ = aligned;
    block = bump_;
    bump_ += size;
    unpoison(block, size);
  }
  live_ += size;
  return block;
}

void Pool::give(void* block, std::size_t size) {
  Free*& head = free_list(size);
  head = new (block) Free{head};
  poison(block, size);
  live_ -= size;
}

}  // namespace platform::rope::detail
