// The about-to-wait pass: own key repeat, long press and deferred click.
#pragma once

#include "mirvane/runtime/main_input/pointer.hpp"

namespace mirvane::runtime {

// The about-to-wait pass: the own key repeat, then the long press and the
// deferred click; the earliest deadline left.
template <App A>
std::optional<windowing::Instant> fire_timers(Runtime<A>& rt, InputContext& cx, bool& poll) {
  if (!rt.state) return std::nullopt;
  const windowing::Instant now = cx.now();
  input::Keyboard::Fire d = cx.keyboard.fire(now);
  poll = poll || d.poll;
  if (d.event) {
    if (!rt.state->model) platform::fatal::error("model");
    detail::dispatch(rt, A::on_key(*rt.state->model, *d.event));
  }
  if (!rt.state) return std::nullopt;
  auto g = rt.state->pointer.gestures.fire(now);
  if (g.long_press) detail::dispatch_kept(rt, g.long_press->evaluate());
  if (g.click) detail::dispatch_kept(rt, std::move(g.click));
  if (!rt.state) return std::nullopt;
  std::optional<windowing::Instant> deadline = cx.keyboard.deadline();
  if (auto p = rt.state->pointer.gestures.deadline(); p && (!deadline || *p < *deadline))
    deadline = p;
  return deadline;
}

}  // namespace mirvane::runtime
