#include "mirvane/runtime/frame.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/runtime/diag/perf.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/entorno/entorno.hpp"

namespace mirvane::runtime {

bool skip_habilitado() {
  static const bool on = platform::entorno::present(platform::entorno::variable("MIRVANE_SKIP"));
  return on;
}

void aviso_error(std::string_view texto) { platform::aviso::write("{}", texto); }

std::string aviso_acquire(const gpu::SurfaceError& e, std::uint32_t n) {
  return fmt::format("mirvane-ui: acquire falló ({}), salteo el frame ({}/{})", e.debug(), n,
                     kLimiteAcquire);
}

std::string aviso_rehago(const gpu::SurfaceError& e) {
  return fmt::format("mirvane-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU",
                     kLimiteAcquire, e.debug());
}

namespace detail {

void layout_fatal(std::string_view que, const layout::LayoutError& e) {
  platform::fatal::error(fmt::format("{}: {}", que, e.texto()));
}

void al_fallar_acquire_rt(const gpu::SurfaceError& e, std::uint32_t& fallos, bool& device_lost,
                          windowing::VentanaUi& ventana) {
  using T = gpu::SurfaceError::Kind;
  if (e.kind() == T::Occluded) {
    perf::contar_ocluido();
    return;
  }
  if (e.kind() == T::DeviceLost) {
    device_lost = true;
    return;
  }
  const std::uint32_t n = ++fallos;
  if (n < 4) aviso_error(aviso_acquire(e, n));
  if (n < kLimiteAcquire) {
    ventana.request_redraw();
    return;
  }
  aviso_error(aviso_rehago(e));
  fallos = 0;
  device_lost = true;
}

}  // namespace detail
}  // namespace mirvane::runtime
