/*
 * Checks that present notifications leave the counter at zero while both pacing switches are off,
 * using a window stub that has no size and cannot create a surface.
 */
#include "mirvane/ui/ritmo/ritmo.hpp"

#include <gtest/gtest.h>

namespace ritmo = mirvane::ui::ritmo;

namespace {

struct VentanaQuieta : mirvane::hal::Ventana {
  std::pair<std::uint32_t, std::uint32_t> tamano_fisico() const override { return {0, 0}; }
  bool oculta() const override { return false; }
  platform::Result<VkSurfaceKHR, std::string> crear_superficie(VkInstance) const override {
    return platform::Err(std::string("sin superficie"));
  }
};

// The test runs without MIRVANE_VSYNC_FRAMES and MIRVANE_FRAME_CALLBACK: "0" and "no": both off.
TEST(Ritmo, ApagadosNoCuentan) {
  EXPECT_FALSE(ritmo::modo_vsync_activo());
  const VentanaQuieta v;
  // Read before the calls too, so that a count already there is not blamed on them.
  EXPECT_EQ(ritmo::presentes_notificados(), 0u);
  ritmo::notificar_present(v);
  ritmo::notificar_present(v);
  EXPECT_EQ(ritmo::presentes_notificados(), 0u);
}

}  // namespace
