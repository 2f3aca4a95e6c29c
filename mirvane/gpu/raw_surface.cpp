/*
 * Wraps a window known only by its X11 handles in a Vulkan surface and runs its frames through the
 * same body and repair steps that window surfaces use. create_raw_surface makes the VkSurfaceKHR;
 * from_surface takes it over, builds a SurfaceBody around it and hands that body a callback that
 * makes another one from the stored handles. Frames then go from acquire through drawing to
 * present, and a surface that goes stale on the way is reconfigured or made anew. Unlike
 * WinitSurface, this class does not remember a failed repair, so the next acquire tries again.
 */
#include "mirvane/gpu/raw_surface.hpp"

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <xcb/xcb.h>

// The Vulkan window-system headers use the X11 and XCB types: they come after them.
#include <vulkan/vulkan_xcb.h>
#include <vulkan/vulkan_xlib.h>

#include <algorithm>

#include "mirvane/gpu/device_p.hpp"
#include "mirvane/gpu/surface_body_p.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::gpu {

platform::Result<VkSurfaceKHR, HalError> create_raw_surface(const Instance& instance,
                                                            const RawDisplayHandle& display,
                                                            const RawWindowHandle& window) {
  if (instance.vk() == VK_NULL_HANDLE)
    return platform::Err(HalError::create_surface("la instancia no tiene backend Vulkan"));
  // The display's kind picks the type both handles are cast to, so a mixed pair would pass one
  // system's id to the other's call.
  if (display.kind != window.kind)
    return platform::Err(HalError::create_surface("display y ventana de sistemas distintos"));
  if (display.connection == nullptr || window.window == 0)
    return platform::Err(HalError::create_surface("handle vacío"));
  VkSurfaceKHR s = VK_NULL_HANDLE;
  // Stays the result when no entry point is found below, so a missing extension comes back as an
  // ordinary error.
  VkResult r = VK_ERROR_EXTENSION_NOT_PRESENT;
  if (display.kind == RawDisplayHandle::Kind::Xlib) {
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display.connection);
    info.window = static_cast<::Window>(window.window);
    auto f = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(instance.vk(), "vkCreateXlibSurfaceKHR"));
    if (f) r = f(instance.vk(), &info, nullptr, &s);
  } else {
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = static_cast<xcb_connection_t*>(display.connection);
    info.window = static_cast<xcb_window_t>(window.window);
    auto f = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        vkGetInstanceProcAddr(instance.vk(), "vkCreateXcbSurfaceKHR"));
    if (f) r = f(instance.vk(), &info, nullptr, &s);
  }
  if (r != VK_SUCCESS) return platform::Err(HalError::create_surface(detail::result_name(r)));
  return s;
}

RawSurface::RawSurface(std::unique_ptr<detail::SurfaceBody> c) : body_(std::move(c)) {}
// Defaulted here because unique_ptr needs the complete SurfaceBody to destroy it, and the header
// only declares that type.
RawSurface::RawSurface(RawSurface&&) noexcept = default;
RawSurface& RawSurface::operator=(RawSurface&&) noexcept = default;
RawSurface::~RawSurface() = default;

platform::Result<RawSurface, HalError> RawSurface::from_surface(
    const Hal& hal, VkSurfaceKHR surface, RawDisplayHandle display, RawWindowHandle window,
    std::uint32_t width, std::uint32_t height) {
  // Owns the surface from here on, so the early returns below destroy it.
  auto os = std::make_shared<detail::OsSurface>(hal.instance, surface);
  const auto caps = detail::capabilities(hal.adapter->vk(), os->vk);
  // capabilities lists only formats in the sRGB colour space, so a surface that offers nothing but
  // others ends here too.
  if (caps.formats.empty()) {
    const char* backend = name(hal.adapter->info().backend);
    return platform::Err(HalError::create_surface(fmt::format(
        "la superficie no expone formatos (adapter {}/{}): el compositor no la soporta por {} WSI",
        backend, name(hal.adapter->info().kind), backend)));
  }
  // The callback keeps the instance alive and copies the handles, but not what they refer to: the
  // display connection must stay open for as long as a recreate can happen.
  std::shared_ptr<Instance> inst = hal.instance;
  auto body = std::make_unique<detail::SurfaceBody>(
      hal, std::move(os),
      [inst, display, window](VkInstance) { return create_raw_surface(*inst, display, window); },
      nullptr);
  if (auto r = body->start(width, height, "layer", true); !r)
    return platform::Err(HalError::create_surface(std::move(r).error().cause));
  return RawSurface(std::move(body));
}

const SurfaceConfiguration& RawSurface::config() const { return body_->config; }

platform::Result<void, HalError> RawSurface::recreate() {
  return body_->recreate("create_surface_unsafe: ");
}

void RawSurface::resize(std::uint32_t width, std::uint32_t height) {
  auto& c = *body_;
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (width == c.config.width && height == c.config.height) return;
  // Stored before the calls below, because configure and recreate both read the size from the
  // body's config.
  c.config.width = width;
  c.config.height = height;
  if (auto e1 = c.configure(); !e1) {
    if (auto e2 = recreate(); !e2)
      platform::aviso::write(
          "mirvane-hal: configure en resize falló ({}); recrear también falló ({})",
          e1.error().cause, e2.error().cause);
    else
      platform::aviso::write("mirvane-hal: surface RECREADA en resize (reconfigure falló: {})",
                             e1.error().cause);
  }
  // Replaced even if both repairs failed, so that the targets match the size in config; frames
  // acquired earlier hold on to the old views.
  c.intermediate_view = create_intermediate(*c.device, width, height);
  c.intermediate_view_b = create_intermediate(*c.device, width, height);
}

platform::Result<Frame, SurfaceError> RawSurface::acquire() {
  if (simulate_device_loss_trip::trip(simulate_device_loss_trip::period(),
                                      simulate_device_loss_trip::COUNT))
    return platform::Err(SurfaceError(SurfaceError::Kind::DeviceLost));
  auto& c = *body_;
  detail::AcquireSteps steps;
  steps.obtain = [&] { return c.obtain(); };
  steps.reconfigure = [&] { return c.configure(); };
  steps.recreate = [&] { return recreate(); };
  steps.notify = [](std::string s) { platform::aviso::write("{}", s); };
  steps.recreated = "surface RECREADA tras ";
  // A failed recreate leaves the body without an OS surface. The next call then gets Lost from
  // obtain, fails to configure and goes on to recreate once more.
  auto r = detail::acquire_with_repair(steps);
  if (r.error) return platform::Err(std::move(*r.error));
  return c.deliver();
}

void RawSurface::present(Frame frame, const Hal& hal) {
  body_->present_frame(std::move(frame), hal, true);
}

}  // namespace mirvane::gpu
