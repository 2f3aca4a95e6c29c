// Presses, clicks, gestures, hover and the cursor, and drags, each turned
// into application messages and dispatched.
#pragma once

#include "mirvane/runtime/input/click_diag.hpp"
#include "mirvane/runtime/main_input/selection.hpp"

namespace mirvane::runtime {

namespace detail {

template <view::Message Msg>
void diagnose_click(const HitTree<Msg>& t, double x, double y, bool had_cache) {
  click_diag_start(x, y, had_cache);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (auto i = hit::hit_test_click(t.nodes, t.layout, fx, fy)) {
    const auto& n = t.nodes[*i];
    click_diag_winner(x, y, *i, node_rect(t, *i), n.on_click.has_value(),
                      static_cast<bool>(n.rare().on_click_screen), n.over_layer);
  } else {
    click_diag_no_hit(x, y);
  }
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    if (!t.nodes[i].over_layer) continue;
    auto r = node_rect(t, i);
    if (r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h)
      click_diag_over(i, t.nodes[i].subtree_end, *r);
  }
}

template <view::Message Msg>
std::optional<GestureResolved<Msg>> resolve_gesture(const std::optional<Msg>& msg,
                                                    const typename view::Handlers<Msg>::Pointer& cb,
                                                    const std::optional<layout::Rect>& r, float x,
                                                    float y) {
  if (cb) {
    const LocalPoint l = local_point(r, x, y);
    return GestureResolved<Msg>{typename GestureResolved<Msg>::Handler{cb, l.x, l.y, l.w, l.h}};
  }
  if (msg) return GestureResolved<Msg>{typename GestureResolved<Msg>::Message{*msg}};
  return std::nullopt;
}

template <App A>
void start_drag(Runtime<A>& rt, RenderCache<typename A::Msg>& rc,
                const ClickHit<typename A::Msg>& c,
                std::shared_ptr<const view::CargaArrastre> shared_payload, input::DragHandlerKind k,
                float x0, float y0) {
  RuntimeState<A>& st = *rt.state;
  st.pointer.drag = input::start_drag(k, c.drag_payload, std::move(shared_payload),
                                      st.pointer.position[0], st.pointer.position[1], x0, y0);
  st.pointer.drag_handlers = {c.draggable, c.draggable_at, c.draggable_fling};
  if (k == input::DragHandlerKind::Delta) {
    if (!c.drag_payload) return;
    auto t =
        hit::hit_test_drop(rc.mounted.nodes, rc.layout, static_cast<float>(st.pointer.position[0]),
                           static_cast<float>(st.pointer.position[1]));
    if (t != rc.drop_target) {
      rc.drop_target = t;
      st.gfx.window->request_redraw();
    }
    return;
  }
  st.gfx.window->request_redraw();
}

// Calls the drag's callback with the phase and the four arguments.
template <view::Message Msg>
std::optional<Msg> call_drag(const DragHandlers<Msg>& h, input::DragHandlerKind k,
                             view::DragPhase f, const input::DragArgs& m) {
  using K = input::DragHandlerKind;
  switch (k) {
    case K::Delta:
      return h.delta ? (*h.delta)(f, m.dx, m.dy) : std::nullopt;
    case K::At:
      return h.at ? (*h.at)(f, m.dx, m.dy, m.a, m.b) : std::nullopt;
    case K::Fling:
      return h.fling ? (*h.fling)(f, m.dx, m.dy, m.a, m.b) : std::nullopt;
  }
  return std::nullopt;
}

// The press's steps, over the render cache it holds from the first to the last: the
// drops of the steps only mark it to be parked for the next frame.
template <App A>
void left_press(Runtime<A>& rt, InputContext& cx) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  // The render cache, built when absent, is held by the press until it ends.
  const bool had_cache = st.frame.render_cache.has_value();
  if (!cache_or_build(st)) return;
  RenderCache<Msg> rc = std::move(*st.frame.render_cache);
  st.frame.render_cache.reset();
  bool park = false;
  const auto t = hit_tree(rc);
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (click_diag_on()) diagnose_click(t, x, y, had_cache);
  const auto give_back = [&] {
    if (!rt.state) return;
    if (park || rt.state->frame.render_cache) {
      rt.state->text.recycled_mounted = std::move(rc.mounted);
      rt.state->text.recycled_layout = std::move(rc.layout);
    } else {
      rt.state->frame.render_cache = std::move(rc);
    }
  };
  // Every class the press looks for, top-most first, in one walk.
  const auto [click, focus, selectable, double_tap, long_press, ripple] = hit::hit_test_each(
      t.nodes, t.layout, t.hit_index, fx, fy, hit::pred::click<Msg>, hit::pred::focusable<Msg>,
      hit::pred::selectable<Msg>, hit::pred::double_tap<Msg>, hit::pred::long_press<Msg>,
      hit::pred::ripple<Msg>);

