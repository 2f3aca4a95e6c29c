/*
 * Opens the extra windows and draws their frames with the graphics device and renderer of the
 * `Graphics` passed in. `open` gives a shown window with its own surface; at a redraw
 * `acquire_frame` yields a frame or nothing, and `paint_and_present` takes such a frame by value
 * and hands it to the surface. Failures end in a notice or an empty result, and a retry is simply
 * another redraw request.
 */
#include "mirvane/runtime/secondary.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/aviso/aviso.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::secondary {

std::string safe_title(const std::string& title) {
  // With no NUL, `find` gives npos and `substr` keeps the whole title; a title of "ab", NUL, "cd"
  // becomes "ab".
  return platform::utf8::repair(std::string_view(title).substr(0, title.find('\0')));
}

double safe_side(std::uint32_t v) {
  // A side of 0 becomes 1, and one above `kMaxSide` becomes `kMaxSide`.
  return static_cast<double>(std::clamp<std::uint32_t>(v, 1, kMaxSide));
}

std::optional<Opened> open(windowing::ActiveLoop& loop, const gpu::Hal& hal,
                           const std::string& title, std::uint32_t width, std::uint32_t height) {
  auto w = loop.create_window(safe_title(title), safe_side(width), safe_side(height));
  if (!w) {
    window_notice(w.error());
    return std::nullopt;
  }
  std::shared_ptr<windowing::UiWindow> window = std::move(*w);
  window->show();
  auto s = gpu::WinitSurface::create(hal, window->gpu_window());
  if (!s) {
    surface_notice(s.error().texto());
    return std::nullopt;
  }
  // Drawn at its next redraw; the adapter learns where it is.
  window->request_redraw();
  // Read before `window` is moved into the result, which leaves it null.
  const auto position = window->position();
  return Opened{std::move(window), std::make_unique<WinitUiSurface>(std::move(*s)), position};
}

void window_notice(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la ventana: {}", error);
}

void surface_notice(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la surface: {}", error);
}

void render_notice(const std::string& error) {
  platform::aviso::write("render secundario error: {}", error);
}

std::optional<gpu::Frame> acquire_frame(Graphics& gfx, std::unique_ptr<UiSurface>& surface,
                                        windowing::UiWindow& window, bool& device_lost) {
  // A surface lost with the old device is remade here; never presented from.
  if (!surface) {
    auto s = gpu::WinitSurface::create(gfx.hal, window.gpu_window());
    if (!s) {
      // `surface` stays null, so the next redraw tries to create it again.
      window.request_redraw();
      return std::nullopt;
    }
    surface = std::make_unique<WinitUiSurface>(std::move(*s));
  }
  // Acquire; a failure is silent: the window retries at its next redraw.
  auto acquired = surface->acquire();
  if (!acquired) {
    using T = gpu::SurfaceError::Kind;
    const T kind = acquired.error().kind();
    // No redraw is requested while covered, since a pending one keeps the loop from sleeping; the
    // loop asks for it when the window is exposed, shown or restored.
    if (kind == T::Occluded) return std::nullopt;
    window.request_redraw();
    if (kind == T::DeviceLost) {
      // Raised here but never cleared. The device is rebuilt from the main window's redraw, hence
      // the request to that window too.
      device_lost = true;
      gfx.window->request_redraw();
    }
    return std::nullopt;
  }
  return std::move(*acquired);
}

void paint_and_present(Graphics& gfx, scene::Scene& scene, text::TypesetterParley& ts,
                       mount::MountedList nodes, const ComputedLayout& layout,
                       std::optional<std::size_t> hover, std::optional<std::size_t> drop,
                       gpu::Frame frame, UiSurface& surface, windowing::UiWindow& window) {
  constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
  const std::uint32_t W = frame.width, H = frame.height;
  // Paint and raster.
  scene.reset();
  paint::range::paint_range(scene, nodes, layout, ts, 0, nodes.size(), {hover, drop});
  // A failed render is only reported: the frame still goes on to be presented.
  if (auto r = gfx.renderer.render(gfx.hal, scene, frame, kBlack); !r)
    secondary::render_notice(r.error().texto());
  // GPU painters, submitted only when one ran.
  gpu::CommandEncoder encoder = gfx.hal.device->create_encoder("mirvane-ui-sec-gpu");
  if (paint::layers::paint_gpu(nodes, layout, *gfx.hal.device, *gfx.hal.queue, encoder,
                               *frame.intermediate_view, W, H)) {
    gfx.renderer.target_modified();
    std::vector<gpu::CommandBuffer> buffers;
    buffers.push_back(encoder.finish());
    gfx.hal.queue->submit(std::move(buffers));
  }
  // Present.
  diag::notificar_present(*window.gpu_window());
  surface.present(std::move(frame), gfx.hal);
}
}  // namespace mirvane::runtime::secondary
