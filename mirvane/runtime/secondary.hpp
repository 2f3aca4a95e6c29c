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
#include "mirvane/runtime/main_input/typed_messages.hpp"
#include "mirvane/runtime/state.hpp"
#include "mirvane/runtime/steps/secondary_steps.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

template <view::Message Msg>
struct SecRenderCache {
  Mounted<Msg> mounted;
  ComputedLayout layout;
};

template <App A>
struct SecondaryState : SecondaryPointer {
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
  std::uint64_t key = 0;
  std::string title;  // the accessibility tree's root label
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

// The application's side of the pointer steps of secondary window i.
template <App A>
class TypedSecondary final : public SecondaryApp {
 public:
  using Msg = typename A::Msg;
  TypedSecondary(Runtime<A>& rt, std::size_t i) : rt_(rt), i_(i) {}

  const NodeMessages& messages() const override { return detail::TypedMessages<Msg>::one; }
  SecondaryPointer& pointer() override { return *rt_.secondary[i_]; }
  std::optional<Drawn> drawn() override {
    const auto& rc = rt_.secondary[i_]->render_cache;
    if (!rc) return std::nullopt;
    return Drawn{rc->mounted.nodes, rc->layout};
  }
  void dispatch(AnyMsg m) override { rt_.dispatch_model(detail::open_msg<Msg>(std::move(m))); }
  void dispatch_and_render(AnyMsg m) override {
    dispatch_and_render_secondary(rt_, i_, detail::open_msg<Msg>(std::move(m)));
  }
  void render() override { render_secondary(rt_, i_); }
  bool open() const override { return i_ < rt_.secondary.size(); }

 private:
  Runtime<A>& rt_;
  std::size_t i_;
};

template <App A>
void cursor_moved(Runtime<A>& rt, std::size_t i, double x, double y) {
  TypedSecondary<A> app(rt, i);
  secondary_steps::cursor_moved(app, x, y);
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
  TypedSecondary<A> app(rt, i);
  secondary_steps::press(app);
}

template <App A>
void release(Runtime<A>& rt, std::size_t i) {
  TypedSecondary<A> app(rt, i);
  secondary_steps::release(app);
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
