/*
 * Replaces the global `operator new` and `delete` to keep a running count of live heap bytes and
 * its peak.
 */
#include "sorvek/store/bench/memoria_contada.hpp"

#include <malloc.h>

#include <cstdlib>
#include <new>

std::atomic<std::size_t> g_vivos{0};
std::atomic<std::size_t> g_pico{0};

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t v = g_vivos += malloc_usable_size(p);
  std::size_t pico = g_pico.load(std::memory_order_relaxed);
  // A failed exchange reloads `pico`, so a higher peak from another thread is kept.
  while (v > pico && !g_pico.compare_exchange_weak(pico, v)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_vivos -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
