// Secondary windows: further top-level windows an application opens by a key
// of its own. They share the main window's model, messages and GPU owner, and
// each has its own surface, scene, typesetter, layout tree, render cache,
// pointer state and modifiers. Input is a reduced form of the main window's:
// hover, pointer-move handlers, wheel scroll chains, clicks, drags with drop
// targets, and keys through `on_key`.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/input/drag.hpp"
#include "mirvane/input/platform_key.hpp"
#include "mirvane/input/wheel.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/input/sdl_wheel.hpp"
#include "mirvane/runtime/state.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

template <view::Message Msg>
struct SecRenderCache {
  Mounted<Msg> mounted;
  ComputedLayout layout;
};

// A drag of a secondary window: the shared drag state and the pressed node's
// handler, of the kind the state names (`draggable_at` and `draggable_fling`
// share a signature).
template <view::Message Msg>
struct SecondaryDrag {
  using H = view::Handlers<Msg>;
  input::DragState state;
  typename H::Drag delta;
  typename H::DragAt at;  // draggable_at or draggable_fling

  std::optional<Msg> call(view::DragPhase phase, const input::DragArgs& m) const {
    if (state.handler == input::DragHandlerKind::Delta)
      return delta ? (*delta)(phase, m.dx, m.dy) : std::nullopt;
    return at ? (*at)(phase, m.dx, m.dy, m.a, m.b) : std::nullopt;
  }
};

template <App A>
struct SecondaryState {
  using Msg = typename A::Msg;

  SecondaryState(std::shared_ptr<windowing::UiWindow> w, std::unique_ptr<UiSurface> s,
                 std::uint64_t k)
      : window(std::move(w)), surface(std::move(s)), key(k) {}
  SecondaryState(const SecondaryState&) = delete;
  SecondaryState& operator=(const SecondaryState&) = delete;
  // Released in this order: the window reference first, then its GPU
  // objects, then the CPU-side state.
  ~SecondaryState() {
    window.reset();
    surface.reset();
    scene.reset();
    render_cache.reset();
    drag.reset();
  }

  std::shared_ptr<windowing::UiWindow> window;
  // None when the surface could not be remade after a device loss; the next
  // drawing tries again.
  std::unique_ptr<UiSurface> surface;
  scene::Scene scene;
  text::TypesetterParley typesetter;
  layout::LayoutTree layout_tree;
  std::optional<SecRenderCache<Msg>> render_cache;
  std::optional<SecondaryDrag<Msg>> drag;
  std::optional<std::size_t> hovered;
  std::uint64_t key = 0;
  std::string title;  // the accessibility tree's root label
  std::array<double, 2> cursor{0.0, 0.0};
  input::Modifiers modifiers{};
};

namespace secondary {

// Logical sizes beyond this are clamped: nothing larger can be a swap chain.
inline constexpr std::uint32_t kMaxSide = 8192;

// The title as the window library takes it: cut at the first NUL, each
// ill-formed UTF-8 sequence replaced by U+FFFD.
std::string safe_title(const std::string& title);
// Width or height in logical pixels: 0 becomes 1, and at most kMaxSide.
double safe_side(std::uint32_t v);

// A secondary window shown, with its surface, and where it lies.
struct Opened {
  std::shared_ptr<windowing::UiWindow> window;
  std::unique_ptr<UiSurface> surface;
  std::optional<std::pair<std::int32_t, std::int32_t>> position;
};
// The window, with a title and sides made safe, shown, and its surface on
// `hal`, its first drawing asked for; none after the notice of what failed
// (a window without a surface closes with its last reference).
std::optional<Opened> open(windowing::ActiveLoop& loop, const gpu::Hal& hal,
                           const std::string& title, std::uint32_t width, std::uint32_t height);

void window_notice(const std::string& error);
void surface_notice(const std::string& error);
void render_notice(const std::string& error);

// The index of the secondary window with that platform window id.
template <class List>
std::optional<std::size_t> by_id(const List& list, std::uint32_t id) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->window->id() == id) return i;
  return std::nullopt;
}

template <class List>
std::optional<std::size_t> by_key(const List& list, std::uint64_t key) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i]->key == key) return i;
  return std::nullopt;
}

}  // namespace secondary

// ---- drawing ----------------------------------------------------------------

