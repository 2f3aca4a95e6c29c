// Runs with MIRVANE_SIMULATE_DEVICE_LOSS=3, MIRVANE_COLOR=hdr and
// MIRVANE_PRESENT_MODE=fifo. The simulation period is read once per process,
// hence an executable of its own.
#include <gtest/gtest.h>

#include "window_common.hpp"

namespace mirvane::gpu::test {

using OverridesWindow = WithWindow;

TEST_F(OverridesWindow, EveryThirdAcquireOfTheProcessFails) {
  auto hal = Hal::new_con_display(window_);
  ASSERT_TRUE(hal) << hal.error().debug();
  auto sdl_b = new_sdl_window(160, 100);
  auto a = WinitSurface::create(*hal, window_);
  auto b = WinitSurface::create(*hal, sdl_window(sdl_b));
  ASSERT_TRUE(a && b);
  std::vector<int> lost_count;
  for (int i = 1; i <= 7; ++i) {
    WinitSurface& s = i % 2 ? *a : *b;  // the windows take turns
    auto f = s.acquire();
    if (!f) {
      EXPECT_EQ(f.error(), SurfaceError(SurfaceError::Kind::DeviceLost));
      lost_count.push_back(i);
      continue;
    }
    s.present(std::move(*f), *hal);
  }
  EXPECT_EQ(lost_count, (std::vector<int>{3, 6}));
  EXPECT_FALSE(a->device_lost());  // a simulated trip does not mark the surface
}

TEST_F(OverridesWindow, RequestedColourAndMode) {
  auto hal = Hal::new_con_display(window_);
  ASSERT_TRUE(hal) << hal.error().debug();
  testing::internal::CaptureStderr();
  auto s = WinitSurface::create(*hal, window_);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(s) << s.error().debug();
  EXPECT_EQ(s->config().present_mode, PresentMode::Fifo);
  // Xvfb at depth 24 offers only 8-bit formats: the request is degraded, and said so.
  EXPECT_EQ(s->config().format, VK_FORMAT_B8G8R8A8_UNORM);
  EXPECT_NE(err.find("mirvane-hal[ventana]: MIRVANE_COLOR=float16 DEGRADADO a Bgra8Unorm: la "
                     "surface no ofrece "
                     "ninguno de [Rgba16Float]; ofrece ["),
            std::string::npos)
      << err;
}

}  // namespace mirvane::gpu::test
