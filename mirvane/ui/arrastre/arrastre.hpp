// The state of one drag of the main window and its message-free steps: the
// movement delta, release velocity, the spring-load timer, the drag cursor,
// drag-out once per press, and the end and cancel arguments. The runtime
// holds the node's callbacks beside this state and calls them with what these
// steps give it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/view/types.hpp"

namespace mirvane::ui::arrastre {

using Reloj = std::chrono::steady_clock;
using Instante = Reloj::time_point;

inline constexpr std::chrono::milliseconds kResorte{550};
inline constexpr std::chrono::milliseconds kVentanaVelocidad{100};
inline constexpr float kSpanMinimo = 0.001f;  // seconds
inline constexpr std::size_t kMuestras = 8;

// Which callback receives the movement.
enum class DragHandlerKind : std::uint8_t {
  Delta,  // draggable: (phase, dx, dy)
  At,     // draggable_at: (phase, dx, dy, x0, y0)
  Fling,  // draggable_fling: (phase, dx, dy, vx, vy); keeps samples
};

struct Muestra {
  Instante t;
  double dx = 0;
  double dy = 0;
};

struct DragState {
  std::optional<std::uint64_t> payload;
  std::deque<Muestra> samples;  // at most kMuestras, Fling only
  DragHandlerKind handler = DragHandlerKind::Delta;
  float x0 = 0, y0 = 0;  // node-local press point, At only
  std::optional<Instante> spring_start;
  std::size_t spring_index = 0;
  bool spring_fired = false;
  double last_x = 0, last_y = 0;
  std::shared_ptr<const view::CargaArrastre> shared_payload;
  bool over_target = false;
};

DragState empezar(DragHandlerKind kind, std::optional<std::uint64_t> payload,
                  std::shared_ptr<const view::CargaArrastre> shared, double x, double y,
                  float x0 = 0, float y0 = 0);

// What the callback gets with Move; none when the pointer did not move. A Fling
// drag records the sample first, keeping the newest kMuestras.
struct Movimiento {
  float dx = 0, dy = 0;
  float a = 0, b = 0;  // x0, y0 for At; 0, 0 for Fling
};
std::optional<Movimiento> mover(DragState& d, double x, double y, Instante ahora);

// Release velocity in pixels per second over the last 100 ms.
std::pair<float, float> compute_drag_velocity(const std::deque<Muestra>& samples, Instante ahora);

// One spring-load step: the target to send `on_spring_load` for, once per
// continuous hover of 550 ms.
std::optional<std::size_t> paso_del_resorte(DragState* d, std::optional<std::size_t> target,
                                            Instante ahora);

// The drag cursor: copy with Ctrl, grabbing over a target, else no drop.
view::CursorKind cursor_de_arrastre(bool ctrl, bool over_target) noexcept;

// Whether the pointer lies outside the window's inner size.
bool fuera_de_ventana(double x, double y, double ancho, double alto) noexcept;

// Drag-out, at most once per press: with the pointer outside and files in the
// shared payload, the notices to write and the paths for the bridge; the
// payload is released and `sacado` set. `sacado` is the runtime's dragged-out
// flag, which every left release clears.
struct Salida {
  std::vector<std::string> rutas;
  std::string aviso;                            // "mirvane: arrastre entregado …"
  std::optional<std::string> aviso_sin_puente;  // when there is no bridge
};
std::optional<Salida> sacar(DragState& d, bool& sacado, bool fuera, bool hay_puente);

// The End arguments: (0, 0, a, b) with a, b = x0, y0 for At, the release
// velocity for Fling; a cancel (focus loss) gives Fling (0, 0, 0, 0).
Movimiento fin(const DragState& d, Instante ahora);
Movimiento cancelacion(const DragState& d);

// Focus lost: takes the drag out, so the callback gets End exactly once; no
// drop follows. None when no drag exists.
std::optional<Movimiento> cancelar(std::optional<DragState>& d);

}  // namespace mirvane::ui::arrastre
