/*
 * Draws one frame of the main window. `draw_frame` either presents the stored scene again or
 * acquires an image, has the application mount and lay out its view, paints the scene, rasterises
 * it, and adds what the scene does not hold (blurs, filters, GPU painters, the over layer) before
 * presenting. The order matters: those additions work on pixels the raster has already written.
 * What passes from frame to frame lives in the `FrameRoles`: the last frame's size and flags, the
 * scene and its fingerprint, and the acquire failures. Nothing here rebuilds the GPU stack;
 * setting `device_lost` asks for it.
 */
#include "mirvane/runtime/steps/frame_body.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/hit/hit.hpp"
#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/runtime/diag/pacing.hpp"
#include "mirvane/runtime/diag/perf.hpp"
#include "mirvane/runtime/steps/frame_damage.hpp"
#include "mirvane/runtime/steps/paint_steps.hpp"
#include "mirvane/runtime/steps/selection.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

// The environment is read on the first call and the answer kept for the rest of the process;
// setting the variable later changes nothing.
bool skip_habilitado() {
  static const bool on =
      platform::environment::present(platform::environment::variable("MIRVANE_SKIP"));
  return on;
}

void aviso_error(std::string_view text) { platform::aviso::write("{}", text); }

// `n` counts failures in a row, shown against the limit at which the GPU stack is rebuilt.
std::string acquire_notice(const gpu::SurfaceError& e, std::uint32_t n) {
  return fmt::format("mirvane-ui: acquire falló ({}), salteo el frame ({}/{})", e.debug(), n,
                     kAcquireLimit);
}

std::string rebuild_notice(const gpu::SurfaceError& e) {
  return fmt::format("mirvane-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU",
                     kAcquireLimit, e.debug());
}

namespace detail {

// Sorts a failed acquire into three outcomes. An occluded window is only counted: no redraw is
// asked for, so a hidden window does not spin. A lost device is marked at once. Anything else
// raises `failures` and asks for another try, until `kAcquireLimit` in a row are treated as a lost
// device too.
void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window) {
  using T = gpu::SurfaceError::Kind;
  if (e.kind() == T::Occluded) {
    perf::count_occluded();
    return;
  }
  if (e.kind() == T::DeviceLost) {
    device_lost = true;
    return;
  }
  const std::uint32_t n = ++failures;
  // Only the first three failures of a run are written, so a long run does not fill the log: n = 3
  // is reported, n = 4 is not.
  if (n < 4) aviso_error(acquire_notice(e, n));
  if (n < kAcquireLimit) {
    window.request_redraw();
    return;
  }
  aviso_error(rebuild_notice(e));
  // Back to zero, so that the rebuilt stack gets a full run of attempts before it is given up in
  // turn.
  failures = 0;
  device_lost = true;
}

// Presents the stored scene without mounting, layout or painting. True means the frame is over,
// either presented or cut short by a lost device. False means nothing was presented: the image, if
// there was one, is dropped, and `draw_frame` goes on to a full frame with an acquire of its own.
// Other acquire errors are therefore not counted here, only if that second acquire fails as well.
bool present_retained(Graphics& gfx, const scene::Scene& scene, bool& device_lost, bool has_model) {
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  perf::count_retained();
  auto f = gfx.surface->acquire();
  if (f) {
    if (gfx.renderer.render(gfx.hal, scene, *f, kBlack)) {
      perf::timing_primer_present();
      pacing::notificar_present(*gfx.window->gpu_window());
      gfx.surface->present(std::move(*f), gfx.hal);
      if (perf::interval().has_value()) perf::sellar_fin();
      if (pacing::modo_vsync_activo() && !has_model) platform::fatal::error("model");
      return true;
    }
  } else if (f.error().kind() == gpu::SurfaceError::Kind::DeviceLost) {
    device_lost = true;
    return true;
  }
  return false;
}

