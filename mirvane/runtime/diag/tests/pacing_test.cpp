// Built twice: without the variables (both switches on) and with
// MIRVANE_FRAME_CALLBACK=0 and MIRVANE_VSYNC_FRAMES=no (both off).
#include "mirvane/runtime/diag/pacing.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pacing = mirvane::runtime::pacing;

namespace {

struct QuietWindow : mirvane::gpu::Window {
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override { return {0, 0}; }
  bool hidden() const override { return false; }
  platform::Result<VkSurfaceKHR, mirvane::gpu::HalError> create_surface(VkInstance) const override {
    return platform::Err(mirvane::gpu::HalError::create_surface("sin superficie"));
  }
};

bool off() { return std::getenv("MIRVANE_FRAME_CALLBACK") != nullptr; }

TEST(Pacing, SwitchesAndTheNoticeCount) {
  EXPECT_EQ(pacing::modo_vsync_activo(), !off());
  const QuietWindow v;
  EXPECT_EQ(pacing::notified_presents(), 0u);
  pacing::notificar_present(v);
  pacing::notificar_present(v);
  EXPECT_EQ(pacing::notified_presents(), off() ? 0u : 2u);
  // Read once: a later change of the environment changes nothing.
  ::setenv("MIRVANE_VSYNC_FRAMES", off() ? "1" : "off", 1);
  EXPECT_EQ(pacing::modo_vsync_activo(), !off());
}

}  // namespace