  // Screen click: nothing else for this press.
  if (click && t.nodes[*click].rare().on_click_screen) {
    const auto r = node_rect(t, *click);
    const auto& cb = *t.nodes[*click].rare().on_click_screen;
    auto msg = r && r->w > 0.5f ? cb(r->x, r->y, r->w, r->h) : cb(fx, fy, 0.0f, 0.0f);
    if (msg) st.pointer.gestures.defer_click(std::move(*msg), std::nullopt, x, y);
    give_back();
    return;
  }
  // Focus; the new focus is drawn, so a frame is asked for.
  if (const auto k = focus ? t.nodes[*focus].rare().focus_key : std::nullopt;
      k && k != st.pointer.focused_key) {
    st.pointer.focused_key = k;
    park = true;
    st.gfx.window->request_redraw();
  }
  // Text selection starts here, or the old one goes.
  bool selects = false;
  if (const auto i = selectable) {
    const std::uint64_t key = *t.nodes[*i].rare().selectable_key;
    if (auto n = selectable_node_in(rc.overlay ? rc.overlay->mounted : rc.mounted,
                                    rc.overlay ? rc.overlay->layout : rc.layout, key)) {
      start_selection(st.pointer, st.text.typesetter, key, *n);
      selects = true;
      park = true;
      st.gfx.window->request_redraw();
    }
  }
  if (!selects && st.pointer.selection) {
    st.pointer.selection.reset();
    st.pointer.selection_layout.reset();
    input::publicar_seleccion(std::nullopt);
    park = true;
    st.gfx.window->request_redraw();
  }
  // Double tap.
  const windowing::Instant now = cx.now();
  bool suppress = false;
  std::optional<windowing::Instant> click_deadline;
  if (const auto i = double_tap) {
    const auto& r = t.nodes[*i].rare();
    if (auto g =
            resolve_gesture<Msg>(r.on_double_tap, r.on_double_tap_at, node_rect(t, *i), fx, fy)) {
      const auto d = st.pointer.gestures.double_tap(now, x, y, r.double_tap_delays_click);
      suppress = d.suppresses_click;
      click_deadline = d.click_deadline;
      if (d.fires) {
        park = true;
        dispatch(rt, g->evaluate());
      }
      if (!rt.state) return;
    }
  }
  // Long press.
  if (const auto i = long_press) {
    const auto& r = t.nodes[*i].rare();
    if (auto g =
            resolve_gesture<Msg>(r.on_long_press, r.on_long_press_at, node_rect(t, *i), fx, fy))
      rt.state->pointer.gestures.arm_long_press(std::move(*g), now, x, y);
  }
  // Ripple: the top-most ripple node under the press splashes; full
  // frames draw it, so the retained path must not take the next one.
  if (ripple &&
      motion::ripple::on_press(rt.state->motion.ripples, t.nodes, t.layout, fx, fy, now)) {
    park = true;
    rt.state->frame.last.reset();
    rt.state->gfx.window->request_redraw();
  }
  // Click or drag start.
  if (auto c = click_hit_of(t.nodes, t.layout, click)) {
    using K = input::DragHandlerKind;
    auto shared_payload = t.nodes[c->idx].rare().shared_payload;
    const LocalPoint l = local_point(c->rect, fx, fy);
    const auto defer = [&](std::optional<Msg> m) {
      if (m && !suppress)
        rt.state->pointer.gestures.defer_click(std::move(*m), click_deadline, x, y);
    };
    if (c->draggable_fling) {
      start_drag(rt, rc, *c, std::move(shared_payload), K::Fling, 0, 0);
    } else if (c->draggable_at && c->rect) {
      if (c->on_click_at) {
        auto m = (*c->on_click_at)(l.x, l.y, l.w, l.h);
        if (m && !suppress) {
          if (!c->drag_payload && !click_deadline) {
            park = true;
            dispatch(rt, std::move(m));
          } else
            defer(std::move(m));
        }
      }
      if (!rt.state) return;
      start_drag(rt, rc, *c, std::move(shared_payload), K::At, l.x, l.y);
    } else if (!c->draggable) {
      if (c->on_click_at && c->rect)
        defer((*c->on_click_at)(l.x, l.y, l.w, l.h));
      else if (c->on_click)
        defer(c->on_click);
    } else {
      // A press that ends without moving past the click slop is a click
      // too (a node's title bar selects it); a drag cancels it.
      if (c->on_click) defer(c->on_click);
      start_drag(rt, rc, *c, std::move(shared_payload), K::Delta, 0, 0);
    }
  }
  give_back();
}

