/*
 * Checks that the report reaches standard error, that the hook runs after it, and that the process
 * ends even when the hook returns. Death tests run their statement in a child process, so hooks
 * installed there never reach the other tests.
 */
#include "mirvane/ui/fatal/fatal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fatal = mirvane::ui::fatal;

namespace {

void gancho_101(std::string_view informe) noexcept {
  std::fprintf(stderr, "gancho: %.*s\n", static_cast<int>(informe.size()), informe.data());
  // Ends at once, without atexit handlers, before `error` can reach its abort.
  std::_Exit(101);
}

void gancho_que_vuelve(std::string_view) noexcept {}

TEST(FatalDeathTest, SinGanchoEscribeElInformeYAborta) {
  EXPECT_DEATH(fatal::error("model"), "error fatal: model");
}

TEST(FatalDeathTest, ElGanchoRecibeElInformeYTerminaElProceso) {
  EXPECT_EXIT(
      {
        fatal::instalar(&gancho_101);
        fatal::error("surface");
      },
      testing::ExitedWithCode(101), "error fatal: surface\ngancho: surface");
}

TEST(FatalDeathTest, UnGanchoQueVuelveAcabaEnAbort) {
  EXPECT_DEATH(
      {
        fatal::instalar(&gancho_que_vuelve);
        fatal::error("hal");
      },
      "error fatal: hal");
}

// Relies on starting with no hook, and the last call leaves none installed.
TEST(Fatal, InstalarDevuelveElGanchoAnterior) {
  EXPECT_EQ(fatal::instalar(&gancho_101), nullptr);
  EXPECT_EQ(fatal::instalar(&gancho_que_vuelve), &gancho_101);
  EXPECT_EQ(fatal::instalar(nullptr), &gancho_que_vuelve);
}

}  // namespace
