// Counts allocations by replacing the global operator new. Replacements
// cannot be inline: include this from exactly one file of a benchmark binary.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace mirvane::mount::bench {
inline std::atomic<std::size_t> g_allocs{0};
}  // namespace mirvane::mount::bench

void* operator new(std::size_t n) {
  mirvane::mount::bench::g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
