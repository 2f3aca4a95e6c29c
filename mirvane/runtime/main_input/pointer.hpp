// Presses, clicks, gestures, hover and the cursor, and drags, each turned
// into application messages and dispatched: the steps (pointer_steps.hpp),
// compiled once, over the application's side given here.
#pragma once

#include "mirvane/runtime/main_input/hits.hpp"
#include "mirvane/runtime/main_input/selection.hpp"
#include "mirvane/runtime/main_input/typed_messages.hpp"
#include "mirvane/runtime/steps/pointer_steps.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

namespace detail {

// The application's side of the pointer's steps over the runtime of `A`.
template <App A>
class TypedPointer final : public PointerApp {
 public:
  using Msg = typename A::Msg;

  explicit TypedPointer(Runtime<A>& rt) : rt_(rt) {}

  // Read from the runtime at each call, so a state gone since the last step shows as nullopt.
  std::optional<FrameRoles> state() override {
    if (!rt_.state) return std::nullopt;
    return rt_.state->roles();
  }
  // A held cache counts too, although the frame's own slot was emptied by hold_cache.
  bool has_cache() const override { return held_ || (rt_.state && rt_.state->frame.render_cache); }
  bool cache_or_build() override {
    return rt_.state && runtime::cache_or_build(*rt_.state) != nullptr;
  }
  // With an overlay present the main tree is not offered here, so the overlay alone takes the
  // hits; main_list and overlay_list each name one tree whatever the other holds.
  HitList hit_tree() override {
    auto& c = cache();
    if (c.overlay) return {c.overlay->mounted.nodes, c.overlay->layout, c.overlay->hit_index};
    return {c.mounted.nodes, c.layout, c.hit_index};
  }
  HitList main_list() override {
    auto& c = cache();
    return {c.mounted.nodes, c.layout, c.hit_index};
  }
  std::optional<HitList> overlay_list() override {
    auto& c = cache();
    if (!c.overlay) return std::nullopt;
    return HitList{c.overlay->mounted.nodes, c.overlay->layout, c.overlay->hit_index};
  }
  // Refers into whichever cache is current, so it has to be asked for again after hold_cache or
  // give_back_cache moves that cache.
  std::optional<std::size_t>& drop_target() override { return cache().drop_target; }
  // Needs a state with a render cache, as both are dereferenced unchecked. The reset matters: a
  // moved-from optional still counts as filled, and cache_or_build would hand out the emptied
  // cache.
  void hold_cache() override {
    held_ = std::move(*rt_.state->frame.render_cache);
    rt_.state->frame.render_cache.reset();
  }
  void give_back_cache(bool park) override {
    if (!held_ || !rt_.state) return;
    auto& st = *rt_.state;
    // If a new cache was built meanwhile, it stays and the held one is parked: its nodes and
    // layout go to the slots mount_frame recycles from. With park false and the frame's slot
    // empty, the held cache goes back whole.
    if (park || st.frame.render_cache) {
      st.text.recycled_mounted = std::move(held_->mounted);
      st.text.recycled_layout = std::move(held_->layout);
    } else {
      st.frame.render_cache = std::move(*held_);
    }
    held_.reset();
  }

  const NodeMessages& messages() const override { return TypedMessages<Msg>::one; }

  void dispatch(std::optional<AnyMsg> m) override {
    if (m) detail::dispatch(rt_, std::optional<Msg>(open_msg<Msg>(std::move(*m))));
  }
  void apply_keeping_cache(AnyMsg m) override {
    detail::apply_keeping_cache(rt_, open_msg<Msg>(std::move(m)));
  }
  void invalidar_render() override {
    if (rt_.state) rt_.state->invalidar_render();
  }

 private:
  // The held cache goes before the frame's. One of the two must exist, which has_cache tells.
  RenderCache<Msg>& cache() { return held_ ? *held_ : *rt_.state->frame.render_cache; }

  Runtime<A>& rt_;
  // Lives only as long as this adapter, which the functions below create for one event, so the
  // cache has to be given back before that event's step ends.
  std::optional<RenderCache<Msg>> held_;
};

// A message the pointer's state kept, dispatched.
template <App A>
void dispatch_kept(Runtime<A>& rt, std::optional<AnyMsg> m) {
  TypedPointer<A>(rt).dispatch(std::move(m));
}

}  // namespace detail

template <App A>
void on_pointer_moved(Runtime<A>& rt, InputContext& cx) {
  detail::TypedPointer<A> app(rt);
  pointer_steps::on_pointer_moved(app, cx);
}

template <App A>
void on_mouse_input(Runtime<A>& rt, InputContext& cx, const windowing::ev::MouseInput& b) {
  detail::TypedPointer<A> app(rt);
  pointer_steps::on_mouse_input(app, cx, b);
}

template <App A>
void on_gesture(Runtime<A>& rt, const windowing::WindowEvent& e) {
  detail::TypedPointer<A> app(rt);
  pointer_steps::on_gesture(app, e);
}

template <App A>
void on_focus_lost(Runtime<A>& rt, InputContext& cx) {
  detail::TypedPointer<A> app(rt);
  pointer_steps::on_focus_lost(app, cx);
}

}  // namespace mirvane::runtime
