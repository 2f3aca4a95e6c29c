// Runs with MIRVANE_WGPU_POWER=" Turbo ", MIRVANE_WGPU_BACKEND="Vulkan" and
// MIRVANE_WGPU_MEM="perf": start-up follows them and reports each decision.
#include <gtest/gtest.h>

#include "mirvane/gpu/hal.hpp"

using namespace mirvane::gpu;

TEST(OverridesVk, StartWithTheChoices) {
  // Capture has to begin before start-up, because the notices go to stderr while the Hal is being
  // built.
  testing::internal::CaptureStderr();
  auto hal = Hal::new_con_display(nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(hal) << hal.error().debug();
  EXPECT_EQ(hal->instance->backends(), Backends(Backends::VULKAN));
  // On a CPU adapter the detected hint would be MemoryUsage, so there this shows the override at
  // work.
  EXPECT_EQ(hal->device->memory_hint(), MemoryHint::Performance);
  EXPECT_NE(
      err.find("mirvane-hal: MIRVANE_WGPU_POWER=«turbo» no reconocido; uso HighPerformance\n"),
      std::string::npos)
      << err;
  EXPECT_NE(err.find("mirvane-hal: backend VULKAN pedido por MIRVANE_WGPU_BACKEND\n"),
            std::string::npos)
      << err;
  // A recognised memory word is applied without a notice, so its variable must not be mentioned.
  EXPECT_EQ(err.find("MIRVANE_WGPU_MEM"), std::string::npos) << err;
}
