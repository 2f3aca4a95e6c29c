/*
 * Holds two environment switches, each read on first use and kept in a function-local static, so
 * later changes to the variable have no effect; MIRVANE_FRAME_CALLBACK decides whether
 * notificar_present adds to the process-wide count.
 */
#include "mirvane/runtime/diag/pacing.hpp"

#include <atomic>

#include "platform/environment/environment.hpp"

namespace mirvane::runtime::pacing {

namespace {
std::atomic<std::uint64_t> NOTIFIED{0};

bool notify_on() {
  static const bool v =
      platform::environment::enabled(platform::environment::variable("MIRVANE_FRAME_CALLBACK"));
  return v;
}
}  // namespace

bool modo_vsync_activo() {
  static const bool v =
      platform::environment::enabled(platform::environment::variable("MIRVANE_VSYNC_FRAMES"));
  return v;
}

void notificar_present(const gpu::Window&) {
  if (!notify_on()) return;
  NOTIFIED.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t notified_presents() noexcept { return NOTIFIED.load(std::memory_order_relaxed); }

}  // namespace mirvane::runtime::pacing
