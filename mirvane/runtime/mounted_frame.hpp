// The frame's view, mounted and laid out: what a frame draws and what a
// press that finds no render cache hits against are built by these same
// functions, so hits land where frames draw. The main window's input builds
// the render cache through them; the frame (frame.hpp) is built on them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "mirvane/runtime/state.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

namespace detail {
[[noreturn]] void layout_fatal(std::string_view what, const layout::LayoutError& e);
}  // namespace detail

// The frame's view: the application's view, with layout builders expanded
// against a first layout pass at (w, h) when it has any (then `view` runs
// twice).
template <App A>
View<typename A::Msg> resolve_layout_builders(const typename A::Model& model, float w, float h,
                                              text::TypesetterParley& ts) {
  using Msg = typename A::Msg;
  // The application's view; without layout builders it is the frame's view.
  View<Msg> view = diag::aplicar_view<A>(model);
  const bool root_builder = view.fields.rare && view.fields.rare->layout_builder;
  if (!root_builder && !mount::layout_builder::has_layout_builder(view)) return view;
  // The first pass measures the builder nodes.
  std::vector<view::Constraints> constraints;
  {
    layout::LayoutTree tree;
    Mounted<Msg> m = mount::mount(tree, std::move(view));
    auto computed = tree.compute_with_measure_reciclando(
        m.root, w, h, mount::measure::leaf_measure(ts, m, false));
    if (!computed) detail::layout_fatal("layout layout_builder pasada 1", computed.error());
    constraints = mount::layout_builder::collect_builder_constraints(m.nodes, *computed);
  }
  std::size_t counter = 0;
  return mount::layout_builder::expand_rec(diag::aplicar_view<A>(model), constraints, counter);
}

// The frame's view mounted onto last frame's recycled list and laid out at
// (w, h), with memo subtrees spliced in, and the overlay view still to mount.
// A press that finds no render cache builds it through this same function,
// so hits land where frames draw.
template <view::Message Msg>
struct MountedFrame {
  Mounted<Msg> mounted;
  ComputedLayout layout;
  std::optional<View<Msg>> overlay_view;
  windowing::Instant t_view;
  bool size_anim = false;  // a size animation runs
};

template <App A>
MountedFrame<typename A::Msg> mount_frame(RuntimeState<A>& st, float Wf, float Hf,
                                          perf::FrameRecorder& rec) {
  using Msg = typename A::Msg;
  // View, with the sizes of running size animations.
  View<Msg> view = resolve_layout_builders<A>(*st.model, Wf, Hf, st.text.typesetter);
  const auto t_view = std::chrono::steady_clock::now();
  const bool size_anim = motion::anim::reconcile_size_anim(view, st.motion.size_anims, t_view);
  if (!st.model) platform::fatal::error("model");
  std::optional<View<Msg>> overlay_view = diag::aplicar_view_overlay<A>(*st.model);

  // Mount, recycling last frame's list and layout; the census once.
  std::vector<mount::MemoBuilderRecord<Msg>> memos;
  mount::memo::take_memo_builders(view, memos);
  rec.fin(perf::Phase::view);
  std::optional<ComputedLayout> prev_layout = std::exchange(st.text.recycled_layout, std::nullopt);
  std::optional<Mounted<Msg>> prev_mounted = std::exchange(st.text.recycled_mounted, std::nullopt);
  if (!prev_mounted && st.frame.render_cache) {
    RenderCache<Msg> rc = std::move(*st.frame.render_cache);
    st.frame.render_cache.reset();
    prev_layout = std::move(rc.layout);
    prev_mounted = std::move(rc.mounted);
  }
  const bool had_prev_mounted = prev_mounted.has_value();
  auto rm = mount::retained::mount_incremental_reciclando(
      st.text.layout_tree, std::move(view), std::exchange(st.text.retained_layout, std::nullopt),
      std::move(prev_mounted));
  st.text.retained_layout = std::move(rm.retained);
  Mounted<Msg> mounted = std::move(rm.mounted);
  // The node census, once per process.
  if (rec.active() && perf::take_census()) {
    std::uint64_t with_rare = 0;
    for (const auto& n : mounted.nodes) with_rare += n.rare_block ? 1u : 0u;
    perf::set_censo(mounted.nodes.size(), with_rare);
  }
  if (auto* m = rec.sample()) {
    m->layout_reuso = rm.recycled;
    m->mount_reciclo = had_prev_mounted;
    m->layout_reciclo = prev_layout.has_value();
  }
  rec.fin(perf::Phase::mount);

  // Layout.
  auto computed = st.text.layout_tree.compute_with_measure_reciclando(
      mounted.root, Wf, Hf, mount::measure::leaf_measure(st.text.typesetter, mounted, true),
      std::move(prev_layout));
  if (!computed) detail::layout_fatal("layout", computed.error());
  ComputedLayout layout = std::move(*computed);
  if (!memos.empty()) {
    mount::memo::splice_memos(
        mounted.nodes, layout, memos, st.text.memos,
        [&](const view::TextMeasure& m, std::optional<float> known, layout::AvailableSpace avail) {
          return mount::measure::measure_text_node(st.text.typesetter, m, known, avail);
        });
  }
  rec.fin(perf::Phase::layout);
  return {std::move(mounted), std::move(layout), std::move(overlay_view), t_view, size_anim};
}

// The overlay view mounted and laid out in its own tree.
template <view::Message Msg>
std::optional<OverlayCache<Msg>> mount_overlay(TextLayout<Msg>& tl,
                                               std::optional<View<Msg>> overlay_view, float Wf,
                                               float Hf) {
  if (!overlay_view) return std::nullopt;
  tl.overlay_tree.clear();
  Mounted<Msg> om = mount::mount(tl.overlay_tree, std::move(*overlay_view));
  auto ol = tl.overlay_tree.compute_with_measure_reciclando(
      om.root, Wf, Hf, mount::measure::leaf_measure(tl.typesetter, om, true));
  if (!ol) detail::layout_fatal("layout", ol.error());
  auto hit_index = hit::HitIndex::from(om.nodes, *ol);
  return OverlayCache<Msg>{std::nullopt, std::move(om), std::move(*ol), std::move(hit_index)};
}

}  // namespace mirvane::runtime
