// The GPU stack rebuilt in place after a device loss: a new GPU owner,
// surfaces, 2D renderer and compositors for the main window and every
// secondary window, with the windows, the model and all CPU-side state kept.
// A failed attempt leaves the loss flagged and a redraw pending, so the next
// frame of the main window tries again.
#pragma once

#include <functional>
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

// Makes the 2D renderer of a rebuilt device.
using RendererFactory =
    std::function<platform::Result<gpu::upload::Renderer, gpu::upload::RasterError>(
        const gpu::Hal&)>;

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

// The main window's stack anew: a new instance and device for the window
// (through `instances` unless empty), the 2D renderer (through
// `make_renderer` unless empty), compositors and surface, the over layer's
// texture of the old device released. False after the notice when the device
// or the renderer could not be made: the loss stays flagged, a redraw asked.
bool main_window(Graphics& gfx, over::OverState& over, bool& device_lost,
                 const gpu::InstanceFactory& instances, const RendererFactory& make_renderer);

// A secondary window's surface on the new device, its old OS surface gone
// first (a window takes one swap chain); false after the notice when none
// could be made (drawing the window tries again).
bool secondary_surface(const gpu::Hal& hal, windowing::UiWindow& window,
                       std::unique_ptr<UiSurface>& surface);

}  // namespace rebuild

// `Rt` is the runtime: its optional `state`, its `secondary` windows and its
// `seams` (the instance factory and the renderer seam).
template <class Rt>
void rebuild_gpu_after_device_loss(Rt& rt) {
  // Only a window with a state has a device to rebuild.
  if (!rt.state) return;
  auto& st = *rt.state;
  if (!rebuild::main_window(st.gfx, st.frame.over, st.frame.device_lost, rt.seams.instance_factory,
                            rt.seams.make_renderer))
    return;
  // The next frame takes the full path.
  st.invalidar_render();
  st.frame.last.reset();
  st.gfx.window->request_redraw();
  // Each secondary window's surface anew, drawn again from a new list.
  for (auto& sec : rt.secondary) {
    if (!rebuild::secondary_surface(st.gfx.hal, *sec->window, sec->surface)) continue;
    sec->render_cache.reset();
    sec->window->request_redraw();
  }
  // One notice for the rebuilt device and its secondary windows.
  rebuild::done_notice(rt.secondary.size());
}

}  // namespace mirvane::runtime
