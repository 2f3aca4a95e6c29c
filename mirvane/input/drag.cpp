/*
 * Carries out the steps of one drag on a DragState that the caller owns and passes to each call.
 * start_drag fills it, move_drag turns positions into deltas and queues samples for a Fling, and
 * drag_end derives the velocity from those samples, while cancel_drag ends the drag without one.
 * The spring timer and drag-out work on the same state. Time comes in as `now`, so no step reads a
 * clock.
 */
#include "mirvane/input/drag.hpp"

#include <fmt/format.h>

#include <cmath>

namespace mirvane::input {

DragState start_drag(DragHandlerKind kind, std::optional<std::uint64_t> payload,
                     std::shared_ptr<const view::CargaArrastre> shared, double x, double y,
                     float x0, float y0) {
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

std::optional<DragArgs> move_drag(DragState& d, double x, double y, Instant now) {
  const auto dx = static_cast<float>(x - d.last_x);
  const auto dy = static_cast<float>(y - d.last_y);
  d.last_x = x;
  d.last_y = y;
  // Written so that NaN counts as movement.
  if (dx == 0.0f && dy == 0.0f) return std::nullopt;
  switch (d.handler) {
    case DragHandlerKind::Delta:
      return DragArgs{dx, dy, 0, 0};
    case DragHandlerKind::At:
      return DragArgs{dx, dy, d.x0, d.y0};
    case DragHandlerKind::Fling:
      d.samples.push_back({now, dx, dy});
      while (d.samples.size() > kMaxSamples) d.samples.pop_front();
      return DragArgs{dx, dy, 0, 0};
  }
  return std::nullopt;
}

std::pair<float, float> compute_drag_velocity(const std::deque<Sample>& samples, Instant now) {
  // Less than one window above the clock's minimum, the subtraction would overflow, so the cutoff
  // is then `now` itself.
  const Instant cutoff = now.time_since_epoch() >= Clock::duration::min() + kVelocityWindow
                             ? now - kVelocityWindow
                             : now;
  double sx = 0, sy = 0;
  std::optional<Instant> first;
  for (const Sample& m : samples) {
    if (m.t < cutoff) continue;
    if (!first) first = m.t;
    sx += m.dx;
    sy += m.dy;
  }
  if (!first) return {0.0f, 0.0f};
  // The span runs to `now`, not to the last sample: 5 px at 0 ms and 5 px at 50 ms, released at 50
  // ms, give 10 / 0.05 = 200 px/s. A pause before the release lowers the result.
  const float span = std::chrono::duration<float>(now - *first).count();
  // This also catches a zero or negative span, such as a lone sample taken at `now`.
  if (!(span >= kMinVelocitySpan)) return {0.0f, 0.0f};
  return {static_cast<float>(sx) / span, static_cast<float>(sy) / span};
}

std::optional<std::size_t> paso_del_resorte(DragState* d, std::optional<std::size_t> target,
                                            Instant now) {
  if (d == nullptr) return std::nullopt;
  if (!target) {
    d->spring_start.reset();
    return std::nullopt;
  }
  // A new target restarts the timer and this call returns none. With target 4 first seen at 0 ms,
  // a call at 549 ms gives none, one at 550 ms gives 4, and later ones give none until the target
  // changes or is lost.
  if (!d->spring_start || d->spring_index != *target) {
    d->spring_start = now;
    d->spring_index = *target;
    d->spring_fired = false;
    return std::nullopt;
  }
  if (!d->spring_fired && now - *d->spring_start >= kSpringLoadDelay) {
    d->spring_fired = true;
    return target;
  }
  return std::nullopt;
}

view::CursorKind drag_cursor(bool ctrl, bool over_target) noexcept {
  if (ctrl) return view::CursorKind::Copy;
  return over_target ? view::CursorKind::Grabbing : view::CursorKind::NoDrop;
}

bool outside_window(double x, double y, double width, double height) noexcept {
  // The left and top edges are inside, the right and bottom ones outside: at width 800, x = 799.5
  // is inside and x = 800 is not.
  return x < 0 || y < 0 || x >= width || y >= height;
}

std::optional<DragOut> drag_out(DragState& d, bool& dragged_out, bool outside, bool has_bridge) {
  if (dragged_out || !outside || !d.shared_payload || d.shared_payload->paths.empty())
    return std::nullopt;
  DragOut s;
  // Copied before the reset below, which may drop the last owner of the payload.
  s.paths = d.shared_payload->paths;
  s.notice =
      fmt::format("mirvane: arrastre entregado al compositor — {} archivo(s)", s.paths.size());
  if (!has_bridge)
    s.notice_without_bridge = "mirvane: …pero no hay puente (¿X11?), se queda adentro";
  dragged_out = true;
  d.shared_payload.reset();
  return s;
}

DragArgs drag_end(const DragState& d, Instant now) {
  switch (d.handler) {
    case DragHandlerKind::Delta:
      return {};
    case DragHandlerKind::At:
      return DragArgs{0, 0, d.x0, d.y0};
    case DragHandlerKind::Fling: {
      const auto [vx, vy] = compute_drag_velocity(d.samples, now);
      return DragArgs{0, 0, vx, vy};
    }
  }
  return {};
}

DragArgs cancel_args(const DragState& d) {
  if (d.handler == DragHandlerKind::At) return DragArgs{0, 0, d.x0, d.y0};
  return {};
}

std::optional<DragArgs> cancel_drag(std::optional<DragState>& d) {
  if (!d) return std::nullopt;
  // Taken before the reset destroys the state it reads.
  const DragArgs m = cancel_args(*d);
  d.reset();
  return m;
}

}  // namespace mirvane::input
