// The platform window as the GPU layer sees it: a size, a visibility state
// and the ability to make an OS presentation surface for a Vulkan instance.
#pragma once

#include <vulkan/vulkan_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/gpu/error.hpp"
#include "platform/result/result.hpp"

struct SDL_Window;

namespace mirvane::gpu {

class Window {
 public:
  virtual ~Window() = default;
  // Client-area size in physical pixels (may be 0 while minimised).
  virtual std::pair<std::uint32_t, std::uint32_t> physical_size() const = 0;
  // Minimised or hidden: frames would not be seen.
  virtual bool hidden() const = 0;
  // A new OS surface for this window on `instance`, or HalError::CreateSurface
  // with the platform's text.
  virtual platform::Result<VkSurfaceKHR, HalError> create_surface(VkInstance instance) const = 0;
  // The X11 window under it, for a present of our own; none off X11.
  struct X11Window {
    std::string display;  // as XOpenDisplay takes it
    unsigned long window = 0;
  };
  virtual std::optional<X11Window> x11() const { return std::nullopt; }
};

// An SDL window (created with SDL_WINDOW_VULKAN). The window is shared: the
// caller keeps it alive as long as any surface uses it.
std::shared_ptr<Window> sdl_window(std::shared_ptr<SDL_Window> window);

}  // namespace mirvane::gpu
