/*
 * Keeps the process-wide layer limit, 4 until set, in an atomic that orders no other memory; the
 * census reports itself off and drops its figures.
 */
#include "mirvane/compositor/censo.hpp"

#include <atomic>

namespace mirvane::compositor::render::medicion {

namespace {
std::atomic<std::size_t> g_max_capas{4};
}  // namespace

std::size_t max_capas() { return g_max_capas.load(std::memory_order_relaxed); }

void set_max_capas(std::size_t n) {
  if (n != 0) g_max_capas.store(n, std::memory_order_relaxed);
}

bool sonda_capas_activa() { return false; }

void reportar_capas(std::size_t, std::size_t, std::size_t, std::size_t) {}

}  // namespace mirvane::compositor::render::medicion
