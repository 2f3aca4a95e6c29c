#include "mirvane/runtime/window_start.hpp"

#include <memory>

#include "mirvane/gpu/host_surface.hpp"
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

namespace {

// The window's surface when frames are drawn by the CPU alone.
class HostUiSurface final : public UiSurface {
 public:
  explicit HostUiSurface(gpu::HostSurface s) : s_(std::move(s)) {}
  void resize(std::uint32_t w, std::uint32_t h) override { s_.resize(w, h); }
  platform::Result<gpu::Frame, gpu::SurfaceError> acquire() override { return s_.acquire(); }
  void present(gpu::Frame f, const gpu::Hal&) override { s_.present(std::move(f)); }
  std::pair<std::uint32_t, std::uint32_t> configured_size() const override { return s_.size(); }

 private:
  gpu::HostSurface s_;
};

}  // namespace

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
  // Where no GPU can be had, the CPU draws and presents alone: no device,
  // no compositors (a frame that needs them brings them up, as after a
  // device loss).
  if (gpu::cpu_only()) {
    if (auto host = gpu::HostSurface::open(window->gpu_window())) {
      // The same milestones, the GPU's steps taking no time.
      diag::timing_hito("resumed:antes-de-Hal");
      diag::timing_hito("resumed:Hal-listo");
      auto renderer = gpu::upload::Renderer::new_host();
      diag::timing_hito("resumed:renderer-listo");
      text::TypesetterParley ts;
      window->request_redraw();
      return MainWindowStart{
          Graphics{std::move(window), gpu::Hal{}, std::make_unique<HostUiSurface>(std::move(*host)),
                   std::move(renderer), gpu::passes::OverlayCompositor{},
                   gpu::passes::BlurCompositor{}, gpu::passes::ColorFilterCompositor{},
                   ShrinkWatch{}},
          std::move(ts)};
    }
  }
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