// A drag ends on the release: the drop, then End; the caches always go.
template <App A>
void end_drag(Runtime<A>& rt, InputContext& cx) {
  RuntimeState<A>& st = *rt.state;
  input::DragState d = std::move(*st.pointer.drag);
  st.pointer.drag.reset();
  const DragHandlers<typename A::Msg> h = std::move(st.pointer.drag_handlers);
  st.pointer.drag_handlers = {};
  if (d.payload) {
    if (auto* rc = cache_or_build(st)) {
      if (auto i = hit::hit_test_drop(rc->mounted.nodes, rc->layout,
                                      static_cast<float>(st.pointer.position[0]),
                                      static_cast<float>(st.pointer.position[1]))) {
        const auto& on_drop = rc->mounted.nodes[*i].rare().on_drop;
        dispatch(rt, (*on_drop)(*d.payload));
      }
    }
  }
  if (!rt.state) return;
  dispatch(rt, call_drag(h, d.handler, view::DragPhase::End, input::drag_end(d, cx.now())));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

template <App A>
void left_release(Runtime<A>& rt, InputContext& cx) {
  RuntimeState<A>& st = *rt.state;
  // A cursor set during the press goes back to the one under the pointer.
  if (st.pointer.cursor_icon != 21) {
    st.pointer.cursor_icon = 21;
    view::CursorKind k = view::CursorKind::None;
    if (st.frame.render_cache) {
      const auto t = hit_tree(*st.frame.render_cache);
      k = hit::hit_test_cursor(t.nodes, t.layout, t.hit_index,
                               static_cast<float>(st.pointer.position[0]),
                               static_cast<float>(st.pointer.position[1]));
    }
    cx.set_cursor(k);
  }
  // Drag-out clears; the long press goes; the click fires now or at its deadline.
  st.pointer.dragged_out = false;
  dispatch(rt, st.pointer.gestures.on_left_release(cx.now()));
  if (!rt.state) return;
  // The last move's extension dropped the cache: the text is read from
  // one built now, else a release right after a move would publish none.
  if (rt.state->pointer.selection) {
    rt.state->pointer.selection->selecting = false;
    rt.state->pointer.selection_layout.reset();
    auto* rc = cache_or_build(*rt.state);
    input::publicar_seleccion(rc ? texto_de_seleccion(*rc, *rt.state->pointer.selection)
                                 : std::nullopt);
  }
  // A drag under way ends.
  if (rt.state->pointer.drag) end_drag(rt, cx);
}

template <App A>
void right_press(Runtime<A>& rt) {
  RuntimeState<A>& st = *rt.state;
  auto* rc = cache_or_build(st);
  if (rc == nullptr) return;
  const auto t = hit_tree(*rc);
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  auto i = hit::hit_test_right_click(t.nodes, t.layout, fx, fy);
  if (!i) return;
  const auto& r = t.nodes[*i].rare();
  const auto rect = node_rect(t, *i);
  const LocalPoint l = local_point(rect, fx, fy);
  std::optional<typename A::Msg> msg;
  if (r.on_right_click_screen)
    msg = (*r.on_right_click_screen)(fx, fy, l.w, l.h);
  else if (r.on_right_click_at)
    msg = (*r.on_right_click_at)(l.x, l.y, l.w, l.h);
  else
    msg = r.on_right_click;
  if (msg)
    st.pointer.gestures.defer_right_click(std::move(*msg), st.pointer.position[0],
                                          st.pointer.position[1]);
}

template <App A>
void middle_press(Runtime<A>& rt) {
  RuntimeState<A>& st = *rt.state;
  auto* rc = cache_or_build(st);
  if (rc == nullptr) return;
  const auto t = hit_tree(*rc);
  auto i = hit::hit_test_middle_click(t.nodes, t.layout, static_cast<float>(st.pointer.position[0]),
                                      static_cast<float>(st.pointer.position[1]));
  if (i) dispatch(rt, t.nodes[*i].rare().on_middle_click);
}

// A move during a drag: the callback, the drop target, spring-load, the
// drag cursor and drag-out.
template <App A>
void move_drag(Runtime<A>& rt, InputContext& cx) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  input::DragState& d = *st.pointer.drag;
  const windowing::Instant now = cx.now();
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  // The drag's move callback, applied without dropping the render cache.
  if (auto m = input::move_drag(d, x, y, now)) {
    if (auto msg = call_drag(st.pointer.drag_handlers, d.handler, view::DragPhase::Move, *m))
      apply_keeping_cache(rt, std::move(*msg));
  }
  if (!rt.state || !rt.state->pointer.drag) return;
  // Without a payload there is no drop target, spring-load nor drag cursor.
  if (!d.payload) return;
  // The drop target under the pointer; a new one is drawn.
  bool redraw = false;
  std::optional<std::size_t> target;
  if (st.frame.render_cache) {
    auto& rc = *st.frame.render_cache;
    target = hit::hit_test_pred(rc.mounted.nodes, rc.layout, rc.hit_index, static_cast<float>(x),
                                static_cast<float>(y), hit::pred::drop<typename A::Msg>);
    if (target != rc.drop_target) {
      rc.drop_target = target;
      redraw = true;
    }
  }
  // Spring-load: the target's message after a continuous hover of 550 ms.
  std::optional<Msg> spring_load;
  if (auto i = input::paso_del_resorte(&d, target, now);
      i && st.frame.render_cache && *i < st.frame.render_cache->mounted.nodes.size())
    spring_load = st.frame.render_cache->mounted.nodes[*i].rare().on_spring_load;
  // The drag cursor: copy with Ctrl, grabbing over a target, else no drop.
  const auto k = input::drag_cursor(cx.keyboard.modifiers().ctrl, target.has_value());
  if (static_cast<std::uint8_t>(k) != st.pointer.cursor_icon) {
    st.pointer.cursor_icon = static_cast<std::uint8_t>(k);
    cx.set_cursor(k);
  }
  d.over_target = target.has_value();
  if (d.shared_payload) redraw = true;
  // Drag-out: the pointer left the window with the payload.
  const auto [w, h] = st.gfx.window->physical_size();
  auto& bridge = st.pointer.drag_out_bridge;
  if (auto s = input::drag_out(d, st.pointer.dragged_out, input::outside_window(x, y, w, h),
                               bridge.has_value())) {
    platform::aviso::write("{}", s->notice);
    if (bridge)
      bridge->arrastrar(std::vector<std::filesystem::path>(s->paths.begin(), s->paths.end()));
    if (s->notice_without_bridge) platform::aviso::write("{}", *s->notice_without_bridge);
    if (st.pointer.cursor_icon != 21) cx.set_cursor(view::CursorKind::None);
    st.pointer.cursor_icon = 21;
    redraw = true;
  }
  // The spring-load's message, then a frame when anything changed.
  if (spring_load) apply_keeping_cache(rt, std::move(*spring_load));
  if (redraw && rt.state) rt.state->gfx.window->request_redraw();
}

