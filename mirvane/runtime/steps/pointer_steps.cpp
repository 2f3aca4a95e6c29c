#include "mirvane/runtime/steps/pointer_steps.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/input/selection.hpp"
#include "mirvane/runtime/input/click_diag.hpp"
#include "mirvane/runtime/steps/secondary_steps.hpp"
#include "mirvane/runtime/steps/selection.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::runtime::pointer_steps {

namespace {

using detail::local_point;
using detail::LocalPoint;
using mount::MountedEntry;

// ---- what each look-up asks of an entry, with its handler bits ----

using Pred = bool (*)(const MountedEntry&, std::uint32_t handlers);

bool click(const MountedEntry&, std::uint32_t h) {
  return (h & (mount::kOnClick | mount::kOnClickAt | mount::kOnClickScreen | mount::kDraggable |
               mount::kDraggableAt | mount::kDraggableFling)) != 0;
}
bool right_click(const MountedEntry&, std::uint32_t h) {
  return (h & (mount::kOnRightClick | mount::kOnRightClickAt | mount::kOnRightClickScreen)) != 0;
}
bool middle_click(const MountedEntry&, std::uint32_t h) { return (h & mount::kOnMiddleClick) != 0; }
bool double_tap(const MountedEntry&, std::uint32_t h) {
  return (h & (mount::kOnDoubleTap | mount::kOnDoubleTapAt)) != 0;
}
bool long_press(const MountedEntry&, std::uint32_t h) {
  return (h & (mount::kOnLongPress | mount::kOnLongPressAt)) != 0;
}
bool drop(const MountedEntry&, std::uint32_t h) { return (h & mount::kOnDrop) != 0; }
bool hover(const MountedEntry& n, std::uint32_t) { return n.hover_fill.has_value(); }
bool pointer_move(const MountedEntry&, std::uint32_t h) { return (h & mount::kOnPointerMove) != 0; }
bool scale(const MountedEntry&, std::uint32_t h) { return (h & mount::kOnScale) != 0; }
bool rotate(const MountedEntry&, std::uint32_t h) { return (h & mount::kOnRotate) != 0; }
bool ripple(const MountedEntry& n, std::uint32_t) { return n.rare().ripple.has_value(); }
bool selectable(const MountedEntry& n, std::uint32_t) {
  return n.rare().selectable_key.has_value();
}
bool cursor(const MountedEntry& n, std::uint32_t) {
  return n.rare().cursor != view::CursorKind::None;
}
bool focusable(const MountedEntry& n, std::uint32_t) { return n.rare().focus_key.has_value(); }

// The top-most entry under (x, y) for each predicate, from one walk; an
// over-layer match beats every other. With `indexed` the list's hit index
// reads the rectangles (the answers are the same).
template <std::size_t N>
std::array<std::optional<std::size_t>, N> top_most_each(const HitList& t, bool indexed, float x,
                                                        float y, const std::array<Pred, N>& preds) {
  std::array<std::optional<std::size_t>, N> over{}, plain{};
  const auto any = [&](std::size_t i) {
    const std::uint32_t h = t.nodes.handlers(i);
    for (const Pred p : preds)
      if (p(t.nodes[i], h)) return true;
    return false;
  };
  const auto hit = [&](std::size_t i, bool in_over) {
    auto& winners = in_over ? over : plain;
    const std::uint32_t h = t.nodes.handlers(i);
    for (std::size_t k = 0; k < N; ++k)
      if (preds[k](t.nodes[i], h)) winners[k] = i;
  };
  hit::detail::walk(t.nodes, t.layout, indexed ? &t.hit_index : nullptr, x, y, any, hit);
  for (std::size_t k = 0; k < N; ++k)
    if (!over[k]) over[k] = plain[k];
  return over;
}

std::optional<std::size_t> top_most(const HitList& t, bool indexed, float x, float y, Pred p) {
  return top_most_each<1>(t, indexed, x, y, {p})[0];
}

std::optional<layout::Rect> node_rect(const HitList& t, std::size_t i) {
  auto r = t.layout.get(t.nodes[i].id);
  if (!r || !is_finite_rect(*r)) return std::nullopt;
  return r;
}

// The cursor of the top-most entry that sets one; None when none does.
view::CursorKind cursor_at(const HitList& t, float x, float y) {
  const auto i = top_most(t, true, x, y, cursor);
  return i ? t.nodes[*i].rare().cursor : view::CursorKind::None;
}

float px(const PointerState& p) { return static_cast<float>(p.position[0]); }
float py(const PointerState& p) { return static_cast<float>(p.position[1]); }

// ---- the render cache's selectable text ----

// The overlay tree first, when it has a selectable node with the key; then
// the main tree.
std::optional<SelectableNode> selectable_by_key(PointerApp& app, std::uint64_t key) {
  if (const auto ov = app.overlay_list())
    if (auto n = selectable_node_in(ov->nodes, ov->layout, key)) return n;
  const HitList main = app.main_list();
  return selectable_node_in(main.nodes, main.layout, key);
}

// The selected text: none when the node is gone or the range does not fall
// on character boundaries of its text; possibly empty.
std::optional<std::string> texto_de_seleccion(PointerApp& app, const TextSelection& s) {
  auto n = selectable_by_key(app, s.key);
  if (!n) return std::nullopt;
  return input::text_of_range(n->text.text, s.range.anchor.index, s.range.focus.index);
}

void extend_selection(PointerApp& app, FrameRoles st) {
  if (!st.pointer.selection || !st.pointer.selection->selecting) return;
  // Between a drop of the caches and the next frame the node stands where
  // the last look-up found it: moves that come faster than frames still
  // extend the selection.
  const auto& kept = st.pointer.selection_layout;
  if (app.has_cache()) {
    auto n = selectable_by_key(app, st.pointer.selection->key);
    if (!n) return;
    detail::selection_layout(st.pointer, st.text.typesetter, st.pointer.selection->key, *n);
  } else if (!kept || kept->key != st.pointer.selection->key) {
    return;
  }
  const auto& p = kept->placed;
  const auto [lx, ly] =
      detail::in_text(p.placement, st.pointer.position[0], st.pointer.position[1]);
  st.pointer.selection->range = p.layout.extend_to_point(st.pointer.selection->range, lx, ly);
  input::publicar_seleccion(input::text_of_range(kept->text.text,
                                                 st.pointer.selection->range.anchor.index,
                                                 st.pointer.selection->range.focus.index));
  app.invalidar_render();
  st.gfx.window->request_redraw();
}

// ---- the press ----

void diagnose_click(const HitList& t, double x, double y, bool had_cache) {
  detail::click_diag_start(x, y, had_cache);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (auto i = top_most(t, false, fx, fy, click)) {
    const std::uint32_t h = t.nodes.handlers(*i);
    detail::click_diag_winner(x, y, *i, node_rect(t, *i), (h & mount::kOnClick) != 0,
                              (h & mount::kOnClickScreen) != 0, t.nodes[*i].over_layer);
  } else {
    detail::click_diag_no_hit(x, y);
  }
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    if (!t.nodes[i].over_layer) continue;
    auto r = node_rect(t, i);
    if (r && x >= r->x && x < r->x + r->w && y >= r->y && y < r->y + r->h)
      detail::click_diag_over(i, t.nodes[i].subtree_end, *r);
  }
}

