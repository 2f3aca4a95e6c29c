#include "mirvane/runtime/window_start.hpp"

#include <memory>

#include "mirvane/gpu/passes/compositors.hpp"
#include "mirvane/runtime/diagnostics.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime {

namespace steps {

pa::Handlers handlers(const PostAccessibility& post) {
  return {[post] { post(TreeRequested{}); },
          [post](const pa::ActionRequest& p) {
            post(ActionRequested{p.target, p.action, p.data, p.edit, p.value});
          },
          [post] { post(AccessibilityOff{}); }};
}

void attach(AdapterSlot& slot, const PostAccessibility& post, const std::string& title,
            windowing::UiWindow& window) {
  if (slot.factory) {
    slot.current.reset();
    slot.current = slot.factory(title);
    if (!slot.current) slot.current = std::make_shared<pa::NullAdapter>();
  }
  slot.current->connect(handlers(post));
  if (const auto p = window.position()) slot.current->window_origin(p->first, p->second);
}

}  // namespace steps

MainWindowStart start_main_window(windowing::ActiveLoop& loop, const std::string& title,
                                  std::pair<double, double> size, steps::AdapterSlot& adapter,
                                  const PostAccessibility& post, bool detached, bool lifted) {
  auto w = loop.create_window(title, size.first, size.second);
  if (!w) platform::fatal::error("create window: " + w.error());
  std::shared_ptr<windowing::UiWindow> window = std::move(*w);
  // Only a real event loop, with the runtime's own handle, gets this far.
  if (detached)
    platform::fatal::error("internal error: entered unreachable code: resumed sin event loop real");
  if (lifted)
    platform::fatal::error(
        "internal error: entered unreachable code: el runtime nunca corre con un handle "
        "lifteado");
  // The accessibility adapter attaches before the window is first shown.
  steps::attach(adapter, post, title, *window);
  window->show();
  // The GPU device for the window.
  diag::timing_hito("resumed:antes-de-Hal");
  auto hal = gpu::Hal::new_con_display(window->gpu_window());
  if (!hal) platform::fatal::error("hal: " + hal.error().texto());
  diag::timing_hito("resumed:Hal-listo");
  // The window's surface and the 2D renderer.
  auto surface = gpu::WinitSurface::create(*hal, window->gpu_window());
  if (!surface) platform::fatal::error("surface: " + surface.error().texto());
  auto renderer = gpu::upload::Renderer::new_(*hal);
  if (!renderer) platform::fatal::error("renderer: " + renderer.error().texto());
  diag::timing_hito("resumed:renderer-listo");
  // The compositors of the over layer, blurs and colour filters; the typesetter.
  auto overlay = gpu::passes::OverlayCompositor::new_(*hal->device);
  auto blur = gpu::passes::BlurCompositor::new_(*hal->device);
  auto color = gpu::passes::ColorFilterCompositor::new_(*hal->device);
  text::TypesetterParley ts;
  // The initial fullscreen hook has nothing to do here.
  // The first frame.
  window->request_redraw();
  return MainWindowStart{
      Graphics{std::move(window), std::move(*hal),
               std::make_unique<WinitUiSurface>(std::move(*surface)), std::move(*renderer),
               std::move(overlay), std::move(blur), std::move(color), ShrinkWatch{}},
      std::move(ts)};
}

}  // namespace mirvane::runtime