// Hover tracking with the hover target under the pointer: false when the
// hovered node stayed.
template <App A>
bool hover(Runtime<A>& rt, InputContext& cx, std::optional<std::size_t> new_hover) {
  using Msg = typename A::Msg;
  RuntimeState<A>& st = *rt.state;
  const auto t = hit_tree(*st.frame.render_cache);
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  if (new_hover == st.pointer.hovered) return false;
  std::optional<Msg> leave, enter;
  if (st.pointer.hovered && *st.pointer.hovered < t.nodes.size())
    leave = t.nodes[*st.pointer.hovered].rare().on_hover_leave;
  if (new_hover) enter = t.nodes[*new_hover].rare().on_hover_enter;
  cx.set_cursor(hit::hit_test_cursor(t.nodes, t.layout, t.hit_index, fx, fy));
  st.pointer.hovered = new_hover;
  st.invalidar_render();
  st.gfx.window->request_redraw();
  dispatch(rt, std::move(leave));
  dispatch(rt, std::move(enter));
  return true;
}

}  // namespace detail

// The pointer moved (its position is stored): selection, cancelling moves,
// the drag or hover, then `on_pointer_move`.
template <App A>
void on_pointer_moved(Runtime<A>& rt, InputContext& cx) {
  if (!rt.state) return;
  detail::extend_selection(*rt.state);
  using Msg = typename A::Msg;
  rt.state->pointer.gestures.on_move(rt.state->pointer.position[0], rt.state->pointer.position[1]);
  const float fx = static_cast<float>(rt.state->pointer.position[0]);
  const float fy = static_cast<float>(rt.state->pointer.position[1]);
  std::optional<std::size_t> i;
  if (rt.state->pointer.drag) {
    detail::move_drag(rt, cx);
    if (!rt.state || !rt.state->frame.render_cache) return;
    const auto t = detail::hit_tree(*rt.state->frame.render_cache);
    i = hit::hit_test_pred(t.nodes, t.layout, t.hit_index, fx, fy, hit::pred::pointer_move<Msg>);
  } else {
    if (!rt.state->frame.render_cache) return;
    const auto t = detail::hit_tree(*rt.state->frame.render_cache);
    // Hover and pointer-move targets in one walk; a hover change drops the
    // cache, and with it this move's pointer-move call.
    const auto [hv, pm] = hit::hit_test_each(t.nodes, t.layout, t.hit_index, fx, fy,
                                             hit::pred::hover<Msg>, hit::pred::pointer_move<Msg>);
    if (detail::hover(rt, cx, hv)) return;
    i = pm;
  }
  if (!i || !rt.state || !rt.state->frame.render_cache) return;
  RuntimeState<A>& st = *rt.state;
  const auto t = detail::hit_tree(*st.frame.render_cache);
  const auto r = detail::node_rect(t, *i);
  if (!r) return;
  const auto cb = t.nodes[*i].rare().on_pointer_move;
  detail::dispatch(rt, (*cb)(fx - r->x, fy - r->y, r->w, r->h));
}

