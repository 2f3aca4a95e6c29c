// The event loop's handler: the main window's start-up on resume, parking on
// suspend, routing of window events, user events, and the timers before the
// loop waits. Everything here runs on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "mirvane/runtime/frame.hpp"
#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/main_input/main_window.hpp"
#include "mirvane/runtime/rebuild.hpp"
#include "mirvane/runtime/secondary.hpp"
#include "mirvane/runtime/warm.hpp"
#include "mirvane/runtime/window_start.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::runtime {

namespace detail {
void notify_init(double ms);

// While it lives, SIGTERM, SIGHUP and SIGINT end the process at once: start-up runs before the loop
// could hear a quit request, and until the model exists there is nothing to lose. The handlers in
// place before are put back after.
class QuitSignalsEndProcess {
 public:
  QuitSignalsEndProcess();
  ~QuitSignalsEndProcess();
  QuitSignalsEndProcess(const QuitSignalsEndProcess&) = delete;
  QuitSignalsEndProcess& operator=(const QuitSignalsEndProcess&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};
}  // namespace detail
// Adds the time spent on a non-redraw event to the frame statistics.
using CronometroOtros = perf::CronometroOtros;

// What tests put in place of the platform's own; each one left empty is
// the platform's own.
template <App A>
struct Seams {
  // The main window's input: the clock and the cursor shapes.
  InputContext::Clock clock;
  InputContext::Cursor cursor;
  // Makes the main window's accessibility adapter; empty: none (`run` gives
  // the desktop's).
  steps::AdapterFactory adapter_factory;
  // The GPU rebuild after a device loss makes instances and the 2D renderer
  // through these.
  gpu::InstanceFactory instance_factory;
  RendererFactory make_renderer;
  // The content of a secondary window; empty: an empty view.
  std::function<View<typename A::Msg>(const typename A::Model&, std::uint64_t key)> secondary_view;
};

template <App A>
class Runtime final : public windowing::LoopHandler {
 public:
  using Msg = typename A::Msg;
  using Model = typename A::Model;

  explicit Runtime(Handle<Msg> h, Seams<A> g = {})
      : handle(std::move(h)),
        seams(std::move(g)),
        input(seams.clock, seams.cursor),
        adapter{.factory = seams.adapter_factory} {}

  // Fields, in the order they are released.
  Handle<Msg> handle;
  std::optional<RuntimeState<A>> state;
  std::vector<std::unique_ptr<SecondaryState<A>>> secondary;  // in opening order
  std::optional<Model> pending_model;
  std::optional<std::uint64_t> tracked_touch;
  Seams<A> seams;
  // The main window's input state that outlives a window.
  InputContext input;
  // The main window's accessibility adapter, kept across a suspend: the
  // secondary windows close after the main window's state has gone.
  steps::AdapterSlot adapter;

  // ---- dispatch ----

  void dispatch_model(Msg msg) {
    // Without a window there is no model to update.
    if (!state) return;
    // The model is out only while update runs: missing here is a fault.
    if (!state->model) platform::fatal::error("model");
    Model m = std::move(*state->model);
    state->model.reset();
    // The updated model in its place.
    state->model.emplace(diag::aplicar_update<A>(std::move(m), std::move(msg), handle));
    // The last frame's render cache no longer holds: a new frame is asked for.
    state->invalidar_render();
    state->gfx.window->request_redraw();
  }

  void rebuild_gpu_after_device_loss() { runtime::rebuild_gpu_after_device_loss(*this); }

  void aplicar_file_drop(std::filesystem::path path) {
    if (!state) return;
    if (!state->model) platform::fatal::error("model");
    if (auto msg = on_file_drop<A>(*state->model, std::move(path))) dispatch_model(std::move(*msg));
  }

  // ---- loop events ----

  void resumed(windowing::ActiveLoop& loop) override {
    if (state) return;
    // The main window, at the application's size and with its title.
    diag::timing_hito("resumed:entrada");
    MainWindowStart start = start_main_window(
        loop, A::window_title(), A::window_size(), adapter,
        [h = handle](AccessibilityEvent e) { h.accessibility(std::move(e)); }, handle.is_detached(),
        handle.is_lifted());
    // The parked model, or init timed against the update threshold.
    std::optional<Model> model;
    if (pending_model) {
      model = std::move(pending_model);
      pending_model.reset();
    } else {
      const auto t0 = std::chrono::steady_clock::now();
      // Opening a large document takes a while: a quit asked meanwhile is
      // not left waiting for it. (Set here: creating the window and the
      // device installs the loop's own handlers again.)
      const detail::QuitSignalsEndProcess end_signals;
      model.emplace(A::init(handle));
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      detail::notify_init(ms);
    }
    // The runtime's state from the above; the boundary detector when asked for.
    state.emplace(std::move(start.gfx), *adapter.current, std::move(model),
                  std::move(start.typesetter));
    if (diag::boundary_hint()) state->motion.boundaries = paint::hints::DetectorBoundaries::new_();
  }

