// The about-to-wait pass: own key repeat, long press and deferred click.
#pragma once

#include "mirvane/runtime/input/pointer.hpp"

namespace mirvane::runtime {

// The about-to-wait pass: the own key repeat, then the long press and the
// deferred click; the earliest deadline left.
template <App A>
std::optional<windowing::Instante> temporizadores(Runtime<A>& rt, ContextoEntrada& cx, bool& poll) {
  if (!rt.state) return std::nullopt;
  const windowing::Instante ahora = cx.ahora();
  input::Keyboard::Fire d = cx.teclado.fire(ahora);
  poll = poll || d.poll;
  if (d.event) {
    if (!rt.state->model) platform::fatal::error("model");
    detail::despachar(rt, A::on_key(*rt.state->model, *d.event));
  }
  if (!rt.state) return std::nullopt;
  auto g = rt.state->pointer.gestos.fire(ahora);
  if (g.long_press) detail::despachar(rt, g.long_press->evaluar());
  if (g.click) detail::despachar(rt, std::move(g.click));
  if (!rt.state) return std::nullopt;
  std::optional<windowing::Instante> hasta = cx.teclado.deadline();
  if (auto p = rt.state->pointer.gestos.deadline(); p && (!hasta || *p < *hasta)) hasta = p;
  return hasta;
}

}  // namespace mirvane::runtime
