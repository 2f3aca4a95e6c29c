/*
 * Turns raw X11 or XCB handles into a presentable surface, without a window object. from_surface
 * wraps an OS surface made beforehand, checks that the adapter offers formats for it and starts
 * the shared body that the later calls work on. A frame goes from acquire to present. The body
 * also keeps a factory that can make the OS surface again from the same handles, which recreate
 * relies on when reconfiguring is not enough.
 */
#include "mirvane/hal/raw_surface.hpp"

#include <X11/Xlib.h>
#include <fmt/format.h>
#include <xcb/xcb.h>

// The Vulkan window-system headers use the X11 and XCB types: they come after them.
#include <vulkan/vulkan_xcb.h>
#include <vulkan/vulkan_xlib.h>

#include <algorithm>

#include "mirvane/hal/cuerpo_p.hpp"
#include "mirvane/hal/gpu_p.hpp"
#include "platform/aviso/aviso.hpp"

namespace mirvane::hal {

platform::Result<VkSurfaceKHR, std::string> crear_superficie_raw(const Instancia& instancia,
                                                                 const RawDisplayHandle& display,
                                                                 const RawWindowHandle& window) {
  if (instancia.vk() == VK_NULL_HANDLE)
    return platform::Err(std::string("la instancia no tiene backend Vulkan"));
  // The tag of `display` alone picks the branch and its casts below, so both handles must come
  // from the same window system.
  if (display.tipo != window.tipo)
    return platform::Err(std::string("display y ventana de sistemas distintos"));
  if (display.conexion == nullptr || window.window == 0)
    return platform::Err(std::string("handle vacío"));
  VkSurfaceKHR s = VK_NULL_HANDLE;
  // Stays in place when the entry point below is null, which happens if the instance was made
  // without the matching surface extension. That case then leaves through the same error return as
  // a failed call.
  VkResult r = VK_ERROR_EXTENSION_NOT_PRESENT;
  if (display.tipo == RawDisplayHandle::Tipo::Xlib) {
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(display.conexion);
    info.window = static_cast<::Window>(window.window);
    auto f = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(instancia.vk(), "vkCreateXlibSurfaceKHR"));
    if (f) r = f(instancia.vk(), &info, nullptr, &s);
  } else {
    VkXcbSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XCB_SURFACE_CREATE_INFO_KHR;
    info.connection = static_cast<xcb_connection_t*>(display.conexion);
    info.window = static_cast<xcb_window_t>(window.window);
    auto f = reinterpret_cast<PFN_vkCreateXcbSurfaceKHR>(
        vkGetInstanceProcAddr(instancia.vk(), "vkCreateXcbSurfaceKHR"));
    if (f) r = f(instancia.vk(), &info, nullptr, &s);
  }
  if (r != VK_SUCCESS) return platform::Err(std::string(detail::nombre_resultado(r)));
  return s;
}

RawSurface::RawSurface(std::unique_ptr<detail::CuerpoSuperficie> c) : cuerpo_(std::move(c)) {}
RawSurface::RawSurface(RawSurface&&) noexcept = default;
RawSurface& RawSurface::operator=(RawSurface&&) noexcept = default;
RawSurface::~RawSurface() = default;

// Checks the formats before starting the body, so an adapter that cannot present here yields an
// error naming the backend and adapter type.
platform::Result<RawSurface, HalError> RawSurface::from_surface(
    const Hal& hal, VkSurfaceKHR superficie, RawDisplayHandle display, RawWindowHandle window,
    std::uint32_t width, std::uint32_t height) {
  auto os = std::make_shared<detail::SuperficieOs>(hal.instance, superficie);
  const auto caps = detail::capacidades(hal.adapter->vk(), os->vk);
  if (caps.formatos.empty()) {
    const char* backend = nombre(hal.adapter->info().backend);
    return platform::Err(HalError::create_surface(fmt::format(
        "la superficie no expone formatos (adapter {}/{}): el compositor no la soporta por {} WSI",
        backend, nombre(hal.adapter->info().tipo), backend)));
  }
  std::shared_ptr<Instancia> inst = hal.instance;
  // The factory ignores its VkInstance argument and uses the captured `inst`, which also keeps the
  // instance alive for later recreations. The handles are copied as plain values, so the native
  // connection and window must outlive this surface.
  auto cuerpo = std::make_unique<detail::CuerpoSuperficie>(
      hal, std::move(os),
      [inst, display, window](VkInstance) { return crear_superficie_raw(*inst, display, window); },
      nullptr);
  if (auto e = cuerpo->iniciar(width, height, "layer", true))
    return platform::Err(HalError::create_surface(*e));
  return RawSurface(std::move(cuerpo));
}

const ConfiguracionSuperficie& RawSurface::config() const { return cuerpo_->config; }

// Empty on success, otherwise the error text. The prefix tells this path apart from the window
// surface, which passes "create_surface: ".
std::optional<std::string> RawSurface::recreate() {
  return cuerpo_->recrear("create_surface_unsafe: ");
}

void RawSurface::resize(std::uint32_t width, std::uint32_t height) {
  auto& c = *cuerpo_;
  // A swapchain cannot have a zero extent, so resize(0, 600) becomes 1x600 before the comparison
  // with the current size.
  width = std::max<std::uint32_t>(width, 1);
  height = std::max<std::uint32_t>(height, 1);
  if (width == c.config.width && height == c.config.height) return;
  c.config.width = width;
  c.config.height = height;
  // configurar takes no size, so config must already hold the new one. If it fails, the OS surface
  // is made again at once, and both outcomes are logged rather than returned.
  if (auto e1 = c.configurar()) {
    if (auto e2 = recreate())
      platform::aviso::write(
          "mirvane-hal: configure en resize falló ({}); recrear también falló ({})", *e1, *e2);
    else
      platform::aviso::write("mirvane-hal: surface RECREADA en resize (reconfigure falló: {})",
                             *e1);
  }
  // Reached after a repair too, successful or not, so both targets follow the size now in config.
  c.intermediate_view = create_intermediate(*c.device, width, height);
  c.intermediate_view_b = create_intermediate(*c.device, width, height);
}

// Keeps no lost flag, unlike WinitSurface: after a failed repair the next call runs the whole
// procedure again.
platform::Result<Frame, SurfaceError> RawSurface::acquire() {
  if (simulate_device_loss_trip::disparo(simulate_device_loss_trip::period(),
                                         simulate_device_loss_trip::COUNT))
    return platform::Err(SurfaceError(SurfaceError::Tipo::DeviceLost));
  auto& c = *cuerpo_;
  detail::PasosAdquirir pasos;
  pasos.obtener = [&] { return c.obtener(); };
  pasos.reconfigurar = [&] { return c.configurar(); };
  pasos.recrear = [&] { return recreate(); };
  pasos.avisar = [](std::string s) { platform::aviso::write("{}", s); };
  pasos.recreada = "surface RECREADA tras ";
  auto r = detail::adquirir_con_reparacion(pasos);
  if (r.error) return platform::Err(std::move(*r.error));
  // Only reached when the procedure ended without error, so the body holds an acquired image to
  // hand over.
  return c.entregar();
}

void RawSurface::present(Frame frame, const Hal& hal) {
  cuerpo_->presentar(std::move(frame), hal, true);
}

}  // namespace mirvane::hal