std::optional<GestureResolved> resolve_gesture(std::optional<AnyMsg> msg, PointerCall cb,
                                               const std::optional<layout::Rect>& r, float x,
                                               float y) {
  if (cb) {
    const LocalPoint l = local_point(r, x, y);
    return GestureResolved{GestureResolved::Handler{std::move(cb), l.x, l.y, l.w, l.h}};
  }
  if (msg) return GestureResolved{GestureResolved::Message{std::move(*msg)}};
  return std::nullopt;
}

// What a left press needs of the top-most click target.
struct ClickHit {
  std::size_t idx = 0;
  std::optional<std::uint64_t> drag_payload;
  std::optional<AnyMsg> on_click;
  DragHandlers drag;
  PointerCall on_click_at;
  std::optional<layout::Rect> rect;
};

std::optional<ClickHit> click_hit_of(const NodeMessages& m, const HitList& t,
                                     std::optional<std::size_t> i) {
  if (!i) return std::nullopt;
  const auto& n = t.nodes[*i];
  return ClickHit{*i,
                  n.rare().drag_payload,
                  m.message(n, NodeMessage::Click),
                  m.drag_calls(n),
                  m.pointer_call(n, NodePointer::ClickAt),
                  node_rect(t, *i)};
}

// What a left press does for ripples: the top-most ripple node under (x, y)
// gets a splash from the press point. True when a splash started.
bool ripple_on_press(motion::ripple::RippleRegistry& reg, const HitList& t, float x, float y,
                     windowing::Instant now) {
  const auto i = top_most(t, false, x, y, ripple);
  if (!i) return false;
  const auto& n = t.nodes[*i];
  const auto& spec = n.rare().ripple;
  if (!spec) return false;
  const auto r = t.layout.get(n.id);
  const float ox = r ? r->x : 0.0f, oy = r ? r->y : 0.0f;
  reg.trigger(spec->key, x - ox, y - oy, spec->color, spec->duration, now);
  return true;
}

