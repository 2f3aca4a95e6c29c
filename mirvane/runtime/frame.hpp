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
#include "mirvane/paint/layers.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "mirvane/runtime/frame_damage.hpp"
#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/geometry.hpp"
#include "mirvane/runtime/main_input/selection.hpp"
#include "mirvane/runtime/main_input/wheel.hpp"
#include "mirvane/runtime/mounted_frame.hpp"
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

void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window);

// The last full frame's scene presented again: true when the frame is done
// with (presented, or the device is lost). A failed re-render falls through
// to the full frame, unannounced.
bool present_retained(Graphics& gfx, const scene::Scene& scene, bool& device_lost, bool has_model);

// Submits what the passes recorded (when they ran), presents the frame with
// its damage and move, and gives back what larger frames left once the
// window is much smaller.
void submit_and_present(Graphics& gfx, gpu::Frame frame, std::optional<gpu::CommandEncoder> encoder,
                        bool gpu_passes, bool drawn_over,
                        const std::optional<scene::PixelRect>& over_crop, perf::FrameRecorder& rec);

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
// The main list painted into `scene` through the repaint cache, within the
// window's W × H; the boundary advisor's findings reported when it is on.
void paint_main_scene(scene::Scene& scene, mount::MountedList nodes, const ComputedLayout& layout,
                      text::TypesetterParley& ts, std::optional<std::size_t> hover,
                      std::optional<std::size_t> drop_target, paint::cache::RepaintCache& cache,
                      std::optional<paint::hints::DetectorBoundaries>& boundaries, float W,
                      float H);

// Backdrop blurs and filters of the main list, then the GPU painters of the
// main list and of the overlay list (empty without one): true when anything
// was recorded.
bool record_node_passes(Graphics& gfx, mount::MountedList main, const ComputedLayout& layout,
                        mount::MountedList overlay, const ComputedLayout* overlay_layout,
                        gpu::CommandEncoder& enc, const gpu::Frame& f);

bool record_gpu_passes(mount::MountedList nodes, const ComputedLayout& l, gpu::Hal& hal,
                       gpu::passes::BlurCompositor& blur, gpu::passes::ColorFilterCompositor& color,
                       gpu::CommandEncoder& enc, const gpu::Frame& f);

// A node whose drawing needs the GPU: a backdrop blur, a filter other than
// a drop shadow, or a GPU painter.
template <class Msg>
bool needs_gpu(const std::vector<mount::MountedNode<Msg>>& nodes) {
  for (const auto& n : nodes) {
    const auto& r = n.rare();
    if (r.backdrop_blur || r.gpu_painter) return true;
    for (const auto& op : r.filters)
      if (!std::holds_alternative<view::DropShadow>(op)) return true;
  }
  return false;
}

}  // namespace detail

// After the present: the statistics, the next frame while something moves,
// and what input and accessibility use until the next change.
template <App A>
void finish_frame(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl,
                  perf::FrameRecorder& rec, Mounted<typename A::Msg> mounted, ComputedLayout layout,
                  hit::HitIndex hit_index,
                  std::optional<OverlayCache<typename A::Msg>> overlay_cache,
                  std::optional<std::size_t> drop_target, LastFrame last) {
  using Msg = typename A::Msg;
  if (auto* m = rec.sample()) {
    m->nodos = mounted.nodes.size();
    m->boundary_hits = st.frame.repaint_cache.hits();
    m->boundary_miss = st.frame.repaint_cache.misses();
  }
  rec.finish();

  // Next frame only while something moves.
  if (diag::modo_vsync_activo() && !st.model) platform::fatal::error("model");
  if (last.rippling || last.animating) st.gfx.window->request_redraw();

  st.frame.last = last;
  st.frame.render_cache =
      RenderCache<Msg>{drop_target, std::move(overlay_cache), std::move(mounted), std::move(layout),
                       std::move(hit_index)};
  steps::push_a11y_tree<A>(st, *st.a11y.adapter);
  if (auto w = std::exchange(st.pointer.pending_wheel, std::nullopt))
    process_wheel<A>(st, handle, ctrl, w->first, w->second);
}

