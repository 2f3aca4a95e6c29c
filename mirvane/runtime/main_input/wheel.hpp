// The wheel: zoom with Ctrl over a scale target, else the scroll chain; a
// turn before the first frame waits for it.
#pragma once

#include "mirvane/runtime/main_input/hits.hpp"

namespace mirvane::runtime {

// One wheel movement in lines at the pointer: Ctrl over a scale target
// zooms (and never scrolls), else the scroll chain takes it.
template <App A>
void process_wheel(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl, float dx,
                   float dy) {
  using Msg = typename A::Msg;
  if (!st.frame.render_cache) return;
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  const auto apply = [&](std::vector<Msg> msgs) {
    if (msgs.empty()) return;
    if (!st.model) platform::fatal::error("model");
    typename A::Model m = std::move(*st.model);
    st.model.reset();
    for (Msg& msg : msgs) m = diag::aplicar_update<A>(std::move(m), std::move(msg), handle);
    st.model.emplace(std::move(m));
    st.invalidar_render();
    st.gfx.window->request_redraw();
  };
  if (ctrl) {
    if (auto s = scale_hit_from_cache(*st.frame.render_cache, fx, fy)) {
      std::vector<Msg> msgs;
      if (s->on_scale)
        if (auto msg =
                (*s->on_scale)(view::GesturePhase::Change, input::zoom_factor(dy), s->x, s->y))
          msgs.push_back(std::move(*msg));
      apply(std::move(msgs));
      return;
    }
  }
  const auto t = detail::hit_tree(*st.frame.render_cache);
  const auto chain = hit::hit_test_scroll_chain(t.nodes, t.layout, fx, fy);
  apply(hit::consume_scroll_chain(t.nodes, chain, dx, dy));
}

// A wheel event: in lines, the direction policy applied; without a render
// cache it waits for the next frame.
template <App A>
void on_wheel(Runtime<A>& rt, const InputContext& cx, const windowing::ev::MouseWheel& w) {
  if (!rt.state) return;
  RuntimeState<A>& st = *rt.state;
  const input::PlatformDelta d = w.pixels ? input::PlatformDelta{input::Pixels{w.dx, w.dy}}
                                          : input::PlatformDelta{input::Lines{w.dx, w.dy}};
  auto l = input::to_wheel_delta(d, input::politica_rueda());
  if (!l) return;
  if (st.frame.render_cache) {
    process_wheel(st, rt.handle, cx.keyboard.modifiers().ctrl, l->dx, l->dy);
    return;
  }
  input::PendingWheel p;
  if (st.pointer.pending_wheel)
    p.add(st.pointer.pending_wheel->first, st.pointer.pending_wheel->second);
  p.add(l->dx, l->dy);
  st.pointer.pending_wheel = p.take();
  st.gfx.window->request_redraw();
}

}  // namespace mirvane::runtime