void start_drag(PointerApp& app, FrameRoles st, const ClickHit& c,
                std::shared_ptr<const view::CargaArrastre> shared_payload, input::DragHandlerKind k,
                float x0, float y0) {
  st.pointer.drag = input::start_drag(k, c.drag_payload, std::move(shared_payload),
                                      st.pointer.position[0], st.pointer.position[1], x0, y0);
  st.pointer.drag_handlers = c.drag;
  if (k == input::DragHandlerKind::Delta) {
    if (!c.drag_payload) return;
    auto t = top_most(app.main_list(), false, px(st.pointer), py(st.pointer), drop);
    auto& target = app.drop_target();
    if (t != target) {
      target = t;
      st.gfx.window->request_redraw();
    }
    return;
  }
  st.gfx.window->request_redraw();
}

// Calls the drag's callback with the phase and the four arguments.
std::optional<AnyMsg> call_drag(const DragHandlers& h, input::DragHandlerKind k, view::DragPhase f,
                                const input::DragArgs& m) {
  using K = input::DragHandlerKind;
  switch (k) {
    case K::Delta:
      return h.delta(f, m.dx, m.dy);
    case K::At:
      return h.at(f, m.dx, m.dy, m.a, m.b);
    case K::Fling:
      return h.fling(f, m.dx, m.dy, m.a, m.b);
  }
  return std::nullopt;
}

