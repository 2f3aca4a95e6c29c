#include "mirvane/runtime/frame.hpp"

#include <fmt/core.h>

#include <cstdlib>

#include "mirvane/runtime/diag/perf.hpp"
#include "platform/aviso/aviso.hpp"
#include "platform/environment/environment.hpp"

namespace mirvane::runtime {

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
  if (n < 4) aviso_error(acquire_notice(e, n));
  if (n < kAcquireLimit) {
    window.request_redraw();
    return;
  }
  aviso_error(rebuild_notice(e));
  failures = 0;
  device_lost = true;
}

bool present_retained(Graphics& gfx, const scene::Scene& scene, bool& device_lost, bool has_model) {
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  perf::count_retained();
  auto f = gfx.surface->acquire();
  if (f) {
    if (gfx.renderer.render(gfx.hal, scene, *f, kBlack)) {
      diag::timing_primer_present();
      diag::notificar_present(*gfx.window->gpu_window());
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
  const std::uint32_t W = frame.width, H = frame.height;
  const auto submit_start = rec.ahora();
  if (gpu_passes && encoder) {
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(encoder->finish());
    gfx.hal.queue->submit(std::move(buffers));
  }
  rec.span_since(&perf::FrameSample::submit_us, submit_start);
  rec.fin(perf::Phase::gpu);
  diag::timing_primer_present();
  diag::notificar_present(*gfx.window->gpu_window());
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

}  // namespace detail
}  // namespace mirvane::runtime
