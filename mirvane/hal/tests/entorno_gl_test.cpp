// Runs with MIRVANE_WGPU_BACKEND=gl: an override is final, so a machine
// without GL has no adapter and no all-backends retry happens.
#include <gtest/gtest.h>

#include <vector>

#include "mirvane/hal/hal.hpp"

using namespace mirvane::hal;

TEST(BackendGl, SinAdaptadorYSinReintento) {
  std::vector<Backends> pedidos;
  auto fabrica = [&](Backends b, const Ventana* v) {
    pedidos.push_back(b);
    return Instancia::crear(b, v);
  };
  testing::internal::CaptureStderr();
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, fabrica);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(hal);
  EXPECT_EQ(hal.error(), HalError::no_adapter());
  EXPECT_EQ(pedidos, std::vector<Backends>{Backends(Backends::GL)});
  EXPECT_NE(err.find("mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND\n"),
            std::string::npos)
      << err;
}
