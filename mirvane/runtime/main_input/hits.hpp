// What the main window's input reads of the last frame: the render cache,
// built again on demand, its hit look-ups, and the dispatch of the messages
// they give. Everything runs on the UI thread.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "mirvane/clipboard/clipboard.hpp"
#include "mirvane/hit/hit.hpp"
#include "mirvane/input/selection.hpp"
#include "mirvane/motion/ripple.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/runtime/input/context.hpp"
#include "mirvane/runtime/input/key_trace.hpp"
#include "mirvane/runtime/input/sdl_wheel.hpp"
#include "mirvane/runtime/mounted_frame.hpp"
#include "mirvane/runtime/steps/pointer_app.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::runtime {

// Builds the render cache from the current model through the frame's own
// mount and layout, at the surface's size. The next frame is then a full one.
template <App A>
void build_hit_cache(RuntimeState<A>& st) {
  if (!st.model) platform::fatal::error("model");
  const auto [w, h] = st.gfx.surface->configured_size();
  const float Wf = static_cast<float>(w), Hf = static_cast<float>(h);
  perf::FrameRecorder no_sample(false);
  // With the sizes of running size animations, as the frame applies them, so
  // presses land where the frame draws.
  MountedFrame<typename A::Msg> c = mount_frame<A>(st, Wf, Hf, no_sample);
  auto overlay = mount_overlay(st.text, std::move(c.overlay_view), Wf, Hf);
  auto hit_index = hit::HitIndex::from(c.mounted.nodes, c.layout);
  st.frame.render_cache =
      RenderCache<typename A::Msg>{std::nullopt, std::move(overlay), std::move(c.mounted),
                                   std::move(c.layout), std::move(hit_index)};
  st.frame.last.reset();
  st.frame.scene_fingerprint.reset();
}

// The render cache, built when absent; null only without a model to build from.
template <App A>
RenderCache<typename A::Msg>* cache_or_build(RuntimeState<A>& st) {
  if (!st.frame.render_cache) build_hit_cache(st);
  return st.frame.render_cache ? &*st.frame.render_cache : nullptr;
}

namespace detail {

// A message applied without dropping the render cache (drag moves and
// spring loads), so that the drop tests that follow still hold.
template <App A>
void apply_keeping_cache(Runtime<A>& rt, typename A::Msg msg) {
  RuntimeState<A>& st = *rt.state;
  if (!st.model) platform::fatal::error("model");
  typename A::Model m = std::move(*st.model);
  st.model.reset();
  st.model.emplace(diag::aplicar_update<A>(std::move(m), std::move(msg), rt.handle));
  st.gfx.window->request_redraw();
}

template <App A>
void dispatch(Runtime<A>& rt, std::optional<typename A::Msg> msg) {
  if (msg && rt.state) rt.dispatch_model(std::move(*msg));
}

// The tree hit tests use: the overlay's when there is one, else the main one.
template <view::Message Msg>
struct HitTree {
  const std::vector<mount::MountedNode<Msg>>& nodes;
  const ComputedLayout& layout;
  const hit::HitIndex& hit_index;
};
template <view::Message Msg>
HitTree<Msg> hit_tree(const RenderCache<Msg>& rc) {
  if (rc.overlay) return {rc.overlay->mounted.nodes, rc.overlay->layout, rc.overlay->hit_index};
  return {rc.mounted.nodes, rc.layout, rc.hit_index};
}

template <view::Message Msg>
std::optional<layout::Rect> node_rect(const HitTree<Msg>& t, std::size_t i) {
  auto r = t.layout.get(t.nodes[i].id);
  if (!r || !is_finite_rect(*r)) return std::nullopt;
  return r;
}

}  // namespace detail

// The top-most node with `on_scale` and the node-local point (0, 0 without a rect).
template <view::Message Msg>
struct ScaleHit {
  typename view::Handlers<Msg>::Gesture on_scale;
  float x = 0, y = 0;
};
template <view::Message Msg>
std::optional<ScaleHit<Msg>> scale_hit_from_cache(const RenderCache<Msg>& rc, float x, float y) {
  const auto t = detail::hit_tree(rc);
  auto i = hit::hit_test_scale(t.nodes, t.layout, x, y);
  if (!i) return std::nullopt;
  const detail::LocalPoint l = detail::local_point(detail::node_rect(t, *i), x, y);
  return ScaleHit<Msg>{t.nodes[*i].rare().on_scale, l.x, l.y};
}

}  // namespace mirvane::runtime
