/*
 * Turns pointer events into drag movements through a DragState that the caller keeps and passes
 * back in. `empezar` builds it, `mover` updates it on each pointer position, and either `fin` or
 * `cancelar` yields the closing movement. The handler kind decides what the last two Movimiento
 * fields carry: zeros, the starting x0 and y0, or, when a fling ends, its velocity. Time arrives
 * as a parameter, so no function here reads a clock.
 */
#include "mirvane/ui/arrastre/arrastre.hpp"

#include <fmt/format.h>

#include <cmath>

namespace mirvane::ui::arrastre {

DragState empezar(DragHandlerKind kind, std::optional<std::uint64_t> payload,
                  std::shared_ptr<const view::CargaArrastre> shared, double x, double y, float x0,
                  float y0) {
  DragState d;
  d.payload = payload;
  d.handler = kind;
  d.x0 = x0;
  d.y0 = y0;
  d.last_x = x;
  d.last_y = y;
  d.shared_payload = std::move(shared);
  return d;
}

std::optional<Movimiento> mover(DragState& d, double x, double y, Instante ahora) {
  const auto dx = static_cast<float>(x - d.last_x);
  const auto dy = static_cast<float>(y - d.last_y);
  d.last_x = x;
  d.last_y = y;
  // Written so that NaN counts as movement.
  if (dx == 0.0f && dy == 0.0f) return std::nullopt;
  switch (d.handler) {
    case DragHandlerKind::Delta:
      return Movimiento{dx, dy, 0, 0};
    case DragHandlerKind::At:
      return Movimiento{dx, dy, d.x0, d.y0};
    case DragHandlerKind::Fling:
      // Only real movement is sampled, so a pointer at rest adds nothing and its older samples age
      // out of the velocity window.
      d.samples.push_back({ahora, dx, dy});
      while (d.samples.size() > kMuestras) d.samples.pop_front();
      return Movimiento{dx, dy, 0, 0};
  }
  return std::nullopt;
}

std::pair<float, float> compute_drag_velocity(const std::deque<Muestra>& samples, Instante ahora) {
  // Near the clock's minimum the subtraction would overflow, so the cutoff falls back to `ahora`
  // itself.
  const Instante corte = ahora.time_since_epoch() >= Reloj::duration::min() + kVentanaVelocidad
                             ? ahora - kVentanaVelocidad
                             : ahora;
  double sx = 0, sy = 0;
  std::optional<Instante> primera;
  for (const Muestra& m : samples) {
    if (m.t < corte) continue;
    if (!primera) primera = m.t;
    sx += m.dx;
    sy += m.dy;
  }
  if (!primera) return {0.0f, 0.0f};
  // The span ends at `ahora`, not at the last sample, so a pause before release lowers the
  // velocity. With dx 10 and 20 sampled 40 and 20 ms ago, both inside the window, 30 / 0.04 gives
  // 750 per second.
  const float span = std::chrono::duration<float>(ahora - *primera).count();
  if (!(span >= kSpanMinimo)) return {0.0f, 0.0f};
  return {static_cast<float>(sx) / span, static_cast<float>(sy) / span};
}

std::optional<std::size_t> paso_del_resorte(DragState* d, std::optional<std::size_t> target,
                                            Instante ahora) {
  if (d == nullptr) return std::nullopt;
  if (!target) {
    d->spring_start.reset();
    return std::nullopt;
  }
  // A new target restarts the wait and rearms the spring, which then fires once per stay.
  if (!d->spring_start || d->spring_index != *target) {
    d->spring_start = ahora;
    d->spring_index = *target;
    d->spring_fired = false;
    return std::nullopt;
  }
  if (!d->spring_fired && ahora - *d->spring_start >= kResorte) {
    d->spring_fired = true;
    return target;
  }
  return std::nullopt;
}

view::CursorKind cursor_de_arrastre(bool ctrl, bool over_target) noexcept {
  if (ctrl) return view::CursorKind::Copy;
  return over_target ? view::CursorKind::Grabbing : view::CursorKind::NoDrop;
}

bool fuera_de_ventana(double x, double y, double ancho, double alto) noexcept {
  return x < 0 || y < 0 || x >= ancho || y >= alto;
}

// Succeeds at most once per `sacado` flag, with or without a bridge.
std::optional<Salida> sacar(DragState& d, bool& sacado, bool fuera, bool hay_puente) {
  if (sacado || !fuera || !d.shared_payload || d.shared_payload->rutas.empty()) return std::nullopt;
  Salida s;
  s.rutas = d.shared_payload->rutas;
  s.aviso =
      fmt::format("mirvane: arrastre entregado al compositor — {} archivo(s)", s.rutas.size());
  if (!hay_puente) s.aviso_sin_puente = "mirvane: …pero no hay puente (¿X11?), se queda adentro";
  sacado = true;
  // `rutas` must be read before this releases the payload.
  d.shared_payload.reset();
  return s;
}

Movimiento fin(const DragState& d, Instante ahora) {
  switch (d.handler) {
    case DragHandlerKind::Delta:
      return {};
    case DragHandlerKind::At:
      return Movimiento{0, 0, d.x0, d.y0};
    case DragHandlerKind::Fling: {
      const auto [vx, vy] = compute_drag_velocity(d.samples, ahora);
      return Movimiento{0, 0, vx, vy};
    }
  }
  return {};
}

Movimiento cancelacion(const DragState& d) {
  if (d.handler == DragHandlerKind::At) return Movimiento{0, 0, d.x0, d.y0};
  return {};
}

std::optional<Movimiento> cancelar(std::optional<DragState>& d) {
  if (!d) return std::nullopt;
  // Computed before the reset, which destroys the state it reads.
  const Movimiento m = cancelacion(*d);
  d.reset();
  return m;
}

}  // namespace mirvane::ui::arrastre
