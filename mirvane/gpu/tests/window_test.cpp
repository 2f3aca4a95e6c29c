// Window surfaces under an X server (scripts/test starts Xvfb).
#include <gtest/gtest.h>

#include "mirvane/gpu/raw_surface.hpp"
#include "window_common.hpp"

namespace mirvane::gpu::test {

namespace {

// ADD_FAILURE records the failure without returning. The ASSERT macros would return, but gtest
// allows them only in functions returning void, and this one has to hand back a Hal.
Hal open_hal(const std::shared_ptr<Window>& v) {
  auto hal = Hal::new_con_display(v);
  if (!hal) ADD_FAILURE() << hal.error().debug();
  return std::move(hal).value();
}

// These tests are of the swap chain's frame cycle, which lavapipe would
// otherwise leave for our own present (present_test.cpp has both).
WinitSurface surface(const Hal& hal, const std::shared_ptr<Window>& v) {
  auto s = WinitSurface::create(hal, v);
  if (!s) ADD_FAILURE() << s.error().debug();
  if (s) {
    EXPECT_TRUE(s->use_present_path(PresentPath::Vulkan));
  }
  return std::move(s).value();
}

}  // namespace

using Windows = WithWindow;

TEST_F(Windows, ShowsTheIntermediateThroughTheBlit) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  EXPECT_EQ(s.config().width, 320u);
  EXPECT_EQ(s.config().height, 200u);
  EXPECT_EQ(s.config().present_mode, PresentMode::Mailbox);
  EXPECT_EQ(s.config().desired_maximum_frame_latency, 2u);
  // Two rounds with different greens, 0xFF8000 and then 0xFF2000 on screen: the second check
  // cannot be met by what the first round left in the window, so each present has to arrive.
  for (std::uint8_t green : {std::uint8_t{0x80}, std::uint8_t{0x20}}) {
    auto f = s.acquire();
    ASSERT_TRUE(f) << f.error().debug();
    EXPECT_EQ(f->width, 320u);
    EXPECT_EQ(f->intermediate_view->format(), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_NE(f->intermediate_view, f->intermediate_view_b);
    paint(hal, *f, 0xFF, green, 0x00);
    // The frame is moved into present, so everything read from it has to come before this line.
    s.present(std::move(*f), hal);
    EXPECT_TRUE(shows(sdl_.get(), 10, 10, 0xFF0000ul | static_cast<unsigned long>(green) << 8))
        << std::hex << pixel(sdl_.get(), 10, 10);
  }
}

TEST_F(Windows, ResizeZeroIsOneAndSameSizeDoesNothing) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  auto first_frame = s.acquire();
  ASSERT_TRUE(first_frame);
  auto old_view = first_frame->intermediate_view;
  // A Vulkan image cannot have a zero extent, so each side is raised to 1. The first frame is
  // still out at this point, which is what the next checks are about.
  s.resize(0, 0);
  EXPECT_EQ(s.config().width, 1u);
  EXPECT_EQ(s.config().height, 1u);
  // A frame acquired before the resize keeps its old targets.
  EXPECT_EQ(first_frame->intermediate_view->width(), 320u);
  s.present(std::move(*first_frame), hal);
  auto f = s.acquire();
  ASSERT_TRUE(f) << f.error().debug();
  EXPECT_EQ(f->width, 1u);
  EXPECT_EQ(f->intermediate_view->width(), 1u);
  auto current_view = f->intermediate_view;
  paint(hal, *f, 0, 0, 0xFF);
  s.present(std::move(*f), hal);  // the blit scales 1x1 up to the window
  // (300, 190) lies near the far corner of the 320x200 window. Blue there shows that the single
  // texel was stretched over the window, not just placed at its origin.
  EXPECT_TRUE(shows(sdl_.get(), 300, 190, 0x0000FFul));
  // Zero becomes 1 again, which equals the current size, so this call must leave the targets
  // alone.
  s.resize(0, 0);
  auto g = s.acquire();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->intermediate_view, current_view);  // same size: nothing re-made
  s.present(std::move(*g), hal);
}

