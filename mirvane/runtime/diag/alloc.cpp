/*
 * Every allocator entry point updates two sets of counters, relaxed process-wide atomics and plain
 * thread-locals, before it calls the C heap. Natural alignments go to malloc, calloc or realloc
 * and larger ones to aligned_alloc. Both kinds of block go back through std::free, so dealloc can
 * ignore the size and alignment. Each total is loaded on its own, so readings taken while other
 * threads allocate are not one snapshot.
 */
#include "mirvane/runtime/diag/alloc.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace mirvane::runtime::alloc {

namespace {

// Constant-initialised: valid before any constructor, and thread-locals of
// this kind need no initialisation guard inside `operator new`.
constinit std::atomic<std::uint64_t> ASIGNACIONES{0};
constinit std::atomic<std::uint64_t> LIBERACIONES{0};
constinit std::atomic<std::uint64_t> BYTES{0};
constinit thread_local std::uint64_t HILO_ASIGNACIONES = 0;
constinit thread_local std::uint64_t HILO_LIBERACIONES = 0;
constinit thread_local std::uint64_t HILO_BYTES = 0;

void count_allocation(std::size_t size) noexcept {
  ASIGNACIONES.fetch_add(1, std::memory_order_relaxed);
  BYTES.fetch_add(size, std::memory_order_relaxed);
  ++HILO_ASIGNACIONES;
  HILO_BYTES += size;
}

// An alignment of 0 counts as natural, which keeps zero out of the division in allocate.
bool natural(std::size_t alignment) noexcept { return alignment <= alignof(std::max_align_t); }

void* allocate(std::size_t size, std::size_t alignment) noexcept {
  if (natural(alignment)) return std::malloc(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  // Size 100 at alignment 64 becomes 128. Near the top of size_t the sum wraps and comes out below
  // size, so the request fails instead of yielding a block that is too small.
  if (rounded < size) return nullptr;
  return std::aligned_alloc(alignment, rounded);
}

}  // namespace

std::uint64_t allocations() noexcept { return ASIGNACIONES.load(std::memory_order_relaxed); }
std::uint64_t deallocations() noexcept { return LIBERACIONES.load(std::memory_order_relaxed); }
std::uint64_t bytes() noexcept { return BYTES.load(std::memory_order_relaxed); }

ThreadCounts this_thread() noexcept { return {HILO_ASIGNACIONES, HILO_LIBERACIONES, HILO_BYTES}; }

bool installed() noexcept { return allocations() != 0; }

void* ContadorAlloc::alloc(std::size_t size, std::size_t alignment) noexcept {
  count_allocation(size);
  return allocate(size, alignment);
}

void* ContadorAlloc::alloc_zeroed(std::size_t size, std::size_t alignment) noexcept {
  count_allocation(size);
  // calloc may answer zero bytes with null, which would read as a failure, so one byte is asked
  // for.
  if (natural(alignment)) return std::calloc(1, size == 0 ? 1 : size);
  void* p = allocate(size, alignment);
  if (p != nullptr) std::memset(p, 0, size);
  return p;
}

void* ContadorAlloc::realloc(void* block, std::size_t old_size, std::size_t alignment,
                             std::size_t new_size) noexcept {
  count_allocation(new_size > old_size ? new_size - old_size : 0);
  if (natural(alignment)) return std::realloc(block, new_size);
  // realloc keeps only the natural alignment: move by hand.
  void* nuevo = allocate(new_size, alignment);
  // The old block is untouched here and still belongs to the caller, as with std::realloc.
  if (nuevo == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(nuevo, block, std::min(old_size, new_size));
    // Freed directly, not through dealloc, so a move does not count as a deallocation.
    std::free(block);
  }
  return nuevo;
}

void ContadorAlloc::dealloc(void* block, std::size_t, std::size_t) noexcept {
  LIBERACIONES.fetch_add(1, std::memory_order_relaxed);
  ++HILO_LIBERACIONES;
  std::free(block);
}

}  // namespace mirvane::runtime::alloc