// The press's steps, over the render cache it holds from the first to the
// last: the drops of the steps only mark it to be parked for the next frame.
void left_press(PointerApp& app, InputContext& cx) {
  const FrameRoles st = *app.state();
  // The render cache, built when absent, is held by the press until it ends.
  const bool had_cache = app.has_cache();
  if (!app.cache_or_build()) return;
  app.hold_cache();
  bool park = false;
  const HitList t = app.hit_tree();
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (detail::click_diag_on()) diagnose_click(t, x, y, had_cache);
  const auto give_back = [&] {
    if (app.state()) app.give_back_cache(park);
  };
  // Every class the press looks for, top-most first, in one walk.
  const auto [click_i, focus, selectable_i, double_tap_i, long_press_i, ripple_i] =
      top_most_each<6>(t, true, fx, fy,
                       {click, focusable, selectable, double_tap, long_press, ripple});

  // Screen click: nothing else for this press.
  if (click_i && (t.nodes.handlers(*click_i) & mount::kOnClickScreen) != 0) {
    const auto r = node_rect(t, *click_i);
    const PointerCall cb = app.messages().pointer_call(t.nodes[*click_i], NodePointer::ClickScreen);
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
  if (const auto i = selectable_i) {
    const std::uint64_t key = *t.nodes[*i].rare().selectable_key;
    const auto ov = app.overlay_list();
    const HitList main = app.main_list();
    if (auto n = ov ? selectable_node_in(ov->nodes, ov->layout, key)
                    : selectable_node_in(main.nodes, main.layout, key)) {
      detail::start_selection(st.pointer, st.text.typesetter, key, *n);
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
  if (const auto i = double_tap_i) {
    const auto& n = t.nodes[*i];
    if (auto g = resolve_gesture(app.messages().message(n, NodeMessage::DoubleTap),
                                 app.messages().pointer_call(n, NodePointer::DoubleTapAt),
                                 node_rect(t, *i), fx, fy)) {
      const auto d = st.pointer.gestures.double_tap(now, x, y, n.rare().double_tap_delays_click);
      suppress = d.suppresses_click;
      click_deadline = d.click_deadline;
      if (d.fires) {
        park = true;
        app.dispatch(g->evaluate());
      }
      if (!app.state()) return;
    }
  }
  // Long press.
  if (const auto i = long_press_i) {
    const auto& n = t.nodes[*i];
    if (auto g = resolve_gesture(app.messages().message(n, NodeMessage::LongPress),
                                 app.messages().pointer_call(n, NodePointer::LongPressAt),
                                 node_rect(t, *i), fx, fy))
      st.pointer.gestures.arm_long_press(std::move(*g), now, x, y);
  }
  // Ripple: the top-most ripple node under the press splashes; full
  // frames draw it, so the retained path must not take the next one.
  if (ripple_i && ripple_on_press(st.motion.ripples, t, fx, fy, now)) {
    park = true;
    st.frame.last.reset();
    st.gfx.window->request_redraw();
  }
  // Click or drag start.
  if (auto c = click_hit_of(app.messages(), t, click_i)) {
    using K = input::DragHandlerKind;
    auto shared_payload = t.nodes[c->idx].rare().shared_payload;
    const LocalPoint l = local_point(c->rect, fx, fy);
    const auto defer = [&](std::optional<AnyMsg> m) {
      if (m && !suppress) st.pointer.gestures.defer_click(std::move(*m), click_deadline, x, y);
    };
    if (c->drag.fling) {
      start_drag(app, st, *c, std::move(shared_payload), K::Fling, 0, 0);
    } else if (c->drag.at && c->rect) {
      if (c->on_click_at) {
        auto m = c->on_click_at(l.x, l.y, l.w, l.h);
        if (m && !suppress) {
          if (!c->drag_payload && !click_deadline) {
            park = true;
            app.dispatch(std::move(m));
          } else {
            defer(std::move(m));
          }
        }
      }
      if (!app.state()) return;
      start_drag(app, st, *c, std::move(shared_payload), K::At, l.x, l.y);
    } else if (!c->drag.delta) {
      if (c->on_click_at && c->rect)
        defer(c->on_click_at(l.x, l.y, l.w, l.h));
      else if (c->on_click)
        defer(c->on_click);
    } else {
      // A press that ends without moving past the click slop is a click
      // too (a node's title bar selects it); a drag cancels it.
      if (c->on_click) defer(c->on_click);
      start_drag(app, st, *c, std::move(shared_payload), K::Delta, 0, 0);
    }
  }
  give_back();
}

// A drag ends on the release: the drop, then End; the caches always go.
void end_drag(PointerApp& app, InputContext& cx) {
  const FrameRoles st = *app.state();
  input::DragState d = std::move(*st.pointer.drag);
  st.pointer.drag.reset();
  const DragHandlers h = std::move(st.pointer.drag_handlers);
  st.pointer.drag_handlers = {};
  if (d.payload && app.cache_or_build()) {
    const HitList main = app.main_list();
    if (auto i = top_most(main, false, px(st.pointer), py(st.pointer), drop))
      app.dispatch(app.messages().drop(main.nodes[*i], *d.payload));
  }
  if (!app.state()) return;
  app.dispatch(call_drag(h, d.handler, view::DragPhase::End, input::drag_end(d, cx.now())));
  if (!app.state()) return;
  app.invalidar_render();
  app.state()->gfx.window->request_redraw();
}

void left_release(PointerApp& app, InputContext& cx) {
  const FrameRoles st = *app.state();
  // A cursor set during the press goes back to the one under the pointer.
  if (st.pointer.cursor_icon != 21) {
    st.pointer.cursor_icon = 21;
    const view::CursorKind k = app.has_cache()
                                   ? cursor_at(app.hit_tree(), px(st.pointer), py(st.pointer))
                                   : view::CursorKind::None;
    cx.set_cursor(k);
  }
  // Drag-out clears; the long press goes; the click fires now or at its deadline.
  st.pointer.dragged_out = false;
  app.dispatch(st.pointer.gestures.on_left_release(cx.now()));
  if (!app.state()) return;
  // The last move's extension dropped the cache: the text is read from
  // one built now, else a release right after a move would publish none.
  if (st.pointer.selection) {
    st.pointer.selection->selecting = false;
    st.pointer.selection_layout.reset();
    input::publicar_seleccion(app.cache_or_build() ? texto_de_seleccion(app, *st.pointer.selection)
                                                   : std::nullopt);
  }
  // A drag under way ends.
  if (st.pointer.drag) end_drag(app, cx);
}

void right_press(PointerApp& app) {
  const FrameRoles st = *app.state();
  if (!app.cache_or_build()) return;
  const HitList t = app.hit_tree();
  const float fx = px(st.pointer), fy = py(st.pointer);
  auto i = top_most(t, false, fx, fy, right_click);
  if (!i) return;
  const auto& n = t.nodes[*i];
  const std::uint32_t h = t.nodes.handlers(*i);
  const LocalPoint l = local_point(node_rect(t, *i), fx, fy);
  std::optional<AnyMsg> msg;
  if ((h & mount::kOnRightClickScreen) != 0)
    msg = app.messages().pointer_call(n, NodePointer::RightClickScreen)(fx, fy, l.w, l.h);
  else if ((h & mount::kOnRightClickAt) != 0)
    msg = app.messages().pointer_call(n, NodePointer::RightClickAt)(l.x, l.y, l.w, l.h);
  else
    msg = app.messages().message(n, NodeMessage::RightClick);
  if (msg)
    st.pointer.gestures.defer_right_click(std::move(*msg), st.pointer.position[0],
                                          st.pointer.position[1]);
}

void middle_press(PointerApp& app) {
  const FrameRoles st = *app.state();
  if (!app.cache_or_build()) return;
  const HitList t = app.hit_tree();
  if (auto i = top_most(t, false, px(st.pointer), py(st.pointer), middle_click))
    app.dispatch(app.messages().message(t.nodes[*i], NodeMessage::MiddleClick));
}

// A move during a drag: the callback, the drop target, spring-load, the
// drag cursor and drag-out.
void move_drag(PointerApp& app, InputContext& cx) {
  const FrameRoles st = *app.state();
  input::DragState& d = *st.pointer.drag;
  const windowing::Instant now = cx.now();
  const double x = st.pointer.position[0], y = st.pointer.position[1];
  // The drag's move callback, applied without dropping the render cache.
  if (auto m = input::move_drag(d, x, y, now)) {
    if (auto msg = call_drag(st.pointer.drag_handlers, d.handler, view::DragPhase::Move, *m))
      app.apply_keeping_cache(std::move(*msg));
  }
  if (!app.state() || !st.pointer.drag) return;
  // Without a payload there is no drop target, spring-load nor drag cursor.
  if (!d.payload) return;
  // The drop target under the pointer; a new one is drawn.
  bool redraw = false;
  std::optional<std::size_t> target;
  if (app.has_cache()) {
    target = top_most(app.main_list(), true, static_cast<float>(x), static_cast<float>(y), drop);
    auto& drawn = app.drop_target();
    if (target != drawn) {
      drawn = target;
      redraw = true;
    }
  }
  // Spring-load: the target's message after a continuous hover of 550 ms.
  std::optional<AnyMsg> spring_load;
  if (auto i = input::paso_del_resorte(&d, target, now); i && app.has_cache()) {
    const HitList main = app.main_list();
    if (*i < main.nodes.size())
      spring_load = app.messages().message(main.nodes[*i], NodeMessage::SpringLoad);
  }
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
  if (spring_load) app.apply_keeping_cache(std::move(*spring_load));
  if (redraw && app.state()) st.gfx.window->request_redraw();
}

// Hover tracking with the hover target under the pointer: false when the
// hovered node stayed.
bool hover_to(PointerApp& app, InputContext& cx, std::optional<std::size_t> new_hover) {
  const FrameRoles st = *app.state();
  const HitList t = app.hit_tree();
  const float fx = px(st.pointer), fy = py(st.pointer);
  if (new_hover == st.pointer.hovered) return false;
  std::optional<AnyMsg> leave, enter;
  if (st.pointer.hovered && *st.pointer.hovered < t.nodes.size())
    leave = app.messages().message(t.nodes[*st.pointer.hovered], NodeMessage::HoverLeave);
  if (new_hover) enter = app.messages().message(t.nodes[*new_hover], NodeMessage::HoverEnter);
  cx.set_cursor(cursor_at(t, fx, fy));
  st.pointer.hovered = new_hover;
  app.invalidar_render();
  st.gfx.window->request_redraw();
  app.dispatch(std::move(leave));
  app.dispatch(std::move(enter));
  return true;
}

}  // namespace

void on_pointer_moved(PointerApp& app, InputContext& cx) {
  const auto s = app.state();
  if (!s) return;
  extend_selection(app, *s);
  const PointerState& p = s->pointer;
  s->pointer.gestures.on_move(p.position[0], p.position[1]);
  const float fx = px(p), fy = py(p);
  std::optional<std::size_t> i;
  if (p.drag) {
    move_drag(app, cx);
    if (!app.state() || !app.has_cache()) return;
    i = top_most(app.hit_tree(), true, fx, fy, pointer_move);
  } else {
    if (!app.has_cache()) return;
    // Hover and pointer-move targets in one walk; a hover change drops the
    // cache, and with it this move's pointer-move call.
    const auto [hv, pm] = top_most_each<2>(app.hit_tree(), true, fx, fy, {hover, pointer_move});
    if (hover_to(app, cx, hv)) return;
    i = pm;
  }
  if (!i || !app.state() || !app.has_cache()) return;
  const HitList t = app.hit_tree();
  const auto r = node_rect(t, *i);
  if (!r) return;
  const PointerCall cb = app.messages().pointer_call(t.nodes[*i], NodePointer::PointerMove);
  app.dispatch(cb(fx - r->x, fy - r->y, r->w, r->h));
}

void on_mouse_input(PointerApp& app, InputContext& cx, const windowing::ev::MouseInput& b) {
  using B = windowing::MouseButton;
  const auto s = app.state();
  if (!s) return;
  if (b.button == B::Left) {
    if (b.pressed)
      left_press(app, cx);
    else
      left_release(app, cx);
  } else if (b.button == B::Right) {
    if (b.pressed)
      right_press(app);
    else
      app.dispatch(s->pointer.gestures.on_right_release());
  } else if (b.button == B::Middle && b.pressed) {
    middle_press(app);
  }
}

void on_gesture(PointerApp& app, const windowing::WindowEvent& e) {
  namespace ev = windowing::ev;
  const auto s = app.state();
  if (!s || !app.has_cache()) return;
  const float fx = px(s->pointer), fy = py(s->pointer);
  const auto phase = [](windowing::TouchPhase f) {
    return static_cast<input::PlatformPhase>(static_cast<std::uint8_t>(f));
  };
  const HitList t = app.hit_tree();
  if (const auto* p = std::get_if<ev::PinchGesture>(&e)) {
    const auto [f, v] = input::pinch(phase(p->phase), p->delta);
    auto i = top_most(t, false, fx, fy, scale);
    if (!i) return;
    const LocalPoint l = local_point(node_rect(t, *i), fx, fy);
    const GestureCall cb = app.messages().gesture(t.nodes[*i], false);
    if (cb) app.dispatch(cb(f, v, l.x, l.y));
  } else if (const auto* r = std::get_if<ev::RotationGesture>(&e)) {
    const auto [f, v] = input::rotation(phase(r->phase), r->delta);
    auto i = top_most(t, false, fx, fy, rotate);
    if (!i) return;
    const LocalPoint l = local_point(node_rect(t, *i), fx, fy);
    app.dispatch(app.messages().gesture(t.nodes[*i], true)(f, v, l.x, l.y));
  }
}

void on_focus_lost(PointerApp& app, InputContext& cx) {
  cx.keyboard.cancel_repeat();
  const auto s = app.state();
  if (!s || !s->pointer.drag) return;
  const input::DragHandlerKind k = s->pointer.drag->handler;
  const DragHandlers h = std::move(s->pointer.drag_handlers);
  s->pointer.drag_handlers = {};
  auto m = input::cancel_drag(s->pointer.drag);
  if (!m) return;
  app.dispatch(call_drag(h, k, view::DragPhase::End, *m));
  if (!app.state()) return;
  app.invalidar_render();
  app.state()->gfx.window->request_redraw();
}

}  // namespace mirvane::runtime::pointer_steps

namespace mirvane::runtime::secondary_steps {

namespace {

using namespace pointer_steps;  // NOLINT: the look-ups above

// A secondary window's list as hit tests read it: without an index.
HitList list_of(const SecondaryApp::Drawn& d) {
  static const hit::HitIndex kNone;
  return {d.nodes, d.layout, kNone};
}

}  // namespace

void cursor_moved(SecondaryApp& app, double x, double y) {
  SecondaryPointer& p = app.pointer();
  // The cursor's new place.
  p.cursor = {x, y};
  bool changed = false;
  std::optional<AnyMsg> msg;
  if (p.drag) {
    // A drag under way moves.
    changed = true;
    if (auto m = input::move_drag(p.drag->state, x, y, input::Clock::now()))
      msg = p.drag->call(view::DragPhase::Move, *m);
  } else if (const auto d = app.drawn()) {
    // Else hover and the pointer-move handler under the cursor.
    const HitList t = list_of(*d);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto [hovered, moved] = top_most_each<2>(t, false, fx, fy, {hover, pointer_move});
    if (hovered != p.hovered) {
      p.hovered = hovered;
      changed = true;
    }
    if (moved) {
      const auto& node = t.nodes[*moved];
      if (auto r = t.layout.get(node.id))
        msg = app.messages().pointer_call(node, NodePointer::PointerMove)(fx - r->x, fy - r->y,
                                                                          r->w, r->h);
    }
  }
  // A message draws after the update; a changed hover draws alone.
  if (msg)
    app.dispatch_and_render(std::move(*msg));
  else if (changed)
    app.render();
}

void press(SecondaryApp& app) {
  using K = input::DragHandlerKind;
  const auto d = app.drawn();
  if (!d) return;
  const HitList t = list_of(*d);
  const double x = app.pointer().cursor[0], y = app.pointer().cursor[1];
  const auto i = top_most(t, false, static_cast<float>(x), static_cast<float>(y), click);
  if (!i) return;
  // The target's parts are copied out: dispatching drops nothing of this
  // window, but the window's cache is replaced when it is drawn.
  const auto& node = t.nodes[*i];
  const auto payload = node.rare().drag_payload;
  const std::optional<AnyMsg> on_click = app.messages().message(node, NodeMessage::Click);
  const auto rect = t.layout.get(node.id);
  const DragHandlers drag = app.messages().drag_calls(node);
  const PointerCall click_at = app.messages().pointer_call(node, NodePointer::ClickAt);
  const auto start = [&](K kind, DragCall delta, DragAtCall at, float x0 = 0, float y0 = 0) {
    app.pointer().drag = SecondaryDrag{input::start_drag(kind, payload, nullptr, x, y, x0, y0),
                                       std::move(delta), std::move(at)};
  };
  // The first of the node's handlers that applies: fling, drag at a point,
  // drag, click at a point, click.
  if (drag.fling) {
    start(K::Fling, {}, drag.fling);
    app.render();
  } else if (drag.at && rect) {
    const float x0 = static_cast<float>(x - rect->x), y0 = static_cast<float>(y - rect->y);
    if (auto m = click_at(x0, y0, rect->w, rect->h)) app.dispatch(std::move(*m));
    if (!app.open()) return;
    start(K::At, {}, drag.at, x0, y0);
    app.render();
  } else if (drag.delta) {
    start(K::Delta, drag.delta, {});
    app.render();
  } else if (click_at && rect) {
    const float x0 = static_cast<float>(x - rect->x), y0 = static_cast<float>(y - rect->y);
    if (auto m = click_at(x0, y0, rect->w, rect->h)) app.dispatch_and_render(std::move(*m));
  } else if (on_click) {
    app.dispatch_and_render(*on_click);
  }
}

void release(SecondaryApp& app) {
  SecondaryPointer& p = app.pointer();
  if (!p.drag) return;
  SecondaryDrag d = std::move(*p.drag);
  p.drag.reset();
  // The drop before the end.
  if (const auto drawn = app.drawn(); d.state.payload && drawn) {
    const HitList t = list_of(*drawn);
    const auto target =
        top_most(t, false, static_cast<float>(p.cursor[0]), static_cast<float>(p.cursor[1]), drop);
    std::optional<AnyMsg> m;
    if (target) m = app.messages().drop(t.nodes[*target], *d.state.payload);
    if (m) app.dispatch(std::move(*m));
  }
  if (auto m = d.call(view::DragPhase::End, input::drag_end(d.state, input::Clock::now())))
    app.dispatch(std::move(*m));
  if (app.open()) app.render();
}

}  // namespace mirvane::runtime::secondary_steps