TEST_F(Windows, ResizeOfTheWindowAndOfTheSurface) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  // Only the X window changes here. The surface keeps its own configured size until resize() is
  // called, which is why the next frame is still 320 wide.
  SDL_SetWindowSize(sdl_.get(), 400, 300);
  SDL_PumpEvents();
  // Suboptimal (or not yet noticed): the frame is used as it is.
  auto f = s.acquire();
  ASSERT_TRUE(f) << f.error().debug();
  EXPECT_EQ(f->width, 320u);
  s.present(std::move(*f), hal);
  s.resize(400, 300);
  auto g = s.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  EXPECT_EQ(g->width, 400u);
  EXPECT_EQ(g->height, 300u);
  paint(hal, *g, 0, 0xFF, 0);
  s.present(std::move(*g), hal);
  // (390, 290) lies outside the old 320x200 area, so green there needs the new size to have
  // reached the screen.
  EXPECT_TRUE(shows(sdl_.get(), 390, 290, 0x00FF00ul));
  // Sizes the window does not have are kept for the targets; the blit scales.
  s.resize(1200, 800);
  auto h = s.acquire();
  ASSERT_TRUE(h) << h.error().debug();
  EXPECT_EQ(h->width, 1200u);
  // The frame's width is the size asked for, 1200, while its view stays at the 400 of the window.
  EXPECT_EQ(h->view->width(), 400u);
  s.present(std::move(*h), hal);
}

TEST_F(Windows, ImpossibleResizeKeepsTheOldSize) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  const auto max2d = hal.device->limits().max_texture_dimension_2d;
  testing::internal::CaptureStderr();
  // One past the device's limit is the smallest width it has to refuse; the height of 10 is
  // ordinary, so the width alone causes the failure.
  s.resize(max2d + 1, 10);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string prefix =
      "mirvane-hal: no se pudo crear la textura intermedia " + std::to_string(max2d + 1) + "x10 (";
  // rfind with position 0 matches only at the very start, so nothing may be printed before this
  // notice. The error detail inside the parentheses is left unchecked, as its wording is not fixed
  // here.
  EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_NE(err.find("); me quedo en 320x200\n"), std::string::npos) << err;
  EXPECT_EQ(s.config().width, 320u);
  // After the refused resize the surface has to stay usable, with the old targets still in place.
  auto f = s.acquire();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->intermediate_view->width(), 320u);
  s.present(std::move(*f), hal);
}

TEST_F(Windows, HiddenIsOccluded) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  SDL_HideWindow(sdl_.get());
  auto f = s.acquire();
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error(), SurfaceError(SurfaceError::Kind::Occluded));
  // Showing the window again is enough: no resize or rebuild comes between the Occluded error and
  // the next good frame.
  SDL_ShowWindow(sdl_.get());
  auto g = s.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  s.present(std::move(*g), hal);
}

TEST_F(Windows, LossAndRebuild) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  auto f = s.acquire();
  ASSERT_TRUE(f);
  hal.device->destroy();  // the device goes while a frame is out
  testing::internal::CaptureStderr();
  // Presenting on a lost device drops the frame, prints the notice and leaves the surface marked
  // as lost, so that the next acquire reports it.
  s.present(std::move(*f), hal);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "mirvane-hal: device perdido — no presento este frame; DeviceLost en el próximo acquire\n");
  EXPECT_TRUE(s.device_lost());
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Kind::DeviceLost));
  // The runtime's rebuild: release the OS surface, then a new stack for the window.
  s.soltar_vk_surface();
  EXPECT_FALSE(s.has_surface());
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Kind::DeviceLost));
  auto fresh_one = Hal::recreate_for_window(window_);
  ASSERT_TRUE(fresh_one) << fresh_one.error().debug();
  // The names refer into fresh_one and do not copy it, so it has to live as long as they are used.
  auto& [hal2, s2] = *fresh_one;
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());  // a new device starts not lost
  EXPECT_EQ(hal2.device->label(), "mirvane-hal-device");
  // Frames are shown again on the rebuilt stack.
  auto g = s2.acquire();
  ASSERT_TRUE(g) << g.error().debug();
  paint(hal2, *g, 0x12, 0x34, 0x56);
  s2.present(std::move(*g), hal2);
  EXPECT_FALSE(s2.device_lost());
  // Three different channel values make a swap of red and blue visible, which a grey would hide.
  EXPECT_TRUE(shows(sdl_.get(), 5, 5, 0x123456ul));
  // A late loss report from the old device changes nothing.
  hal.device->check(VK_ERROR_DEVICE_LOST, "tarde");
  EXPECT_FALSE(DEVICE_PERDIDO_GLOBAL.load());
}

