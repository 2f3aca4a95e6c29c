// One frame of the main window: the frame's body (steps/frame_body.hpp)
// over the application's side given here.
#pragma once

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/geometry.hpp"
#include "mirvane/runtime/main_input/selection.hpp"
#include "mirvane/runtime/main_input/wheel.hpp"
#include "mirvane/runtime/mounted_frame.hpp"
#include "mirvane/runtime/state.hpp"
#include "mirvane/runtime/steps/frame_body.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

namespace detail {

// The application's side of a frame over the runtime state of `A`.
template <App A>
class TypedFrame final : public FrameApp {
 public:
  using Msg = typename A::Msg;

  // Keeps references, so the state and the handle must outlive this object; handle_redraw makes it
  // on the stack for a single frame.
  TypedFrame(RuntimeState<A>& st, const Handle<Msg>& handle, bool ctrl)
      : st_(st), handle_(handle), ctrl_(ctrl) {}

  bool has_model() const override { return st_.model.has_value(); }
  bool has_render_cache() const override { return st_.frame.render_cache.has_value(); }
  bool long_press_armed() const override { return st_.pointer.gestures.long_press().has_value(); }
  std::size_t view_size() const override { return sizeof(View<Msg>); }

  // Must come before the motion, entry, overlay and finish calls, which all dereference frame_.
  // The returned nodes and layout pointer refer to data inside frame_ and are good until finish
  // moves it out.
  Main mount(float W, float H, perf::FrameRecorder& rec) override {
    frame_.emplace(mount_frame<A>(st_, W, H, rec));
    return {frame_->mounted.nodes, &frame_->layout, frame_->t_view, frame_->size_anim};
  }
  // True if either the property animations or the heroes report something. Both results are stored
  // before the `||`, so a true from the first can't skip the second.
  bool reconcile_motion(windowing::Instant t) override {
    auto& nodes = frame_->mounted.nodes;
    const bool props = st_.motion.anims.reconcile(nodes, t);
    st_.motion.anims.prepare_underlays(nodes, t);
    const bool heroes = st_.motion.heroes.reconcile(nodes, frame_->layout, t);
    return props || heroes;
  }
  // `i` is not checked; it must be an index into the nodes of the current mount.
  mount::MountedEntry& entry(std::size_t i) override { return frame_->mounted.nodes[i]; }
  // Moves the overlay view out of frame_, so it can be done once per mount. The result refers to
  // overlay_, which finish hands to the cache.
  std::optional<Overlay> mount_overlay(float W, float H) override {
    overlay_ = runtime::mount_overlay(st_.text, std::move(frame_->overlay_view), W, H);
    if (!overlay_) return std::nullopt;
    return Overlay{overlay_->mounted.nodes, &overlay_->layout, overlay_->hover};
  }
  // Ends the frame: what was mounted becomes the render cache, and steps that read the state
  // follow. Nodes, layouts and the overlay are moved, so views obtained from mount or
  // mount_overlay must not be used after this call.
  void finish(hit::HitIndex hit_index, std::optional<std::size_t> drop_target) override {
    st_.frame.render_cache =
        RenderCache<Msg>{drop_target, std::move(overlay_), std::move(frame_->mounted),
                         std::move(frame_->layout), std::move(hit_index)};
    frame_.reset();
    // Comes after the cache is stored, so that the state it is given already holds the new frame.
    steps::push_a11y_tree<A>(st_, *st_.a11y.adapter);
    // A wheel turn that waited is handled last, against the new cache. The exchange clears it
    // before processing, so it runs once, and a turn queued meanwhile is not wiped out.
    if (auto w = std::exchange(st_.pointer.pending_wheel, std::nullopt))
      process_wheel<A>(st_, handle_, ctrl_, w->first, w->second);
  }

 private:
  RuntimeState<A>& st_;
  const Handle<Msg>& handle_;
  bool ctrl_;
  std::optional<MountedFrame<Msg>> frame_;
  std::optional<OverlayCache<Msg>> overlay_;
};

}  // namespace detail

// `ctrl`: Ctrl is held, for a wheel turn that waited for this frame.
template <App A>
void handle_redraw(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl) {
  // The adapter lives for this one redraw; what must last until the next goes into `st` through
  // finish.
  detail::TypedFrame<A> app(st, handle, ctrl);
  detail::draw_frame(st.roles(), app);
}

}  // namespace mirvane::runtime
