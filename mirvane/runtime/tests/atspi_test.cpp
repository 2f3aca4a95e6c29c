// The probe's accessible tree as an assistive client sees it: a private
// session bus (with the accessibility bus and registry it starts), a private
// X server, and pyatspi driving the probe. A missing tool fails the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "mirvane/runtime/tests/xvfb_p.hpp"
#include "platform/xvfb/xvfb.hpp"

namespace {

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

TEST(Atspi, AClientReadsTheProbesTreeAndClicksItsButton) {
  ASSERT_EQ(access("/usr/bin/dbus-run-session", X_OK), 0)
      << "dbus-run-session is missing (package dbus-daemon)";
  ASSERT_EQ(access("/usr/bin/python3", X_OK), 0) << "/usr/bin/python3 is missing";
  ASSERT_EQ(access("/usr/libexec/at-spi-bus-launcher", X_OK), 0)
      << "the accessibility bus launcher is missing (package at-spi2-core)";
  const auto x = platform::xvfb::PrivateXvfb::start();
  ASSERT_TRUE(x) << "Xvfb did not start";
  // The session's bus is the private one; nothing of the caller's leaks in.
  runtime_test::Process p(
      "/usr/bin/dbus-run-session",
      {"--", "/usr/bin/python3", MIRVANE_RUNTIME_ATSPI_CLIENT, MIRVANE_RUNTIME_ATSPI_PROBE},
      Env{{"DISPLAY", x->display()},
          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
          {"AT_SPI_BUS_ADDRESS", std::nullopt},
          {"NO_AT_BRIDGE", "1"}});
  const runtime_test::Output s = p.wait_for(std::chrono::milliseconds(28000));
  EXPECT_EQ(s.codigo, 0) << "stdout:\n" << s.out << "\nstderr:\n" << s.err;
}

}  // namespace