namespace secondary {
// The frame to draw a secondary window into, its surface remade first when it
// was lost with the old device (never presented from); none when the acquire
// fails, silently: the window retries at its next redraw, and a lost device
// is marked for the main window.
std::optional<gpu::Frame> acquire_frame(Graphics& gfx, std::unique_ptr<UiSurface>& surface,
                                        windowing::UiWindow& window, bool& device_lost);
// The window's mounted list painted into its scene with its hover and drop
// target, rasterised into `frame`, its GPU painters run (submitted only
// when one ran), and the frame presented.
void paint_and_present(Graphics& gfx, scene::Scene& scene, text::TypesetterParley& ts,
                       mount::MountedList nodes, const ComputedLayout& layout,
                       std::optional<std::size_t> hover, std::optional<std::size_t> drop,
                       gpu::Frame frame, UiSurface& surface, windowing::UiWindow& window);
}  // namespace secondary

template <App A>
void render_secondary(Runtime<A>& rt, std::size_t index) {
  using Msg = typename A::Msg;
  // The window at `index` is drawn only while the main window has a state.
  if (index >= rt.secondary.size())
    platform::fatal::error("render_secondary: índice fuera de la lista");
  if (!rt.state) return;
  auto& st = *rt.state;
  if (!st.model) platform::fatal::error("model");
  SecondaryState<A>& sec = *rt.secondary[index];
  // The application's view of this window, by its key.
  View<Msg> view =
      rt.seams.secondary_view ? rt.seams.secondary_view(*st.model, sec.key) : View<Msg>();
  auto acquired = secondary::acquire_frame(st.gfx, sec.surface, *sec.window, st.frame.device_lost);
  if (!acquired) return;
  gpu::Frame frame = std::move(*acquired);
  const std::uint32_t W = frame.width, H = frame.height;
  // Mount and layout at the frame's size, in the window's own tree.
  sec.layout_tree.clear();
  Mounted<Msg> mounted = mount::mount(sec.layout_tree, std::move(view));
  auto computed = sec.layout_tree.compute_with_measure_reciclando(
      mounted.root, static_cast<float>(W), static_cast<float>(H),
      mount::measure::leaf_measure(sec.typesetter, mounted, true));
  if (!computed) platform::fatal::error("layout secundario: " + computed.error().texto());
  ComputedLayout layout = std::move(*computed);
  // Hover and drop target, for this painting only.
  const float px = static_cast<float>(sec.cursor[0]), py = static_cast<float>(sec.cursor[1]);
  const auto hover = hit::hit_test_hover(mounted.nodes, layout, px, py);
  const auto drop = sec.drag && sec.drag->state.payload
                        ? hit::hit_test_drop(mounted.nodes, layout, px, py)
                        : std::nullopt;
  secondary::paint_and_present(st.gfx, sec.scene, sec.typesetter, mounted.nodes, layout, hover,
                               drop, std::move(frame), *sec.surface, *sec.window);
  sec.render_cache = SecRenderCache<Msg>{std::move(mounted), std::move(layout)};
  steps::push_a11y_secondary<A>(sec, *rt.adapter.current);
}

template <App A>
void dispatch_and_render_secondary(Runtime<A>& rt, std::size_t index, typename A::Msg msg) {
  rt.dispatch_model(std::move(msg));
  if (index < rt.secondary.size()) render_secondary(rt, index);
}

// ---- lifecycle ----------------------------------------------------------------

template <App A>
void open_window(Runtime<A>& rt, windowing::ActiveLoop& loop, const std::string& title,
                 std::uint64_t key, std::uint32_t width, std::uint32_t height) {
  // Found again: to the front, nothing else.
  if (auto i = secondary::by_key(rt.secondary, key)) {
    rt.secondary[*i]->window->activate();
    return;
  }
  // Without the main window's state no window opens.
  if (!rt.state) return;
  // A secondary window draws on the GPU: with the CPU drawing alone, the
  // stack comes up first, as after a device loss.
  if (!rt.state->gfx.hal.device) rt.rebuild_gpu_after_device_loss();
  if (!rt.state || !rt.state->gfx.hal.device) return;
  auto opened = secondary::open(loop, rt.state->gfx.hal, title, width, height);
  if (!opened) return;
  rt.secondary.push_back(std::make_unique<SecondaryState<A>>(std::move(opened->window),
                                                             std::move(opened->surface), key));
  SecondaryState<A>& sec = *rt.secondary.back();
  sec.title = secondary::safe_title(title);
  if (opened->position && sec.window)
    rt.adapter.current->secondary_origin(sec.window->id(), opened->position->first,
                                         opened->position->second);
}

// The secondary window at `index` goes; its accessibility tree first.
template <App A>
void erase_secondary(Runtime<A>& rt, std::size_t index) {
  if (index >= rt.secondary.size()) return;
  if (const auto& w = rt.secondary[index]->window) rt.adapter.current->secondary_closed(w->id());
  rt.secondary.erase(rt.secondary.begin() + static_cast<std::ptrdiff_t>(index));
}

