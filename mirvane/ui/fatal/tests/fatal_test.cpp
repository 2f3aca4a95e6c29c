#include "mirvane/ui/fatal/fatal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fatal = mirvane::ui::fatal;

namespace {

void exit_with_101(std::string_view texto) {
  std::fprintf(stderr, "hook:%.*s\n", static_cast<int>(texto.size()), texto.data());
  std::_Exit(101);
}

void returning_hook(std::string_view) {}

}  // namespace

TEST(FatalDeathTest, WithoutHookWritesTheTextAndAborts) {
  EXPECT_DEATH(fatal::terminar("layout leaf: flexlayout: invalid node"),
               "layout leaf: flexlayout: invalid node");
}

TEST(FatalDeathTest, HookEndsTheProcessWithItsOwnCode) {
  EXPECT_EXIT(
      {
        fatal::instalar_hook(exit_with_101);
        fatal::terminar("model");
      },
      testing::ExitedWithCode(101), "model\nhook:model");
}

TEST(FatalDeathTest, AHookThatReturnsStillAborts) {
  EXPECT_DEATH(
      {
        fatal::instalar_hook(returning_hook);
        fatal::terminar("layout memo");
      },
      "layout memo");
}

TEST(Fatal, InstallReturnsThePreviousHook) {
  const fatal::Hook before = fatal::instalar_hook(returning_hook);
  EXPECT_EQ(fatal::hook_actual(), &returning_hook);
  EXPECT_EQ(fatal::instalar_hook(before), &returning_hook);
  EXPECT_EQ(fatal::hook_actual(), before);
}
