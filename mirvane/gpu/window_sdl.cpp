/*
 * Adapts an SDL window to the GPU layer's window interface, asking SDL for size and flags on every
 * call and caching nothing. Surface creation takes one of two paths: SDL's own when the window
 * carries its Vulkan flag, otherwise Xlib with the display and window SDL reports. The same X11
 * lookup supplies the handle given out for direct presents.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>
#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan.h>

#include <string>

#include "mirvane/gpu/window.hpp"

namespace mirvane::gpu {
namespace {

class SdlWindow final : public Window {
 public:
  explicit SdlWindow(std::shared_ptr<SDL_Window> v) : window_(std::move(v)) {}

  std::pair<std::uint32_t, std::uint32_t> physical_size() const override {
    int w = 0;
    int h = 0;
    SDL_Vulkan_GetDrawableSize(window_.get(), &w, &h);
    // Clamped before the cast, since -1 would turn into 4294967295.
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
  }

  bool hidden() const override {
    return (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  }

  platform::Result<VkSurfaceKHR, HalError> create_surface(VkInstance instance) const override {
    VkSurfaceKHR s = VK_NULL_HANDLE;
    // A window made without SDL's Vulkan flag (the CPU drawing alone, until
    // a frame needs the GPU) gets its surface from Xlib directly.
    if ((SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_VULKAN) == 0) {
      SDL_SysWMinfo info;
      // SDL checks this version before it fills in the rest, so it must be set first.
      SDL_VERSION(&info.version);
      if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return platform::Err(HalError::create_surface("la ventana no es de X11"));
      VkXlibSurfaceCreateInfoKHR ci{};
      ci.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
      ci.dpy = info.info.x11.display;
      ci.window = info.info.x11.window;
      if (const VkResult r = vkCreateXlibSurfaceKHR(instance, &ci, nullptr, &s); r != VK_SUCCESS)
        return platform::Err(
            HalError::create_surface("vkCreateXlibSurfaceKHR: " + std::to_string(r)));
      return s;
    }
    // The surface holds no reference to the window: whoever receives it must destroy it before the
    // window goes.
    if (SDL_Vulkan_CreateSurface(window_.get(), instance, &s) != SDL_TRUE)
      return platform::Err(HalError::create_surface(SDL_GetError()));
    return s;
  }

  std::optional<X11Window> x11() const override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
      return std::nullopt;
    // Copies the display name into a string, so that the caller can open a second connection with
    // it instead of sharing SDL's.
    return X11Window{XDisplayString(info.info.x11.display), info.info.x11.window};
  }

 private:
  std::shared_ptr<SDL_Window> window_;
};

}  // namespace

std::shared_ptr<Window> sdl_window(std::shared_ptr<SDL_Window> window) {
  return std::make_shared<SdlWindow>(std::move(window));
}

}  // namespace mirvane::gpu