// The first window with the key; the application is not told.
template <App A>
void close_window(Runtime<A>& rt, std::uint64_t key) {
  if (auto i = secondary::by_key(rt.secondary, key)) erase_secondary(rt, *i);
}

// ---- input --------------------------------------------------------------------

namespace secondary {

template <App A>
void cursor_moved(Runtime<A>& rt, std::size_t i, double x, double y) {
  using Msg = typename A::Msg;
  SecondaryState<A>& sec = *rt.secondary[i];
  // The cursor's new place.
  sec.cursor = {x, y};
  bool changed = false;
  std::optional<Msg> msg;
  if (sec.drag) {
    // A drag under way moves.
    changed = true;
    if (auto m = input::move_drag(sec.drag->state, x, y, input::Clock::now()))
      msg = sec.drag->call(view::DragPhase::Move, *m);
  } else if (sec.render_cache) {
    // Else hover and the pointer-move handler under the cursor.
    const auto& rc = *sec.render_cache;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto hovered = hit::hit_test_hover(rc.mounted.nodes, rc.layout, fx, fy);
    if (hovered != sec.hovered) {
      sec.hovered = hovered;
      changed = true;
    }
    if (auto n = hit::hit_test_pointer_move(rc.mounted.nodes, rc.layout, fx, fy)) {
      const auto& node = rc.mounted.nodes[*n];
      if (auto r = rc.layout.get(node.id))
        msg = (*node.rare().on_pointer_move)(fx - r->x, fy - r->y, r->w, r->h);
    }
  }
  // A message draws after the update; a changed hover draws alone.
  if (msg)
    dispatch_and_render_secondary(rt, i, std::move(*msg));
  else if (changed)
    render_secondary(rt, i);
}

template <App A>
void wheel(Runtime<A>& rt, std::size_t i, const windowing::ev::MouseWheel& w) {
  SecondaryState<A>& sec = *rt.secondary[i];
  // The turn as a wheel delta under the platform's wheel policy.
  const input::PlatformDelta d = w.pixels ? input::PlatformDelta(input::Pixels{w.dx, w.dy})
                                          : input::PlatformDelta(input::Lines{w.dx, w.dy});
  const auto delta = input::to_wheel_delta(d, input::politica_rueda());
  // Nothing to scroll without a delta or a drawn frame.
  if (!delta || !sec.render_cache) return;
  const float fx = static_cast<float>(sec.cursor[0]), fy = static_cast<float>(sec.cursor[1]);
  auto msgs = [&] {
    const auto& rc = *sec.render_cache;
    const auto chain = hit::hit_test_scroll_chain(rc.mounted.nodes, rc.layout, fx, fy);
    return hit::consume_scroll_chain(rc.mounted.nodes, chain, delta->dx, delta->dy);
  }();
  for (auto& m : msgs) {
    if (i >= rt.secondary.size()) return;
    dispatch_and_render_secondary(rt, i, std::move(m));
  }
}

template <App A>
void press(Runtime<A>& rt, std::size_t i) {
  using Msg = typename A::Msg;
  using K = input::DragHandlerKind;
  SecondaryState<A>& sec = *rt.secondary[i];
  if (!sec.render_cache) return;
  const auto& rc = *sec.render_cache;
  const double x = sec.cursor[0], y = sec.cursor[1];
  const auto t = hit::hit_test_click(rc.mounted.nodes, rc.layout, static_cast<float>(x),
                                     static_cast<float>(y));
  if (!t) return;
  // The target's parts are copied out: dispatching drops nothing of this
  // window, but the window's cache is replaced when it is drawn.
  const auto& node = rc.mounted.nodes[*t];
  const auto& rare = node.rare();
  const auto payload = rare.drag_payload;
  const std::optional<Msg> click = node.on_click;
  const auto rect = rc.layout.get(node.id);
  const auto draggable = rare.draggable;
  const auto draggable_at = rare.draggable_at;
  const auto fling = rare.draggable_fling;
  const auto click_at = rare.on_click_at;
  const auto start = [&](K kind, typename view::Handlers<Msg>::Drag delta,
                         typename view::Handlers<Msg>::DragAt at, float x0 = 0, float y0 = 0) {
    sec.drag = SecondaryDrag<Msg>{input::start_drag(kind, payload, nullptr, x, y, x0, y0),
                                  std::move(delta), std::move(at)};
  };
  // The first of the node's handlers that applies: fling, drag at a point,
  // drag, click at a point, click.
  if (fling) {
    start(K::Fling, nullptr, fling);
    render_secondary(rt, i);
  } else if (draggable_at && rect) {
    const float x0 = static_cast<float>(x - rect->x), y0 = static_cast<float>(y - rect->y);
    std::optional<Msg> m;
    if (click_at) m = (*click_at)(x0, y0, rect->w, rect->h);
    if (m) rt.dispatch_model(std::move(*m));
    if (i >= rt.secondary.size()) return;
    start(K::At, nullptr, draggable_at, x0, y0);
    render_secondary(rt, i);
  } else if (draggable) {
    start(K::Delta, draggable, nullptr);
    render_secondary(rt, i);
  } else if (click_at && rect) {
    const float x0 = static_cast<float>(x - rect->x), y0 = static_cast<float>(y - rect->y);
    if (auto m = (*click_at)(x0, y0, rect->w, rect->h))
      dispatch_and_render_secondary(rt, i, std::move(*m));
  } else if (click) {
    dispatch_and_render_secondary(rt, i, *click);
  }
}

template <App A>
void release(Runtime<A>& rt, std::size_t i) {
  using Msg = typename A::Msg;
  SecondaryState<A>& sec = *rt.secondary[i];
  if (!sec.drag) return;
  SecondaryDrag<Msg> d = std::move(*sec.drag);
  sec.drag.reset();
  // The drop before the end.
  if (d.state.payload && sec.render_cache) {
    const auto& rc = *sec.render_cache;
    const auto target =
        hit::hit_test_drop(rc.mounted.nodes, rc.layout, static_cast<float>(sec.cursor[0]),
                           static_cast<float>(sec.cursor[1]));
    std::optional<Msg> m;
    if (target) {
      if (const auto& on_drop = rc.mounted.nodes[*target].rare().on_drop)
        m = (*on_drop)(*d.state.payload);
    }
    if (m) rt.dispatch_model(std::move(*m));
  }
  if (auto m = d.call(view::DragPhase::End, input::drag_end(d.state, input::Clock::now())))
    rt.dispatch_model(std::move(*m));
  if (i < rt.secondary.size()) render_secondary(rt, i);
}

template <App A>
void key(Runtime<A>& rt, std::size_t i, const windowing::ev::KeyboardInput& k) {
  SecondaryState<A>& sec = *rt.secondary[i];
  // SDL's modifier mask is global; the flags kept are those this window's
  // own key events carried.
  if (auto m = input::modifier_step(sec.modifiers, k.modifiers)) sec.modifiers = *m;
  if (!rt.state) return;
  if (!rt.state->model) platform::fatal::error("model");
  if (auto msg = A::on_key(*rt.state->model, input::key_event(k, sec.modifiers, k.repeat)))
    dispatch_and_render_secondary(rt, i, std::move(*msg));
}

}  // namespace secondary

