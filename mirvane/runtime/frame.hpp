// One frame of the main window: acquire, view, mount, layout, paint,
// raster, GPU passes, present, then what input needs between frames. A
// still window takes the retained path: the unchanged scene is presented
// again without calling the application.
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
#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/mount/measure.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/geometry.hpp"
#include "mirvane/runtime/state.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

inline constexpr std::uint32_t kAcquireLimit = 8;

// MIRVANE_SKIP: on when set to any UTF-8 value, "" and "0" included; read once.
bool skip_habilitado();

// One notice line.
void aviso_error(std::string_view text);
// The notice of the n-th failed acquire in a row (n < 4), and of the last one.
std::string acquire_notice(const gpu::SurfaceError& e, std::uint32_t n);
std::string rebuild_notice(const gpu::SurfaceError& e);

namespace detail {
[[noreturn]] void layout_fatal(std::string_view what, const layout::LayoutError& e);
void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window);
}  // namespace detail

// The frame's view: the application's view, with layout builders expanded
// against a first layout pass at (w, h) when it has any (then `view` runs
// twice).
template <App A>
View<typename A::Msg> resolve_layout_builders(const typename A::Model& model, float w, float h,
                                              text::TypesetterParley& ts) {
  using Msg = typename A::Msg;
  // 1-2.
  View<Msg> view = diag::aplicar_view<A>(model);
  const bool root_builder = view.fields.rare && view.fields.rare->layout_builder;
  if (!root_builder && !mount::layout_builder::has_layout_builder(view)) return view;
  // 3. The first pass measures the builder nodes.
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
  // 3. View, with the sizes of running size animations.
  View<Msg> view = resolve_layout_builders<A>(*st.model, Wf, Hf, st.text.typesetter);
  const auto t_view = std::chrono::steady_clock::now();
  const bool size_anim = motion::anim::reconcile_size_anim(view, st.motion.size_anims, t_view);
  if (!st.model) platform::fatal::error("model");
  std::optional<View<Msg>> overlay_view = diag::aplicar_view_overlay<A>(*st.model);

  // 4. Mount, recycling last frame's list and layout; the census once.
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
  if (rec.activo() && perf::take_census()) {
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

  // 5. Layout.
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

namespace detail {

// The whole pixels a crop covers, within the frame.
inline scene::PixelRect pixels_of(const over::Crop& c, std::uint32_t W, std::uint32_t H) {
  auto px = [](float v, std::uint32_t most) {
    return v > 0.0f ? static_cast<std::uint32_t>(std::min(v, static_cast<float>(most))) : 0u;
  };
  return {px(std::floor(c.x), W), px(std::floor(c.y), H), px(std::ceil(c.x + c.w), W),
          px(std::ceil(c.y + c.h), H)};
}

struct BackdropPass {
  std::array<float, 4> rect;
  float sigma;
};

// The rectangle of a node as the passes take it, when it was laid out.
inline std::optional<std::array<float, 4>> rect_of(const ComputedLayout& l, layout::NodeId id) {
  auto r = l.get(id);
  if (!r) return std::nullopt;
  return std::array<float, 4>{r->x, r->y, r->w, r->h};
}

// Backdrop blurs, then filters, each a pre-order walk that passes over the
// subtree of a node that contributed. True when anything was recorded.
template <class Msg>
bool record_gpu_passes(const std::vector<mount::MountedNode<Msg>>& nodes, const ComputedLayout& l,
                       gpu::Hal& hal, gpu::passes::BlurCompositor& blur,
                       gpu::passes::ColorFilterCompositor& color, gpu::CommandEncoder& enc,
                       const gpu::Frame& f) {
  bool any = false;
  std::vector<BackdropPass> backdrops;
  for (std::size_t i = 0; i < nodes.size();) {
    const auto& n = nodes[i];
    auto r = rect_of(l, n.id);
    if (n.rare().backdrop_blur && r) {
      backdrops.push_back({*r, *n.rare().backdrop_blur});
      i = std::max(i + 1, n.subtree_end);
    } else {
      ++i;
    }
  }
  for (const auto& b : backdrops)
    blur.blur(*hal.device, *hal.queue, enc, f.intermediate_view, f.width, f.height, b.rect,
              b.sigma);
  any = any || !backdrops.empty();

  struct Filter {
    view::FilterOp op;
    std::array<float, 4> rect;
  };
  std::vector<Filter> filters;
  for (std::size_t i = 0; i < nodes.size();) {
    const auto& n = nodes[i];
    auto r = rect_of(l, n.id);
    if (!n.rare().filters.empty() && r) {
      for (const auto& op : n.rare().filters)
        if (!std::holds_alternative<view::DropShadow>(op)) filters.push_back({op, *r});
      i = std::max(i + 1, n.subtree_end);
    } else {
      ++i;
    }
  }
  for (const auto& p : filters) {
    std::visit(
        [&](const auto& op) {
          using T = std::decay_t<decltype(op)>;
          if constexpr (std::is_same_v<T, view::Blur>) {
            blur.blur(*hal.device, *hal.queue, enc, f.intermediate_view, f.width, f.height, p.rect,
                      op.std_dev);
          } else if constexpr (std::is_same_v<T, view::ColorMatrix>) {
            color.apply(*hal.device, *hal.queue, enc, f.intermediate_view, f.width, f.height,
                        p.rect, op.m);
          }
        },
        p.op);
  }
  return any || !filters.empty();
}

}  // namespace detail

// The selection's highlight, and a wheel turn at the pointer: the main
// window's input defines them (ventana_principal.hpp, which runtime.hpp
// includes).
template <App A>
void paint_selection(RuntimeState<A>& st, const FrameLists<typename A::Msg>& l);
template <App A>
void process_wheel(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl, float dx,
                   float dy);

// `ctrl`: Ctrl is held, for a wheel turn that waited for this frame.
template <App A>
void handle_redraw(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl) {
  using Msg = typename A::Msg;
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  const auto [cfg_w, cfg_h] = st.gfx.surface->configured_size();

  // 1. Retained frame: nothing can have changed since the last full frame.
  const bool retainable = st.frame.render_cache && !st.pointer.gestures.long_press() &&
                          !st.pointer.drag && st.frame.last && st.frame.last->width == cfg_w &&
                          st.frame.last->height == cfg_h && !st.frame.last->animating &&
                          !st.frame.last->rippling && !st.frame.last->overlay &&
                          !st.frame.last->gpu_passes;
  if (retainable) {
    st.frame.scene_fingerprint.reset();
    perf::count_retained();
    auto f = st.gfx.surface->acquire();
    if (f) {
      if (st.gfx.renderer.render(st.gfx.hal, st.frame.scene, *f, kBlack)) {
        diag::timing_primer_present();
        diag::notificar_present(*st.gfx.window->gpu_window());
        st.gfx.surface->present(std::move(*f), st.gfx.hal);
        if (diag::perf_on()) perf::sellar_fin();
        if (diag::modo_vsync_activo() && !st.model) platform::fatal::error("model");
        return;
      }
      // A failed re-render falls through to the full frame, unannounced.
    } else if (f.error().kind() == gpu::SurfaceError::Kind::DeviceLost) {
      st.frame.device_lost = true;
      return;
    }
  }

  // 2. Acquire.
  if (!st.model) platform::fatal::error("model");
  perf::FrameRecorder rec = perf::FrameRecorder::begin_frame();
  auto acquired = st.gfx.surface->acquire();
  if (!acquired) {
    detail::on_failed_acquire(acquired.error(), st.frame.acquire_failures, st.frame.device_lost,
                              *st.gfx.window);
    return;
  }
  st.frame.acquire_failures = 0;
  rec.acquire_done(sizeof(View<Msg>));
  gpu::Frame frame = std::move(*acquired);
  const std::uint32_t W = frame.width, H = frame.height;
  const float Wf = static_cast<float>(W), Hf = static_cast<float>(H);

  // 3-5. View, mount, layout.
  MountedFrame<Msg> mounted_frame = mount_frame<A>(st, Wf, Hf, rec);
  const auto t_view = mounted_frame.t_view;
  Mounted<Msg>& mounted = mounted_frame.mounted;
  ComputedLayout layout = std::move(mounted_frame.layout);
  const bool size_anim = mounted_frame.size_anim;

  // 6. Motion and hit state.
  FrameLists<Msg> lists{mounted, layout, nullptr, std::nullopt, std::nullopt, W, H};
  const bool moving = steps::reconcile(st.motion, lists, t_view);
  const bool animating = size_anim || moving;
  const float px = static_cast<float>(st.pointer.position[0]),
              py = static_cast<float>(st.pointer.position[1]);
  // The rectangles by position, for this frame's hit tests and the render cache's.
  hit::HitIndex hit_index = hit::HitIndex::from(mounted.nodes, layout);
  const std::optional<std::size_t> hover =
      hit::hit_test_pred(mounted.nodes, layout, hit_index, px, py, hit::pred::hover<Msg>);
  const std::optional<std::size_t> drop_target =
      st.pointer.drag && st.pointer.drag->payload
          ? hit::hit_test_pred(mounted.nodes, layout, hit_index, px, py, hit::pred::drop<Msg>)
          : std::nullopt;
  st.pointer.hovered = hover;

  std::optional<OverlayCache<Msg>> overlay_cache =
      mount_overlay(st.text, std::move(mounted_frame.overlay_view), Wf, Hf);

  // 7. Main paint.
  st.frame.scene.reset();
  paint::cache::paint_cached(st.frame.scene, mounted.nodes, layout, st.text.typesetter, hover,
                             drop_target, st.frame.repaint_cache, scene::Rect{0, 0, Wf, Hf});
  if (st.motion.boundaries)
    perf::reportar_boundaries(
        st.motion.boundaries->observar(mounted.nodes, layout, hover, drop_target));

  // 8-10. Exit ghosts, selection, ripples, drag ghost, then the overlay view.
  lists.overlay = overlay_cache ? &*overlay_cache : nullptr;
  lists.hover = hover;
  lists.drop_target = drop_target;
  steps::exit_ghosts<A>(st, lists, t_view, W, H);
  paint_selection<A>(st, lists);
  const bool rippling = steps::ripples_and_drag_ghost<A>(st, lists, t_view);
  if (overlay_cache) {
    paint::range::paint_range(st.frame.scene, overlay_cache->mounted.nodes, overlay_cache->layout,
                              st.text.typesetter, 0, overlay_cache->mounted.nodes.size(),
                              {overlay_cache->hover, std::nullopt});
  }

  rec.fin(perf::Phase::paint);

  // 11. Scene fingerprint.
  const std::optional<std::uint64_t> fingerprint = scene::huella_escena(st.frame.scene);
  if (skip_habilitado() && fingerprint && st.frame.scene_fingerprint &&
      *st.frame.scene_fingerprint == std::tuple{*fingerprint, W, H} && !st.model)
    platform::fatal::error("model");
  st.frame.scene_fingerprint.reset();
  if (fingerprint) st.frame.scene_fingerprint = std::tuple{*fingerprint, W, H};

  // 12. Raster.
  if (auto r = st.gfx.renderer.render(st.gfx.hal, st.frame.scene, frame, kBlack); !r) {
    aviso_error("render error: " + r.error().texto());
    st.frame.scene_fingerprint.reset();
  }
  rec.fin(perf::Phase::raster);
  gpu::CommandEncoder encoder = st.gfx.hal.device->create_encoder("mirvane-ui-gpu-paint");

  // 13-14. Backdrop blurs and filters.
  bool gpu_passes =
      detail::record_gpu_passes(mounted.nodes, layout, st.gfx.hal, st.gfx.blur_compositor,
                                st.gfx.color_compositor, encoder, frame);
  // 15. Node GPU painters, main list then overlay.
  gpu_passes =
      paint::layers::paint_gpu(mounted.nodes, layout, *st.gfx.hal.device, *st.gfx.hal.queue,
                               encoder, *frame.intermediate_view, W, H) ||
      gpu_passes;
  if (overlay_cache)
    gpu_passes = paint::layers::paint_gpu(overlay_cache->mounted.nodes, overlay_cache->layout,
                                          *st.gfx.hal.device, *st.gfx.hal.queue, encoder,
                                          *frame.intermediate_view, W, H) ||
                 gpu_passes;
  // 16. Over layer.
  // Passes draw into the target after its upload: the next frame's raster
  // cannot keep what they covered (all of it, but for the over layer's crop).
  if (gpu_passes) st.gfx.renderer.target_modified();
  {
    const over::Outcome o = steps::over_layer<A>(st, lists, encoder, frame, rec.activo());
    if (o.composited) st.gfx.renderer.target_modified(detail::pixels_of(o.where, W, H));
    gpu_passes = o.composited || gpu_passes;
    if (auto* m = rec.sample()) {
      m->over_cache_hit = o.cache_hit;
      m->over_paint_us = o.paint_us;
      m->over_tex_us = o.tex_us;
      m->over_raster_us = o.raster_us;
    }
  }

  // 17. Submit and present.
  const auto submit_start = rec.ahora();
  if (gpu_passes) {
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(encoder.finish());
    st.gfx.hal.queue->submit(std::move(buffers));
  }
  rec.span_since(&perf::FrameSample::submit_us, submit_start);
  rec.fin(perf::Phase::gpu);
  diag::timing_primer_present();
  diag::notificar_present(*st.gfx.window->gpu_window());
  st.gfx.surface->present(std::move(frame), st.gfx.hal);
  rec.fin(perf::Phase::present);
  // A window much smaller than it was gives back what larger frames left.
  if (st.gfx.shrink.presented(W, H)) {
    st.gfx.renderer.release_spare();
    give_back_free_memory();
  }

  // 18. Statistics.
  if (auto* m = rec.sample()) {
    m->nodos = mounted.nodes.size();
    m->boundary_hits = st.frame.repaint_cache.hits();
    m->boundary_miss = st.frame.repaint_cache.misses();
  }
  rec.finish();

  // 19. Next frame only while something moves.
  if (diag::modo_vsync_activo() && !st.model) platform::fatal::error("model");
  if (rippling || animating) st.gfx.window->request_redraw();

  // 20. What input and accessibility use until the next change.
  st.frame.last = LastFrame{W, H, animating, rippling, overlay_cache.has_value(), gpu_passes};
  st.frame.render_cache =
      RenderCache<Msg>{drop_target, std::move(overlay_cache), std::move(mounted), std::move(layout),
                       std::move(hit_index)};
  steps::push_a11y_tree<A>(st, *st.a11y.adapter);
  if (auto w = std::exchange(st.pointer.pending_wheel, std::nullopt))
    process_wheel<A>(st, handle, ctrl, w->first, w->second);
}

}  // namespace mirvane::runtime
