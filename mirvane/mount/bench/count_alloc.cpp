/*
 * Replaces global operator new with malloc plus a relaxed count in g_allocs, and operator delete
 * with the matching free.
 */
#include "mirvane/mount/bench/count_alloc.hpp"

#include <cstdlib>
#include <new>

void* operator new(std::size_t n) {
  mirvane::mount::bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would throw here.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
