/*
 * Sorts surface acquire failures for the redraw and builds the messages they print. An occluded
 * window is only counted in perf, a lost device raises the caller's flag, and other errors add to
 * a count that requests redraws until kLimiteAcquire, where the same flag is raised. Count and
 * flag belong to the caller, who passes both by reference. Layout errors go to fatal::error
 * instead.
 */
#include "mirvane/ui/redraw.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/hal/aviso.hpp"
#include "mirvane/ui/perf/perf.hpp"

namespace mirvane::ui {

namespace {
bool utf8_valido(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    // The last continuation byte is s[i + n], so equality already means truncation: a lone 0xC3
    // gives 0 + 1 >= 1 and fails before the loop reads on.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += n + 1;
  }
  return true;
}
}  // namespace

bool skip_de(const char* valor) { return valor != nullptr && utf8_valido(valor); }

bool skip_habilitado() {
  // Read once, on the first call; later changes to the variable have no effect.
  static const bool on = skip_de(std::getenv("MIRVANE_SKIP"));
  return on;
}

void aviso_error(std::string_view texto) { hal::aviso::escribir("{}", texto); }

std::string aviso_acquire(const hal::SurfaceError& e, std::uint32_t n) {
  return fmt::format("mirvane-ui: acquire falló ({}), salteo el frame ({}/{})", e.debug(), n,
                     kLimiteAcquire);
}

std::string aviso_rehago(const hal::SurfaceError& e) {
  return fmt::format("mirvane-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU",
                     kLimiteAcquire, e.debug());
}

namespace detail {

void layout_fatal(std::string_view que, const layout::LayoutError& e) {
  fatal::error(fmt::format("{}: {}", que, e.display()));
}

void al_fallar_acquire_rt(const hal::SurfaceError& e, std::uint32_t& fallos, bool& device_lost,
                          plataforma::VentanaUi& ventana) {
  using T = hal::SurfaceError::Tipo;
  if (e.tipo() == T::Occluded) {
    perf::contar_ocluido();
    return;
  }
  if (e.tipo() == T::DeviceLost) {
    device_lost = true;
    return;
  }
  const std::uint32_t n = ++fallos;
  // At most the first three failures of a streak are printed here, so a long one does not flood
  // the log.
  if (n < 4) aviso_error(aviso_acquire(e, n));
  if (n < kLimiteAcquire) {
    ventana.request_redraw();
    return;
  }
  aviso_error(aviso_rehago(e));
  // Zeroed so that the rebuilt stack starts with a full allowance.
  fallos = 0;
  device_lost = true;
}

}  // namespace detail
}  // namespace mirvane::ui