// Ends both the CPU and the GPU path. The encoder is finished and submitted only if something was
// recorded into it; otherwise it is dropped, and the CPU path passes none.
void submit_and_present(Graphics& gfx, gpu::Frame frame, std::optional<gpu::CommandEncoder> encoder,
                        bool gpu_passes, bool drawn_over,
                        const std::optional<scene::PixelRect>& over_crop,
                        perf::FrameRecorder& rec) {
  // Read now because `frame` is moved into the present, and the shrink check after it still needs
  // the size.
  const std::uint32_t W = frame.width, H = frame.height;
  const auto submit_start = rec.ahora();
  if (gpu_passes && encoder) {
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(encoder->finish());
    gfx.hal.queue->submit(std::move(buffers));
  }
  rec.span_since(&perf::FrameSample::submit_us, submit_start);
  rec.fin(perf::Phase::gpu);
  perf::timing_primer_present();
  pacing::notificar_present(*gfx.window->gpu_window());
  // Damage and movement must be in the frame before it is moved into `present`.
  frame.damage = frame_damage(gfx.renderer, drawn_over, over_crop);
  frame.moved = frame_moved(gfx.renderer, drawn_over);
  gfx.surface->present(std::move(frame), gfx.hal);
  rec.fin(perf::Phase::present);
  // A window much smaller than it was gives back what larger frames left.
  if (gfx.shrink.presented(W, H)) {
    gfx.renderer.release_spare();
    give_back_free_memory();
  }
}

