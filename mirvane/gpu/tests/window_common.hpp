// Window-test helpers: an SDL window under the test's X server and a way to
// read back what reached the screen.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "mirvane/gpu/hal.hpp"
#include "mirvane/gpu/surface.hpp"
#include "mirvane/gpu/window.hpp"

namespace mirvane::gpu::test {

// Tests run in parallel on one X server, so windows overlap; redirected
// windows keep their own content, which XGetImage then reads back.
inline void redirect(Display* dpy, ::Window w) {
  int event_base = 0;
  int error = 0;
  if (XCompositeQueryExtension(dpy, &event_base, &error))
    XCompositeRedirectWindow(dpy, w, CompositeRedirectAutomatic);
  XSync(dpy, False);
}

inline std::shared_ptr<SDL_Window> new_sdl_window(int w, int h) {
  SDL_Window* v =
      SDL_CreateWindow("mirvane-hal-test", 0, 0, w, h, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
  if (v == nullptr) ADD_FAILURE() << SDL_GetError();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (v != nullptr && SDL_GetWindowWMInfo(v, &info) && info.subsystem == SDL_SYSWM_X11)
    redirect(info.info.x11.display, info.info.x11.window);
  return std::shared_ptr<SDL_Window>(v, [](SDL_Window* p) { SDL_DestroyWindow(p); });
}

// The window's pixel at (x, y) as 0xRRGGBB, read from the X server.
inline unsigned long pixel(SDL_Window* v, int x, int y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(v, &info) || info.subsystem != SDL_SYSWM_X11) return ~0ul;
  XSync(info.info.x11.display, False);
  XImage* img =
      XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (img == nullptr) return ~0ul;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFFul;
  XDestroyImage(img);
  return p;
}

// Waits (briefly) for the presentation engine to show `expected`.
inline bool shows(SDL_Window* v, int x, int y, unsigned long expected) {
  for (int i = 0; i < 100; ++i) {
    if (pixel(v, x, y) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Fills the frame's intermediate target with one colour.
inline void paint(const Hal& hal, const Frame& f, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> texels(std::size_t{f.width} * f.height * 4);
  for (std::size_t i = 0; i < texels.size(); i += 4) {
    texels[i] = r;
    texels[i + 1] = g;
    texels[i + 2] = b;
    texels[i + 3] = 255;
  }
  hal.queue->write_texture(*f.intermediate_view->texture(), std::as_bytes(std::span(texels)),
                           f.width * 4, f.width, f.height);
}

class WithWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "sin DISPLAY";
    // The driver's window-system code keeps per-connection state it never
    // frees; pinning the driver keeps it a known module for the leak
    // suppressions after the loader unloads it.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    // With the suite running in parallel the X server may turn a connection
    // away for a moment; SDL would then fall back to its offscreen driver,
    // which has no Vulkan. Ask for X11 only, and try again briefly.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    int attempt = 0;
    while (SDL_Init(SDL_INIT_VIDEO) != 0) {
      ASSERT_LT(++attempt, 50) << SDL_GetError();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    sdl_ = new_sdl_window(320, 200);
    window_ = sdl_window(sdl_);
  }
  void TearDown() override {
    window_.reset();
    sdl_.reset();
    // No SDL_Quit: it unloads the X extension libraries SDL opened, and their
    // allocations at exit would show as leaks of an unknown module.
  }
  std::shared_ptr<SDL_Window> sdl_;
  std::shared_ptr<Window> window_;
};

}  // namespace mirvane::gpu::test
