/*
 * Puts an SDL window behind the `Ventana` interface: size and visibility are asked of SDL on each
 * call, and Vulkan surfaces are created on request.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include "mirvane/hal/ventana.hpp"

namespace mirvane::hal {
namespace {

class VentanaSdl final : public Ventana {
 public:
  explicit VentanaSdl(std::shared_ptr<SDL_Window> v) : ventana_(std::move(v)) {}

  std::pair<std::uint32_t, std::uint32_t> tamano_fisico() const override {
    int w = 0;
    int h = 0;
    // Pixels, not window units; the two differ on high-DPI displays.
    SDL_Vulkan_GetDrawableSize(ventana_.get(), &w, &h);
    // A negative int would wrap to a huge unsigned size, so -1 gives 0.
    return {static_cast<std::uint32_t>(w < 0 ? 0 : w), static_cast<std::uint32_t>(h < 0 ? 0 : h)};
  }

  bool oculta() const override {
    return (SDL_GetWindowFlags(ventana_.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
  }

  platform::Result<VkSurfaceKHR, std::string> crear_superficie(
      VkInstance instancia) const override {
    VkSurfaceKHR s = VK_NULL_HANDLE;
    // The error text is copied because later SDL calls can overwrite it.
    if (SDL_Vulkan_CreateSurface(ventana_.get(), instancia, &s) != SDL_TRUE)
      return platform::Err(std::string(SDL_GetError()));
    return s;
  }

 private:
  // Shared ownership keeps the window alive while this object exists.
  std::shared_ptr<SDL_Window> ventana_;
};

}  // namespace

std::shared_ptr<Ventana> ventana_sdl(std::shared_ptr<SDL_Window> ventana) {
  return std::make_shared<VentanaSdl>(std::move(ventana));
}

}  // namespace mirvane::hal