  void suspended() override {
    input.keyboard.resume();
    if (state) {
      pending_model = std::move(state->model);
      state.reset();
    }
    while (!secondary.empty()) erase_secondary(*this, secondary.size() - 1);
    tracked_touch.reset();
  }

  void window_event(windowing::ActiveLoop& loop, std::uint32_t id,
                    windowing::WindowEvent ev) override {
    namespace e = windowing::ev;
    const auto sec = secondary::by_id(secondary, id);
    // A window closed since (a secondary one) is no business of the main one.
    if (!sec && state && id != 0 && id != state->gfx.window->id()) return;
    if (std::holds_alternative<e::RedrawRequested>(ev)) {
      if (sec)
        secondary_window_event(*this, *sec, std::move(ev));
      else
        handle_primary_window_event(loop, id, std::move(ev));
      return;
    }
    // Other events that name no window of ours go nowhere; key events that
    // name none (focus held by none of ours) belong to the main one.
    if (!sec && state && id != state->gfx.window->id() &&
        !(id == 0 && std::holds_alternative<e::KeyboardInput>(ev)))
      return;
    auto c = CronometroOtros::start();
    if (sec) {
      secondary_window_event(*this, *sec, std::move(ev));
      return;
    }
    if (auto* t = std::get_if<e::Touch>(&ev)) {
      touch(loop, id, *t);
      return;
    }
    handle_primary_window_event(loop, id, std::move(ev));
  }

  void wake(windowing::ActiveLoop& loop) override {
    const auto* queue = handle.queue();
    if (queue == nullptr || !*queue) return;
    for (auto& ev : (*queue)->take()) {
      auto c = CronometroOtros::start();
      user_event(loop, std::move(ev));
    }
  }