template <App A>
void on_mouse_input(Runtime<A>& rt, InputContext& cx, const windowing::ev::MouseInput& b) {
  using B = windowing::MouseButton;
  if (!rt.state) return;
  if (b.button == B::Left) {
    if (b.pressed)
      detail::left_press(rt, cx);
    else
      detail::left_release(rt, cx);
  } else if (b.button == B::Right) {
    if (b.pressed)
      detail::right_press(rt);
    else
      detail::dispatch(rt, rt.state->pointer.gestures.on_right_release());
  } else if (b.button == B::Middle && b.pressed) {
    detail::middle_press(rt);
  }
}

// Pinch and rotation at the pointer.
template <App A>
void on_gesture(Runtime<A>& rt, const windowing::WindowEvent& e) {
  namespace ev = windowing::ev;
  if (!rt.state || !rt.state->frame.render_cache) return;
  RuntimeState<A>& st = *rt.state;
  const float fx = static_cast<float>(st.pointer.position[0]),
              fy = static_cast<float>(st.pointer.position[1]);
  const auto phase = [](windowing::TouchPhase f) {
    return static_cast<input::PlatformPhase>(static_cast<std::uint8_t>(f));
  };
  if (const auto* p = std::get_if<ev::PinchGesture>(&e)) {
    const auto [f, v] = input::pinch(phase(p->phase), p->delta);
    auto s = scale_hit_from_cache(*st.frame.render_cache, fx, fy);
    if (s && s->on_scale) detail::dispatch(rt, (*s->on_scale)(f, v, s->x, s->y));
  } else if (const auto* r = std::get_if<ev::RotationGesture>(&e)) {
    const auto [f, v] = input::rotation(phase(r->phase), r->delta);
    const auto t = detail::hit_tree(*st.frame.render_cache);
    auto i = hit::hit_test_rotate(t.nodes, t.layout, fx, fy);
    if (!i) return;
    const detail::LocalPoint l = detail::local_point(detail::node_rect(t, *i), fx, fy);
    detail::dispatch(rt, (*t.nodes[*i].rare().on_rotate)(f, v, l.x, l.y));
  }
}

// The window lost the keyboard focus: the own repeat stops, a drag ends
// with one End and no drop.
template <App A>
void on_focus_lost(Runtime<A>& rt, InputContext& cx) {
  cx.keyboard.cancel_repeat();
  if (!rt.state || !rt.state->pointer.drag) return;
  const input::DragHandlerKind k = rt.state->pointer.drag->handler;
  const DragHandlers<typename A::Msg> h = std::move(rt.state->pointer.drag_handlers);
  rt.state->pointer.drag_handlers = {};
  auto m = input::cancel_drag(rt.state->pointer.drag);
  if (!m) return;
  detail::dispatch(rt, detail::call_drag(h, k, view::DragPhase::End, *m));
  if (!rt.state) return;
  rt.state->invalidar_render();
  rt.state->gfx.window->request_redraw();
}

}  // namespace mirvane::runtime