// A window event of the secondary window at `index`.
template <App A>
void secondary_window_event(Runtime<A>& rt, std::size_t index, windowing::WindowEvent ev) {
  namespace e = windowing::ev;
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        SecondaryState<A>& sec = *rt.secondary[index];
        if constexpr (std::is_same_v<T, e::Resized>) {
          if (sec.surface) sec.surface->resize(v.width, v.height);
          render_secondary(rt, index);
        } else if constexpr (std::is_same_v<T, e::CloseRequested>) {
          erase_secondary(rt, index);
        } else if constexpr (std::is_same_v<T, e::KeyboardInput>) {
          secondary::key(rt, index, v);
        } else if constexpr (std::is_same_v<T, e::CursorMoved>) {
          secondary::cursor_moved(rt, index, v.x, v.y);
        } else if constexpr (std::is_same_v<T, e::MouseWheel>) {
          secondary::wheel(rt, index, v);
        } else if constexpr (std::is_same_v<T, e::MouseInput>) {
          if (v.button != windowing::MouseButton::Left) return;
          if (v.pressed)
            secondary::press(rt, index);
          else
            secondary::release(rt, index);
        } else if constexpr (std::is_same_v<T, e::Moved>) {
          if (sec.window) rt.adapter.current->secondary_origin(sec.window->id(), v.x, v.y);
        } else if constexpr (std::is_same_v<T, e::Focused>) {
          if (sec.window) rt.adapter.current->window_active(sec.window->id(), v.gained);
        } else if constexpr (std::is_same_v<T, e::ScaleFactorChanged> ||
                             std::is_same_v<T, e::RedrawRequested>) {
          render_secondary(rt, index);
        }
        // Anything else is ignored.
      },
      ev);
}

}  // namespace mirvane::runtime
