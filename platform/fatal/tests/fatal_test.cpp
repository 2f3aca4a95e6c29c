/*
 * Checks how a fatal error ends the process, with and without a hook. The death tests run their
 * statement in a child process, so hooks installed there do not reach the test process.
 */
#include "platform/fatal/fatal.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fatal = platform::fatal;

namespace {

void hook_exits_101(std::string_view report) noexcept {
  // The precision bounds the print, as a string_view need not end in NUL.
  std::fprintf(stderr, "hook: %.*s\n", static_cast<int>(report.size()), report.data());
  std::_Exit(101);
}

void hook_that_returns(std::string_view) noexcept {}

TEST(FatalDeathTest, WithoutAHookWritesTheReportAndAborts) {
  EXPECT_DEATH(platform::fatal::error("model"), "error fatal: model");
}

TEST(FatalDeathTest, TheHookGetsTheReportAndEndsTheProcess) {
  EXPECT_EXIT(
      {
        platform::fatal::install(&hook_exits_101);
        platform::fatal::error("surface");
      },
      testing::ExitedWithCode(101), "error fatal: surface\nhook: surface");
}

TEST(FatalDeathTest, AHookThatReturnsEndsInAbort) {
  EXPECT_DEATH(
      {
        platform::fatal::install(&hook_that_returns);
        platform::fatal::error("hal");
      },
      "error fatal: hal");
}

TEST(Fatal, InstallReturnsThePreviousHook) {
  // Expects nullptr, so nothing may have left a hook installed in this process before; the last
  // call clears it again.
  EXPECT_EQ(platform::fatal::install(&hook_exits_101), nullptr);
  EXPECT_EQ(platform::fatal::install(&hook_that_returns), &hook_exits_101);
  EXPECT_EQ(platform::fatal::install(nullptr), &hook_that_returns);
}

}  // namespace