  void user_event(windowing::ActiveLoop& loop, UserEvent<Msg> ev) {
    using U = UserEvent<Msg>;
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, typename U::Message>) {
            dispatch_model(std::move(v.msg));
          } else if constexpr (std::is_same_v<T, typename U::Exit>) {
            loop.exit();
          } else if constexpr (std::is_same_v<T, typename U::Minimize>) {
            if (state) state->gfx.window->set_minimized(v.on);
          } else if constexpr (std::is_same_v<T, typename U::Fullscreen>) {
            if (state) {
              state->gfx.window->set_fullscreen(v.on);
              state->pointer.fullscreen = v.on;
            }
          } else if constexpr (std::is_same_v<T, typename U::Accessibility>) {
            accessibility(v.event);
          } else if constexpr (std::is_same_v<T, typename U::FileDrop>) {
            aplicar_file_drop(std::move(v.path));
          } else if constexpr (std::is_same_v<T, typename U::PickFile>) {
            try {
              v.reply.set_value(std::nullopt);
            } catch (const std::future_error&) {
              // Nobody waits for the answer.
            }
          }
          if constexpr (std::is_same_v<T, typename U::OpenWindow>) {
            open_window(*this, loop, v.title, v.key, v.width, v.height);
          } else if constexpr (std::is_same_v<T, typename U::CloseWindow>) {
            close_window(*this, v.key);
          }
          // Wake: nothing.
        },
        ev.v);
  }

  windowing::ControlFlow about_to_wait(windowing::ActiveLoop&) override {
    if (!state) return windowing::Wait{};
    auto c = CronometroOtros::start();
    bool poll = false;
    const std::optional<windowing::Instant> deadline = fire_timers(*this, input, poll);
    // Idle: a pass of warming what the first key will need, then back to the events.
    if (warm_first_key<A>(*state)) poll = true;
    if (poll) return windowing::Poll{};
    if (deadline) return windowing::WaitUntil{*deadline};
    return windowing::Wait{};
  }

  void loop_exiting() override {}

  void forced_exit() override {
    // A model taken out for an update that has not returned cannot be kept.
    if (state && state->model)
      on_forced_exit<A>(*state->model);
    else if (pending_model)
      on_forced_exit<A>(*pending_model);
  }

  // ---- the main window's events ----

  void handle_primary_window_event(windowing::ActiveLoop& loop, std::uint32_t,
                                   windowing::WindowEvent ev) {
    namespace e = windowing::ev;
    if (!state) return;
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, e::Resized>) {
            state->gfx.surface->resize(v.width, v.height);
            require_model();
            state->gfx.window->request_redraw();
          } else if constexpr (std::is_same_v<T, e::CloseRequested>) {
            require_model();
            if (auto msg = on_close_request<A>(*state->model))
              dispatch_model(std::move(*msg));
            else
              loop.exit();
          } else if constexpr (std::is_same_v<T, e::DroppedFile>) {
            aplicar_file_drop(std::move(v.path));
          } else if constexpr (std::is_same_v<T, e::Focused>) {
            adapter.current->window_active(0, v.gained);
            if (!v.gained) on_focus_lost(*this, input);
            require_model();
          } else if constexpr (std::is_same_v<T, e::KeyboardInput>) {
            on_key_event(*this, input, v);
          } else if constexpr (std::is_same_v<T, e::CursorMoved>) {
            state->pointer.position = {v.x, v.y};
            require_model();
            on_pointer_moved(*this, input);
          } else if constexpr (std::is_same_v<T, e::MouseWheel>) {
            on_wheel(*this, input, v);
          } else if constexpr (std::is_same_v<T, e::MouseInput>) {
            on_mouse_input(*this, input, v);
          } else if constexpr (std::is_same_v<T, e::PinchGesture> ||
                               std::is_same_v<T, e::RotationGesture>) {
            on_gesture(*this, windowing::WindowEvent{v});
          } else if constexpr (std::is_same_v<T, e::ScaleFactorChanged>) {
            require_model();
            state->gfx.window->request_redraw();
          } else if constexpr (std::is_same_v<T, e::RedrawRequested>) {
            handle_redraw(*state, handle, input.keyboard.modifiers().ctrl);
            if (state && state->frame.device_lost) rebuild_gpu_after_device_loss();
          } else if constexpr (std::is_same_v<T, e::Moved>) {
            adapter.current->window_origin(v.x, v.y);
          }
          // Destroyed, cursor entered and left: nothing.
        },
        ev);
  }

 private:
  void require_model() const {
    if (!state->model) platform::fatal::error("model");
  }

  // One touch at a time acts as the left mouse button.
  void touch(windowing::ActiveLoop& loop, std::uint32_t id, const windowing::ev::Touch& t) {
    namespace e = windowing::ev;
    using F = windowing::TouchPhase;
    const bool tracked = tracked_touch && *tracked_touch == t.id;
    const auto move_to = [&] { handle_primary_window_event(loop, id, e::CursorMoved{t.x, t.y}); };
    if (t.phase == F::Started) {
      if (tracked_touch && !tracked) return;
      tracked_touch = t.id;
      move_to();
      handle_primary_window_event(loop, id, e::MouseInput{windowing::MouseButton::Left, true});
    } else if (t.phase == F::Moved) {
      if (tracked) move_to();
    } else if (tracked) {
      tracked_touch.reset();
      move_to();
      handle_primary_window_event(loop, id, e::MouseInput{windowing::MouseButton::Left, false});
    }
  }

  void accessibility(const AccessibilityEvent& ev) {
    if (!state) return;
    if (std::holds_alternative<TreeRequested>(ev)) {
      if (state->frame.render_cache) {
        steps::push_a11y_tree<A>(*state, *adapter.current);
      } else {
        state->gfx.window->request_redraw();
      }
      // Each secondary window's last drawing, or its next one.
      for (auto& sec : secondary) {
        if (sec->render_cache)
          steps::push_a11y_secondary<A>(*sec, *adapter.current);
        else
          sec->window->request_redraw();
      }
      return;
    }
    const auto* a = std::get_if<ActionRequested>(&ev);
    if (a == nullptr) return;
    std::optional<a11y::LastList> last;
    if (state->frame.render_cache)
      last.emplace(a11y::LastList{state->frame.render_cache->mounted.nodes,
                                  state->frame.render_cache->layout});
    const a11y::Request r =
        a11y::decide({a->target, a->action, a->edit ? &*a->edit : nullptr, a->value}, last,
                     state->model.has_value());
    if (const auto* f = std::get_if<a11y::RuntimeFocus>(&r)) {
      state->pointer.focused_key = f->key;
      state->invalidar_render();
      state->gfx.window->request_redraw();
      return;
    }
    std::optional<Msg> msg = a11y_message(r);
    if (msg) dispatch_model(std::move(*msg));
  }

  // The message an accessibility request names, made from the last frame's
  // entry or the model.
  std::optional<Msg> a11y_message(const a11y::Request& r) const {
    if (const auto* v = std::get_if<a11y::ModelValue>(&r))
      return a11y_set_value<A>(*state->model, v->key, v->k, v->value);
    if (const auto* v = std::get_if<a11y::ModelAction>(&r))
      return a11y_action<A>(*state->model, v->key, v->k, v->action);
    if (std::holds_alternative<a11y::None>(r)) return std::nullopt;
    return a11y::message_of(state->frame.render_cache->mounted.nodes, r);
  }
};

}  // namespace mirvane::runtime
