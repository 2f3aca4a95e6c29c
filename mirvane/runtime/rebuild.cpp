#include "mirvane/runtime/rebuild.hpp"

namespace mirvane::runtime::rebuild {

void device_notice(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: rebuild de device tras DeviceLost falló: {}; reintento al próximo frame",
      e.texto());
}

void renderer_notice(const gpu::upload::RasterError& e) {
  platform::aviso::write(
      "mirvane-ui: renderer {} no reinicializó tras DeviceLost: {}; reintento al próximo frame",
      kRendererName, e.texto());
}

void secondary_notice(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: no se pudo rehacer la surface de una ventana secundaria tras DeviceLost: {}",
      e.texto());
}

bool main_window(Graphics& gfx, over::OverState& over, bool& device_lost,
                 const gpu::InstanceFactory& instances, const RendererFactory& make_renderer) {
  device_lost = false;
  // The old OS surface goes first: the window keeps one at a time.
  gfx.surface->release_vk_surface();
  // A new instance and device for the window.
  const gpu::InstanceFactory factory = instances ? instances : gpu::platform_factory();
  auto rebuilt = gpu::Hal::recreate_for_window(gfx.window->gpu_window(), factory);
  if (!rebuilt) {
    device_notice(rebuilt.error());
    device_lost = true;
    gfx.window->request_redraw();
    return false;
  }
  // The renderer for the new device; on failure the new surface goes before
  // the new owner (pair order).
  auto renderer =
      make_renderer ? make_renderer(rebuilt->first) : gpu::upload::Renderer::new_(rebuilt->first);
  if (!renderer) {
    renderer_notice(renderer.error());
    device_lost = true;
    gfx.window->request_redraw();
    return false;
  }
  gpu::Hal& hal = rebuilt->first;
  // New compositors; each old one goes as it is replaced.
  gfx.overlay_compositor = gpu::passes::OverlayCompositor::new_(*hal.device);
  gfx.blur_compositor = gpu::passes::BlurCompositor::new_(*hal.device);
  gfx.color_compositor = gpu::passes::ColorFilterCompositor::new_(*hal.device);
  // Then surface, renderer and owner; the over layer's texture of the old device
  // goes before the old owner.
  release_over_scratch(over);
  gfx.surface = std::make_unique<WinitUiSurface>(std::move(rebuilt->second));
  gfx.renderer = std::move(*renderer);
  gfx.hal = std::move(hal);
  return true;
}

bool secondary_surface(const gpu::Hal& hal, windowing::UiWindow& window,
                       std::unique_ptr<UiSurface>& surface) {
  if (surface) surface->release_vk_surface();
  surface.reset();
  auto s = gpu::WinitSurface::create(hal, window.gpu_window());
  if (!s) {
    secondary_notice(s.error());
    return false;
  }
  surface = std::make_unique<WinitUiSurface>(std::move(*s));
  return true;
}

void done_notice(std::size_t secondaries) {
  platform::aviso::write(
      "mirvane-ui: stack GPU reconstruido tras DeviceLost "
      "(device+surface+renderer+compositores+{} secundaria/s).",
      secondaries);
}

}  // namespace mirvane::runtime::rebuild
