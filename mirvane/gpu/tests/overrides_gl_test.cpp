// Runs with MIRVANE_WGPU_BACKEND=gl: an override is final, so a machine
// without GL has no adapter and no all-backends retry happens.
#include <gtest/gtest.h>

#include <vector>

#include "mirvane/gpu/hal.hpp"

using namespace mirvane::gpu;

TEST(GlBackend, NoAdapterAndNoRetry) {
  std::vector<Backends> requested_ones;
  auto factory = [&](Backends b, const Window* v) {
    requested_ones.push_back(b);
    return Instance::create(b, v);
  };
  testing::internal::CaptureStderr();
  auto hal = Hal::new_con_display(nullptr, VK_NULL_HANDLE, factory);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(hal);
  EXPECT_EQ(hal.error(), HalError::no_adapter());
  EXPECT_EQ(requested_ones, std::vector<Backends>{Backends(Backends::GL)});
  EXPECT_NE(err.find("mirvane-hal: backend GL pedido por MIRVANE_WGPU_BACKEND\n"),
            std::string::npos)
      << err;
}