TEST_F(Windows, ReleaseThenUseIsAnError) {
  Hal hal = open_hal(window_);
  WinitSurface s = surface(hal, window_);
  s.soltar_vk_surface();
  testing::internal::CaptureStderr();
  // A released surface answers with the same error as a lost device. The capture spans this call
  // and the resize below, so the notice may come from either.
  EXPECT_EQ(s.acquire().error(), SurfaceError(SurfaceError::Kind::DeviceLost));
  s.resize(100, 100);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("WinitSurface usada después de soltar su VkSurface"), std::string::npos)
      << err;
  EXPECT_EQ(s.config().width, 320u);
}

TEST_F(Windows, TwoWindowsOneHal) {
  Hal hal = open_hal(window_);
  auto sdl_b = new_sdl_window(160, 100);
  auto vb = sdl_window(sdl_b);
  WinitSurface a = surface(hal, window_);
  WinitSurface b = surface(hal, vb);
  // The surfaces take turns on the one queue, each finishing its acquire, paint and present before
  // the other starts. Three rounds make both come back for further frames.
  for (int i = 0; i < 3; ++i) {
    for (auto* s : {&a, &b}) {
      auto f = s->acquire();
      ASSERT_TRUE(f) << f.error().debug();
      paint(hal, *f, 0xAA, 0xBB, 0xCC);
      s->present(std::move(*f), hal);
    }
  }
  EXPECT_TRUE(shows(sdl_b.get(), 150, 90, 0xAABBCCul));
}

TEST_F(Windows, RawSurfaceFromX11Handles) {
  // A connection and a window that SDL knows nothing about, so only the raw handles lead to them.
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr);
  const int screen_number = DefaultScreen(dpy);
  ::Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen_number), 0, 0, 200, 120, 0, 0, 0);
  redirect(dpy, w);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  {
    // The inner scope ends the surface and the Hal before the window is destroyed and the
    // connection closed below, since the Vulkan surface refers to both.
    Hal hal = open_hal(window_);
    RawDisplayHandle d{RawDisplayHandle::Kind::Xlib, dpy, screen_number};
    RawWindowHandle rw{RawDisplayHandle::Kind::Xlib, w};
    auto vk = create_raw_surface(*hal.instance, d, rw);
    ASSERT_TRUE(vk) << vk.error().debug();
    // The width of 0 becomes 1, as with resize(0, 0); the real size is given by the resize that
    // follows.
    auto s = RawSurface::from_surface(hal, *vk, d, rw, 0, 120);
    ASSERT_TRUE(s) << s.error().debug();
    EXPECT_EQ(s->config().width, 1u);
    s->resize(200, 120);
    for (int i = 0; i < 2; ++i) {
      auto f = s->acquire();
      ASSERT_TRUE(f) << f.error().debug();
      EXPECT_EQ(f->width, 200u);
      paint(hal, *f, 0x40, 0x80, 0xC0);
      s->present(std::move(*f), hal);
    }
    const auto recreated = s->recreate();
    EXPECT_TRUE(recreated) << recreated.error().debug();
    // This frame is not painted. The colour awaited below is the one the loop painted before the
    // recreate.
    auto f = s->acquire();
    ASSERT_TRUE(f) << f.error().debug();
    s->present(std::move(*f), hal);
    hal.device->poll(true);
    unsigned long seen = 0;
    // The same wait as shows(), written out because that helper takes an SDL window. It tries up
    // to 100 times, 10 ms apart, and stops as soon as the colour is there.
    for (int i = 0; i < 100 && seen != 0x4080C0ul; ++i) {
      XSync(dpy, False);
      XImage* img = XGetImage(dpy, w, 100, 60, 1, 1, AllPlanes, ZPixmap);
      ASSERT_NE(img, nullptr);
      seen = XGetPixel(img, 0, 0) & 0xFFFFFFul;
      XDestroyImage(img);
      if (seen != 0x4080C0ul) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, 0x4080C0ul);
    // Mismatched or empty handles are errors, not crashes.
    RawWindowHandle empty_handle{RawDisplayHandle::Kind::Xlib, 0};
    // Window id 0 is None in X11 and names no window, so creation has to return an error.
    EXPECT_FALSE(create_raw_surface(*hal.instance, d, empty_handle));
  }
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}

}  // namespace mirvane::gpu::test