// Collects the work in two walks over the list and records it: all the backdrop blurs first, then
// the filters, so a filter works on pixels already blurred. Returns whether any was collected,
// which decides if the encoder is worth submitting.
bool record_gpu_passes(mount::MountedList nodes, const ComputedLayout& l, gpu::Hal& hal,
                       gpu::passes::BlurCompositor& blur, gpu::passes::ColorFilterCompositor& color,
                       gpu::CommandEncoder& enc, const gpu::Frame& f) {
  bool any = false;
  std::vector<BackdropPass> backdrops;
  for (std::size_t i = 0; i < nodes.size();) {
    const auto& n = nodes[i];
    auto r = rect_of(l, n.id);
    if (n.rare().backdrop_blur && r) {
      backdrops.push_back({*r, *n.rare().backdrop_blur});
      // The whole subtree is skipped, so a backdrop blur nested in another is not recorded: a
      // blurred node at 3 with `subtree_end` 7 continues at 7. The `max` guarantees at least one
      // step forward, so the loop ends whatever `subtree_end` holds.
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
      // Drop shadows need no GPU pass; `needs_gpu` leaves them out by the same test, and the two
      // must agree.
      for (const auto& op : n.rare().filters)
        if (!std::holds_alternative<view::DropShadow>(op)) filters.push_back({op, *r});
      i = std::max(i + 1, n.subtree_end);
    } else {
      ++i;
    }
  }
  // Filters are recorded in list order on the same intermediate view, so on one node a blur
  // followed by a colour matrix recolours the blurred pixels.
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

void paint_main_scene(scene::Scene& scene, mount::MountedList nodes, const ComputedLayout& layout,
                      text::TypesetterParley& ts, std::optional<std::size_t> hover,
                      std::optional<std::size_t> drop_target, paint::cache::RepaintCache& cache,
                      std::optional<paint::hints::DetectorBoundaries>& boundaries, float W,
                      float H) {
  // The scene outlives the frame, since `present_retained` draws it again, so the previous content
  // has to go before painting.
  scene.reset();
  paint::cache::paint_cached(scene, nodes, layout, ts, hover, drop_target, cache,
                             scene::Rect{0, 0, W, H});
  if (boundaries)
    perf::reportar_boundaries(boundaries->observar(nodes, layout, hover, drop_target));
}

// The overlay takes part only through its GPU painters; backdrop blurs and filters are recorded
// for the main list alone. A null `overlay_layout` means there is no overlay.
bool record_node_passes(Graphics& gfx, mount::MountedList main, const ComputedLayout& layout,
                        mount::MountedList overlay, const ComputedLayout* overlay_layout,
                        gpu::CommandEncoder& enc, const gpu::Frame& f) {
  bool any =
      record_gpu_passes(main, layout, gfx.hal, gfx.blur_compositor, gfx.color_compositor, enc, f);
  // The call stands to the left of `||` on purpose: with `any` first, a blur already recorded
  // would short-circuit it and the painters would not run.
  any = paint::layers::paint_gpu(main, layout, *gfx.hal.device, *gfx.hal.queue, enc,
                                 *f.intermediate_view, f.width, f.height) ||
        any;
  if (overlay_layout)
    any = paint::layers::paint_gpu(overlay, *overlay_layout, *gfx.hal.device, *gfx.hal.queue, enc,
                                   *f.intermediate_view, f.width, f.height) ||
          any;
  return any;
}

// Tells the CPU path that it cannot draw this list by itself. Unlike the recording walks it does
// not ask whether the node has a rectangle, so a node without one counts too.
bool needs_gpu(mount::MountedList nodes) {
  for (const auto& n : nodes) {
    const auto& r = n.rare();
    if (r.backdrop_blur || r.gpu_painter) return true;
    for (const auto& op : r.filters)
      if (!std::holds_alternative<view::DropShadow>(op)) return true;
  }
  return false;
}

namespace {

// The top-most entry under (x, y) that `wanted` accepts; an over-layer match
// beats every other.
std::optional<std::size_t> frame_top_most(mount::MountedList nodes, const ComputedLayout& layout,
                                          const hit::HitIndex& ix, float x, float y,
                                          mount::FnRef<bool(std::size_t)> wanted) {
  // Each match replaces the earlier one in its slot, so the last reported stays. With plain
  // matches 4 and then 9 and an over-layer match 2, the result is 2.
  std::optional<std::size_t> over_hit, plain_hit;
  const auto hit = [&](std::size_t i, bool over) { (over ? over_hit : plain_hit) = i; };
  hit::detail::walk(nodes, layout, &ix, x, y, wanted, hit);
  return over_hit ? over_hit : plain_hit;
}

// After the present: the statistics, the next frame while something moves,
// and what input and accessibility use until the next change.
void finish_frame(FrameRoles st, FrameApp& app, perf::FrameRecorder& rec, std::size_t nodes,
                  hit::HitIndex hit_index, std::optional<std::size_t> drop_target, LastFrame last) {
  if (auto* m = rec.sample()) {
    m->nodos = nodes;
    m->boundary_hits = st.frame.repaint_cache.hits();
    m->boundary_miss = st.frame.repaint_cache.misses();
  }
  rec.finish();

  // Next frame only while something moves.
  if (pacing::modo_vsync_activo() && !app.has_model()) platform::fatal::error("model");
  if (last.rippling || last.animating) st.gfx.window->request_redraw();

  // The next `draw_frame` reads this to decide whether the scene may be presented again as it is.
  st.frame.last = last;
  app.finish(std::move(hit_index), drop_target);
}

}  // namespace

// Every early return skips `finish_frame`, so `st.frame.last` goes on describing the last frame
// that was completed, not the one abandoned.
void draw_frame(FrameRoles st, FrameApp& app) {
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  const auto [cfg_w, cfg_h] = st.gfx.surface->configured_size();

  // The retained frame: nothing can have changed since the last full frame.
  const bool retainable = app.has_render_cache() && !app.long_press_armed() && !st.pointer.drag &&
                          st.frame.last && st.frame.last->width == cfg_w &&
                          st.frame.last->height == cfg_h && !st.frame.last->animating &&
                          !st.frame.last->rippling && !st.frame.last->overlay &&
                          !st.frame.last->gpu_passes;
  // Each condition rules out a way the stored scene could be wrong or incomplete. A last frame of
  // 800x600 on a surface now 801x600 is drawn in full, and so is one whose passes drew pixels that
  // the scene does not contain.
  if (retainable) {
    st.frame.scene_fingerprint.reset();
    if (present_retained(st.gfx, st.frame.scene, st.frame.device_lost, app.has_model())) return;
  }

  // Acquire the next image; a failed acquire skips the frame.
  if (!app.has_model()) platform::fatal::error("model");
  perf::FrameRecorder rec = perf::FrameRecorder::begin_frame();
  auto acquired = st.gfx.surface->acquire();
  if (!acquired) {
    on_failed_acquire(acquired.error(), st.frame.acquire_failures, st.frame.device_lost,
                      *st.gfx.window);
    return;
  }
  // Only consecutive failures count: three failures, a success here and one more failure give 1,
  // not 4.
  st.frame.acquire_failures = 0;
  rec.acquire_done(app.view_size());
  gpu::Frame frame = std::move(*acquired);
  const std::uint32_t W = frame.width, H = frame.height;
  const float Wf = static_cast<float>(W), Hf = static_cast<float>(H);

  // View, mount, layout.
  const FrameApp::Main main = app.mount(Wf, Hf, rec);
  // Motion, exit ghosts and ripples all take this same value, so that they agree within the frame.
  const auto t_view = main.t_view;
  const mount::MountedList mounted = main.nodes;
  ComputedLayout& layout = *main.layout;

  // Motion and hit state.
  FrameLists lists{mounted, layout, {}, nullptr, std::nullopt, std::nullopt, std::nullopt, W, H};
  // Kept in a variable of its own because the call must run on every frame; written inside the
  // `||` below, it would be skipped whenever `size_anim` is true.
  const bool moving = app.reconcile_motion(t_view);
  const bool animating = main.size_anim || moving;
  const float px = static_cast<float>(st.pointer.position[0]),
              py = static_cast<float>(st.pointer.position[1]);
  // The rectangles by position, for this frame's hit tests and the render cache's.
  hit::HitIndex hit_index = hit::HitIndex::from(mounted, layout);
  const std::optional<std::size_t> hover =
      frame_top_most(mounted, layout, hit_index, px, py,
                     [&](std::size_t i) { return mounted[i].hover_fill.has_value(); });
  const std::optional<std::size_t> drop_target =
      st.pointer.drag && st.pointer.drag->payload
          ? frame_top_most(
                mounted, layout, hit_index, px, py,
                [&](std::size_t i) { return (mounted.handlers(i) & mount::kOnDrop) != 0; })
          : std::nullopt;
  // Worked out again from this frame's layout, so the hover follows content that moves under a
  // still pointer.
  st.pointer.hovered = hover;

  const std::optional<FrameApp::Overlay> overlay = app.mount_overlay(Wf, Hf);

  // Main paint.
  paint_main_scene(st.frame.scene, mounted, layout, st.text.typesetter, hover, drop_target,
                   st.frame.repaint_cache, st.motion.boundaries, Wf, Hf);

  // Exit ghosts, selection, ripples, drag ghost, then the overlay view.
  if (overlay) {
    lists.overlay = overlay->nodes;
    lists.overlay_layout = overlay->layout;
    lists.overlay_hover = overlay->hover;
  }
  // The steps below read the hover and the drop target from `lists`, so both must be set before
  // the first of them runs.
  lists.hover = hover;
  lists.drop_target = drop_target;
  steps::exit_ghosts(
      st, lists, [&](std::size_t i) -> mount::MountedEntry& { return app.entry(i); }, t_view, W, H);
  paint_selection(st, lists);
  const bool rippling = steps::ripples_and_drag_ghost(st, lists, t_view);
  if (overlay) {
    // Painted last into the same scene, so the overlay covers ghosts, selection and ripples. The
    // range is its whole list, and it gets no drop target.
    paint::range::paint_range(st.frame.scene, overlay->nodes, *overlay->layout, st.text.typesetter,
                              0, overlay->nodes.size(), {overlay->hover, std::nullopt});
  }

  rec.fin(perf::Phase::paint);

  // The scene's fingerprint, kept for the next frame to compare.
  const std::optional<std::uint64_t> fingerprint = scene::huella_escena(st.frame.scene);
  if (skip_habilitado() && fingerprint && st.frame.scene_fingerprint &&
      *st.frame.scene_fingerprint == std::tuple{*fingerprint, W, H} && !app.has_model())
    platform::fatal::error("model");
  // Cleared first, so a scene without a fingerprint leaves none, rather than that of an older
  // scene.
  st.frame.scene_fingerprint.reset();
  if (fingerprint) st.frame.scene_fingerprint = std::tuple{*fingerprint, W, H};

  // Raster the scene into the frame (mirvane/gpu/upload).
  if (auto r = st.gfx.renderer.render(st.gfx.hal, st.frame.scene, frame, kBlack); !r) {
    aviso_error("render error: " + r.error().texto());
    // The raster failed, so the fingerprint must not stand for pixels that were not drawn. The
    // frame still goes on to be presented.
    st.frame.scene_fingerprint.reset();
  }
  rec.fin(perf::Phase::raster);
  if (frame.host) {
    // Drawn by the CPU alone. A frame that needs the GPU's passes brings up
    // the GPU stack, as a lost device does, and is drawn again on it.
    if (needs_gpu(mounted) || (overlay && needs_gpu(overlay->nodes))) {
      st.frame.device_lost = true;
      // The image is dropped without a present.
      return;
    }
    std::optional<scene::PixelRect> over_crop;
    const over::Outcome o = steps::over_layer_host(st, lists, frame, rec.active());
    if (o.composited) over_crop = pixels_of(o.where, W, H);
    // The over layer has changed pixels the raster wrote, so the renderer must know before it
    // draws the next frame.
    if (over_crop) st.gfx.renderer.target_modified(*over_crop);
    if (auto* m = rec.sample()) m->over_raster_us = o.raster_us;
    submit_and_present(st.gfx, std::move(frame), std::nullopt, false, false, over_crop, rec);
    // The over layer drawn onto the pixels is not in the scene: a frame
    // presented again from the scene alone would lose it.
    const bool has_overlay = overlay.has_value();
    // `o.composited` takes the place of `gpu_passes` although no GPU pass ran: it is the flag that
    // keeps the next frame from being a retained one.
    finish_frame(st, app, rec, mounted.size(), std::move(hit_index), drop_target,
                 LastFrame{W, H, animating, rippling, has_overlay, o.composited});
    return;
  }
  gpu::CommandEncoder encoder = st.gfx.hal.device->create_encoder("mirvane-ui-gpu-paint");

  // Backdrop blurs and filters, then the node GPU painters, main list then overlay.
  bool gpu_passes =
      record_node_passes(st.gfx, mounted, layout, overlay ? overlay->nodes : mount::MountedList(),
                         overlay ? overlay->layout : nullptr, encoder, frame);
  // The over layer.
  // Passes draw into the target after its upload: the next frame's raster
  // cannot keep what they covered (all of it, but for the over layer's crop).
  if (gpu_passes) st.gfx.renderer.target_modified();
  // Taken before the over layer is added to `gpu_passes`, because node passes may touch the whole
  // target while the over layer is bounded by its crop. With the over layer alone, `drawn_over`
  // stays false, `over_crop` is set, and `gpu_passes` becomes true so that the encoder is
  // submitted.
  const bool drawn_over = gpu_passes;
  std::optional<scene::PixelRect> over_crop;
  {
    const over::Outcome o = steps::over_layer(st, lists, encoder, frame, rec.active());
    if (o.composited) over_crop = pixels_of(o.where, W, H);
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
  submit_and_present(st.gfx, std::move(frame), std::move(encoder), gpu_passes, drawn_over,
                     over_crop, rec);
  const bool has_overlay = overlay.has_value();
  finish_frame(st, app, rec, mounted.size(), std::move(hit_index), drop_target,
               LastFrame{W, H, animating, rippling, has_overlay, gpu_passes});
}
}  // namespace detail
}  // namespace mirvane::runtime