// `ctrl`: Ctrl is held, for a wheel turn that waited for this frame.
template <App A>
void handle_redraw(RuntimeState<A>& st, const Handle<typename A::Msg>& handle, bool ctrl) {
  using Msg = typename A::Msg;
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  const auto [cfg_w, cfg_h] = st.gfx.surface->configured_size();

  // The retained frame: nothing can have changed since the last full frame.
  const bool retainable = st.frame.render_cache && !st.pointer.gestures.long_press() &&
                          !st.pointer.drag && st.frame.last && st.frame.last->width == cfg_w &&
                          st.frame.last->height == cfg_h && !st.frame.last->animating &&
                          !st.frame.last->rippling && !st.frame.last->overlay &&
                          !st.frame.last->gpu_passes;
  if (retainable) {
    st.frame.scene_fingerprint.reset();
    if (detail::present_retained(st.gfx, st.frame.scene, st.frame.device_lost,
                                 st.model.has_value()))
      return;
  }

  // Acquire the next image; a failed acquire skips the frame.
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

  // View, mount, layout.
  MountedFrame<Msg> mounted_frame = mount_frame<A>(st, Wf, Hf, rec);
  const auto t_view = mounted_frame.t_view;
  Mounted<Msg>& mounted = mounted_frame.mounted;
  ComputedLayout layout = std::move(mounted_frame.layout);
  const bool size_anim = mounted_frame.size_anim;

  // Motion and hit state.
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

  // Main paint.
  detail::paint_main_scene(st.frame.scene, mounted.nodes, layout, st.text.typesetter, hover,
                           drop_target, st.frame.repaint_cache, st.motion.boundaries, Wf, Hf);

  // Exit ghosts, selection, ripples, drag ghost, then the overlay view.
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

  // The scene's fingerprint, kept for the next frame to compare.
  const std::optional<std::uint64_t> fingerprint = scene::huella_escena(st.frame.scene);
  if (skip_habilitado() && fingerprint && st.frame.scene_fingerprint &&
      *st.frame.scene_fingerprint == std::tuple{*fingerprint, W, H} && !st.model)
    platform::fatal::error("model");
  st.frame.scene_fingerprint.reset();
  if (fingerprint) st.frame.scene_fingerprint = std::tuple{*fingerprint, W, H};

  // Raster the scene into the frame (mirvane/gpu/upload).
  if (auto r = st.gfx.renderer.render(st.gfx.hal, st.frame.scene, frame, kBlack); !r) {
    aviso_error("render error: " + r.error().texto());
    st.frame.scene_fingerprint.reset();
  }
  rec.fin(perf::Phase::raster);
  if (frame.host) {
    // Drawn by the CPU alone. A frame that needs the GPU's passes brings up
    // the GPU stack, as a lost device does, and is drawn again on it.
    if (detail::needs_gpu(mounted.nodes) ||
        (overlay_cache && detail::needs_gpu(overlay_cache->mounted.nodes))) {
      st.frame.device_lost = true;
      return;
    }
    std::optional<scene::PixelRect> over_crop;
    const over::Outcome o = steps::over_layer_host<A>(st, lists, frame, rec.active());
    if (o.composited) over_crop = detail::pixels_of(o.where, W, H);
    if (over_crop) st.gfx.renderer.target_modified(*over_crop);
    if (auto* m = rec.sample()) m->over_raster_us = o.raster_us;
    detail::submit_and_present(st.gfx, std::move(frame), std::nullopt, false, false, over_crop,
                               rec);
    // The over layer drawn onto the pixels is not in the scene: a frame
    // presented again from the scene alone would lose it.
    const bool has_overlay = overlay_cache.has_value();
    finish_frame<A>(st, handle, ctrl, rec, std::move(mounted), std::move(layout),
                    std::move(hit_index), std::move(overlay_cache), drop_target,
                    LastFrame{W, H, animating, rippling, has_overlay, o.composited});
    return;
  }
  gpu::CommandEncoder encoder = st.gfx.hal.device->create_encoder("mirvane-ui-gpu-paint");

  // Backdrop blurs and filters, then the node GPU painters, main list then overlay.
  const mount::MountedList overlay_nodes =
      overlay_cache ? mount::MountedList(overlay_cache->mounted.nodes) : mount::MountedList();
  bool gpu_passes =
      detail::record_node_passes(st.gfx, mounted.nodes, layout, overlay_nodes,
                                 overlay_cache ? &overlay_cache->layout : nullptr, encoder, frame);
  // The over layer.
  // Passes draw into the target after its upload: the next frame's raster
  // cannot keep what they covered (all of it, but for the over layer's crop).
  if (gpu_passes) st.gfx.renderer.target_modified();
  const bool drawn_over = gpu_passes;
  std::optional<scene::PixelRect> over_crop;
  {
    const over::Outcome o = steps::over_layer<A>(st, lists, encoder, frame, rec.active());
    if (o.composited) over_crop = detail::pixels_of(o.where, W, H);
    if (over_crop) st.gfx.renderer.target_modified(*over_crop);
    gpu_passes = o.composited || gpu_passes;
    if (auto* m = rec.sample()) {
      m->over_cache_hit = o.cache_hit;
      m->over_paint_us = o.paint_us;
      m->over_tex_us = o.tex_us;
      m->over_raster_us = o.raster_us;
    }
  }

  // Submit and present.
  detail::submit_and_present(st.gfx, std::move(frame), std::move(encoder), gpu_passes, drawn_over,
                             over_crop, rec);
  const bool has_overlay = overlay_cache.has_value();
  finish_frame<A>(st, handle, ctrl, rec, std::move(mounted), std::move(layout),
                  std::move(hit_index), std::move(overlay_cache), drop_target,
                  LastFrame{W, H, animating, rippling, has_overlay, gpu_passes});
}

}  // namespace mirvane::runtime
