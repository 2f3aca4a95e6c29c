#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_vulkan.h>
#include <X11/Xlib.h>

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
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
  }

  bool hidden() const override {
    return (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  }

  platform::Result<VkSurfaceKHR, HalError> create_surface(VkInstance instance) const override {
    VkSurfaceKHR s = VK_NULL_HANDLE;
    if (SDL_Vulkan_CreateSurface(window_.get(), instance, &s) != SDL_TRUE)
      return platform::Err(HalError::create_surface(SDL_GetError()));
    return s;
  }

  std::optional<X11Window> x11() const override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_.get(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
      return std::nullopt;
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
