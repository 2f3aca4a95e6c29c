// Runs with MIRVANE_SIMULATE_DEVICE_LOSS=3, MIRVANE_COLOR=hdr and
// MIRVANE_PRESENT_MODE=fifo. The simulation period is read once per process,
// hence an executable of its own.
#include <gtest/gtest.h>

#include "ventana_comun.hpp"

using namespace prueba;

using EntornoVentana = ConVentana;

TEST_F(EntornoVentana, CadaTercerAcquireDelProcesoFalla) {
  auto hal = Hal::new_con_display(ventana_);
  ASSERT_TRUE(hal) << hal.error().debug();
  auto sdl_b = ventana_sdl_nueva(160, 100);
  auto a = WinitSurface::create(*hal, ventana_);
  auto b = WinitSurface::create(*hal, ventana_sdl(sdl_b));
  ASSERT_TRUE(a && b);
  std::vector<int> perdidos;
  for (int i = 1; i <= 7; ++i) {
    WinitSurface& s = i % 2 ? *a : *b;  // the windows take turns
    auto f = s.acquire();
    if (!f) {
      EXPECT_EQ(f.error(), SurfaceError(SurfaceError::Tipo::DeviceLost));
      perdidos.push_back(i);
      continue;
    }
    s.present(std::move(*f), *hal);
  }
  EXPECT_EQ(perdidos, (std::vector<int>{3, 6}));
  EXPECT_FALSE(a->device_lost());  // a simulated trip does not mark the surface
}

TEST_F(EntornoVentana, ColorYModoPedidos) {
  auto hal = Hal::new_con_display(ventana_);
  ASSERT_TRUE(hal) << hal.error().debug();
  testing::internal::CaptureStderr();
  auto s = WinitSurface::create(*hal, ventana_);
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
