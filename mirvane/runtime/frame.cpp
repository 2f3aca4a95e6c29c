/*
 * The parts of a frame that don't depend on the application's type: painting the main scene,
 * recording the GPU passes, submitting and presenting, showing a retained scene again, and
 * handling a failed acquire. The recording functions add commands to the caller's encoder and
 * return whether there was anything to record; submit_and_present takes such a flag to decide on
 * the submit. A lost device is not repaired here but passed up through the `device_lost`
 * reference.
 */
#include "mirvane/runtime/frame.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/runtime/diag/perf.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime {

// The variable is read at the first call and the answer holds for the rest of the process.
bool skip_habilitado() {
  static const bool on =
      platform::environment::present(platform::environment::variable("MIRVANE_SKIP"));
  return on;
}

void aviso_error(std::string_view text) { platform::aviso::write("{}", text); }

std::string acquire_notice(const gpu::SurfaceError& e, std::uint32_t n) {
  return fmt::format("mirvane-ui: acquire falló ({}), salteo el frame ({}/{})", e.debug(), n,
                     kAcquireLimit);
}

std::string rebuild_notice(const gpu::SurfaceError& e) {
  return fmt::format("mirvane-ui: {} acquire fallidos seguidos (último: {}) → rehago el stack GPU",
                     kAcquireLimit, e.debug());
}

namespace detail {

// Sorts the error into three cases. An occluded window is merely counted, a lost device sets the
// flag at once, and anything else counts towards kAcquireLimit, at which point it is treated like
// a lost device.
void on_failed_acquire(const gpu::SurfaceError& e, std::uint32_t& failures, bool& device_lost,
                       windowing::UiWindow& window) {
  using T = gpu::SurfaceError::Kind;
  // Returns without touching `failures` or asking for a redraw, so a hidden window neither builds
  // up to a rebuild nor keeps the loop spinning.
  if (e.kind() == T::Occluded) {
    perf::count_occluded();
    return;
  }
  if (e.kind() == T::DeviceLost) {
    device_lost = true;
    return;
  }
  const std::uint32_t n = ++failures;
  // Failures 1 to 3 are written and later ones stay quiet until the limit, so a long run doesn't
  // flood the output.
  if (n < 4) aviso_error(acquire_notice(e, n));
  if (n < kAcquireLimit) {
    // No frame was shown, so another one has to be asked for to get a new try.
    window.request_redraw();
    return;
  }
  aviso_error(rebuild_notice(e));
  // Start from zero after the rebuild, or the very next failure would be past the limit again.
  failures = 0;
  device_lost = true;
}

// True means the matter is settled: the scene was presented, or the device is lost and the flag
// says so. False means nothing was presented, either because the renderer declined or because the
// acquire failed in another way; `failures` is not counted here.
bool present_retained(Graphics& gfx, const scene::Scene& scene, bool& device_lost, bool has_model) {
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  perf::count_retained();
  auto f = gfx.surface->acquire();
  if (f) {
    if (gfx.renderer.render(gfx.hal, scene, *f, kBlack)) {
      diag::timing_primer_present();
      diag::notificar_present(*gfx.window->gpu_window());
      // The frame is moved away here, so anything that needs it must come earlier.
      gfx.surface->present(std::move(*f), gfx.hal);
      if (diag::perf_on()) perf::sellar_fin();
      if (diag::modo_vsync_activo() && !has_model) platform::fatal::error("model");
      return true;
    }
  } else if (f.error().kind() == gpu::SurfaceError::Kind::DeviceLost) {
    device_lost = true;
    return true;
  }
  return false;
}

void submit_and_present(Graphics& gfx, gpu::Frame frame, std::optional<gpu::CommandEncoder> encoder,
                        bool gpu_passes, bool drawn_over,
                        const std::optional<scene::PixelRect>& over_crop,
                        perf::FrameRecorder& rec) {
  // Copied now because `frame` is moved into present below, while the shrink check after it still
  // needs the size.
  const std::uint32_t W = frame.width, H = frame.height;
  const auto submit_start = rec.ahora();
  // With nothing recorded the encoder is dropped unfinished. The timing below is recorded either
  // way, so the sample has its submit span in both cases.
  if (gpu_passes && encoder) {
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(encoder->finish());
    gfx.hal.queue->submit(std::move(buffers));
  }
  rec.span_since(&perf::FrameSample::submit_us, submit_start);
  rec.fin(perf::Phase::gpu);
  diag::timing_primer_present();
  diag::notificar_present(*gfx.window->gpu_window());
  // Damage and movement travel inside the frame, so they must be set before it is handed to
  // present.
  frame.damage = frame_damage(gfx.renderer, drawn_over, over_crop);
  frame.moved = frame_moved(gfx.renderer, drawn_over);
  gfx.surface->present(std::move(frame), gfx.hal);
  rec.fin(perf::Phase::present);
  // A window much smaller than it was gives back what larger frames left.
  if (gfx.shrink.presented(W, H)) {
    // The renderer lets go of its spare first, so that what it frees can be part of what is given
    // back.
    gfx.renderer.release_spare();
    give_back_free_memory();
  }
}

// Walks the list twice, for backdrop blurs and then for filters, and records all the blurs first,
// so a filter over the same area works on pixels already blurred. In both walks a matching node
// ends the descent: its subtree is jumped over and nested effects are not collected.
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
      // For a node at 2 with subtree_end 5 the walk goes on at 5. The max makes sure it moves
      // forward even if subtree_end is not past i.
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
      // A node's filters keep their declared order and share its rectangle. Drop shadows are left
      // out of these passes.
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

void paint_main_scene(scene::Scene& scene, mount::MountedList nodes, const ComputedLayout& layout,
                      text::TypesetterParley& ts, std::optional<std::size_t> hover,
                      std::optional<std::size_t> drop_target, paint::cache::RepaintCache& cache,
                      std::optional<paint::hints::DetectorBoundaries>& boundaries, float W,
                      float H) {
  // Empty the scene first, so that this frame's painting is not added to the last one's.
  scene.reset();
  paint::cache::paint_cached(scene, nodes, layout, ts, hover, drop_target, cache,
                             scene::Rect{0, 0, W, H});
  // The detector gets the same nodes, layout, hover and drop target that were just painted;
  // without a detector nothing is reported.
  if (boundaries)
    perf::reportar_boundaries(boundaries->observar(nodes, layout, hover, drop_target));
}

// The order of recording is the order on screen: blurs and filters of the main list, then its GPU
// layers, then those of the overlay on top.
bool record_node_passes(Graphics& gfx, mount::MountedList main, const ComputedLayout& layout,
                        mount::MountedList overlay, const ComputedLayout* overlay_layout,
                        gpu::CommandEncoder& enc, const gpu::Frame& f) {
  bool any =
      record_gpu_passes(main, layout, gfx.hal, gfx.blur_compositor, gfx.color_compositor, enc, f);
  // paint_gpu stands to the left of `|| any` on purpose: the other way round, an earlier true
  // would short-circuit the call and the layers would not be recorded.
  any = paint::layers::paint_gpu(main, layout, *gfx.hal.device, *gfx.hal.queue, enc,
                                 *f.intermediate_view, f.width, f.height) ||
        any;
  // A null overlay_layout means there is no overlay, and `overlay` is then not looked at.
  if (overlay_layout)
    any = paint::layers::paint_gpu(overlay, *overlay_layout, *gfx.hal.device, *gfx.hal.queue, enc,
                                   *f.intermediate_view, f.width, f.height) ||
          any;
  return any;
}
}  // namespace detail
}  // namespace mirvane::runtime
