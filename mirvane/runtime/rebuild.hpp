// The GPU stack rebuilt in place after a device loss: a new GPU owner,
// surfaces, 2D renderer and compositors for the main window and every
// secondary window, with the windows, the model and all CPU-side state kept.
// A failed attempt leaves the loss flagged and a redraw pending, so the next
// frame of the main window tries again.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/upload/renderer.hpp"
#include "mirvane/runtime/overlay/over.hpp"
#include "mirvane/runtime/state.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::runtime {

// The 2D renderer as the notices name it.
inline constexpr const char* kRendererName = "cairo";

namespace rebuild {

void device_notice(const gpu::HalError& e);
void renderer_notice(const gpu::upload::RasterError& e);
void secondary_notice(const gpu::HalError& e);
void done_notice(std::size_t secondaries);

// The over layer's scratch texture was made on the lost device: it goes with
// the old stack, and its fingerprint with it, so the next over-layer frame
// makes a new one. The diagnostics fields stay.
inline void release_over_scratch(over::OverState& o) {
  o.over_scratch.reset();
  o.over_fingerprint.reset();
}

}  // namespace rebuild

// `Rt` is the runtime: its optional `state`, its `secondary` windows and its
// `seams` (the instance factory and the renderer seam).
template <class Rt>
void rebuild_gpu_after_device_loss(Rt& rt) {
  // Only a window with a state has a device to rebuild.
  if (!rt.state) return;
  auto& st = *rt.state;
  st.frame.device_lost = false;
  // The old OS surface goes first: the window keeps one at a time.
  st.gfx.surface->release_vk_surface();
  // A new instance and device for the window.
  const gpu::InstanceFactory factory =
      rt.seams.instance_factory ? rt.seams.instance_factory : gpu::platform_factory();
  auto rebuilt = gpu::Hal::recreate_for_window(st.gfx.window->gpu_window(), factory);
  if (!rebuilt) {
    rebuild::device_notice(rebuilt.error());
    st.frame.device_lost = true;
    st.gfx.window->request_redraw();
    return;
  }
  // The renderer for the new device; on failure the new surface goes before
  // the new owner (pair order).
  auto renderer = rt.seams.make_renderer ? rt.seams.make_renderer(rebuilt->first)
                                         : gpu::upload::Renderer::new_(rebuilt->first);
  if (!renderer) {
    rebuild::renderer_notice(renderer.error());
    st.frame.device_lost = true;
    st.gfx.window->request_redraw();
    return;
  }
  gpu::Hal& hal = rebuilt->first;
  // New compositors; each old one goes as it is replaced.
  st.gfx.overlay_compositor = gpu::passes::OverlayCompositor::new_(*hal.device);
  st.gfx.blur_compositor = gpu::passes::BlurCompositor::new_(*hal.device);
  st.gfx.color_compositor = gpu::passes::ColorFilterCompositor::new_(*hal.device);
  // Then surface, renderer and owner; the over layer's texture of the old device
  // goes before the old owner.
  rebuild::release_over_scratch(st.frame.over);
  st.gfx.surface = std::make_unique<WinitUiSurface>(std::move(rebuilt->second));
  st.gfx.renderer = std::move(*renderer);
  st.gfx.hal = std::move(hal);
  // The next frame takes the full path.
  st.invalidar_render();
  st.frame.last.reset();
  st.gfx.window->request_redraw();
  // Each secondary window's surface anew; its old OS surface goes first: a
  // window takes one swap chain.
  for (auto& sec : rt.secondary) {
    if (sec->surface) sec->surface->release_vk_surface();
    sec->surface.reset();
    auto s = gpu::WinitSurface::create(st.gfx.hal, sec->window->gpu_window());
    if (!s) {
      // Drawing the window tries again.
      rebuild::secondary_notice(s.error());
      continue;
    }
    sec->surface = std::make_unique<WinitUiSurface>(std::move(*s));
    sec->render_cache.reset();
    sec->window->request_redraw();
  }
  // One notice for the rebuilt device and its secondary windows.
  rebuild::done_notice(rt.secondary.size());
}

}  // namespace mirvane::runtime
