#include "mirvane/runtime/frame.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/runtime/diag/perf.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime {

bool skip_habilitado() {
  static const bool on =
      platform::environment::present(platform::environment::variable("MIRVANE_SKIP"));
  return on;
}

void aviso_error(std::string_view text) { platform::aviso::write("{}", text); }

std::string acquire_notice(const gpu::SurfaceError& e, std::uint32_t n) {
  return fmt::format("mirvane-ui: acquire falló ({}), salteo el frame ({}/{})", e.debug(), n,
                     kAcquireLimit);
}

std::string rebuild_notice(const gpu::SurfaceError& e) {
  return fmt::format("mirvane-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU",
                     kAcquireLimit, e.debug());
}

namespace detail {

void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window) {
  using T = gpu::SurfaceError::Kind;
  if (e.kind() == T::Occluded) {
    perf::count_occluded();
    return;
  }
  if (e.kind() == T::DeviceLost) {
    device_lost = true;
    return;
  }
  const std::uint32_t n = ++failures;
  if (n < 4) aviso_error(acquire_notice(e, n));
  if (n < kAcquireLimit) {
    window.request_redraw();
    return;
  }
  aviso_error(rebuild_notice(e));
  failures = 0;
  device_lost = true;
}

}  // namespace detail
}  // namespace mirvane::runtime
