// The demo application end to end, each case under an X server of its own:
// what the window shows, and how the process ends.
#include <gtest/gtest.h>

#include "mirvane/runtime/tests/xvfb_p.hpp"
#include "platform/xvfb/xvfb.hpp"

namespace {

using runtime_test::Output;
using runtime_test::Process;
using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Each test gets its own X server, started while the fixture is built, and its own connection to
// it, dpy_. Commands go to the demo as lines on its stdin; results are read from the window's
// pixels, then from the exit code and the two output streams that wait_for() returns.
class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_) << "Xvfb no arrancó";
    dpy_ = runtime_test::conectar(x_->display());
    ASSERT_NE(dpy_, nullptr);
  }
  // GoogleTest runs this even when SetUp failed, so dpy_ may still be null. The connection closes
  // while x_ is alive, since members are destroyed only afterwards.
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
  }
  std::unique_ptr<Process> launch(std::vector<std::string> args = {}, Env env = {}) {
    env.insert(env.begin(), {"DISPLAY", x_->display()});
    return std::make_unique<Process>(MIRVANE_RUNTIME_DEMO, args, env);
  }
  Window window() { return runtime_test::wait_for_window(dpy_, "mirvane demo"); }

  std::optional<platform::xvfb::PrivateXvfb> x_ = platform::xvfb::PrivateXvfb::start();
  Display* dpy_ = nullptr;
};

TEST_F(Demo, ShowsTheModelColourAndClosingExitsWithZero) {
  auto p = launch();
  const Window w = window();
  // A zero window means none was found, and the X calls below need a real one. The process is
  // still running here, so only its stderr so far can be shown.
  ASSERT_NE(w, 0u) << p->err_so_far();
  // Away from the text: the model's initial blue, then what stdin asks for.
  EXPECT_TRUE(runtime_test::sample(dpy_, w, 300, 180, 0x0000FF))
      << std::hex << runtime_test::pixel(dpy_, w, 300, 180);
  p->linea("color 255 128 0");
  EXPECT_TRUE(runtime_test::sample(dpy_, w, 300, 180, 0xFF8000))
      << std::hex << runtime_test::pixel(dpy_, w, 300, 180);
  // The text is drawn in white over the fill near the top left.
  bool white = false;
  // Both loop conditions test the flag, so the scan stops at the first pure white pixel. Exact
  // equality means that blended glyph edges don't count.
  for (int y = 8; y < 30 && !white; ++y)
    for (int x = 8; x < 120 && !white; ++x) white = runtime_test::pixel(dpy_, w, x, y) == 0xFFFFFF;
  EXPECT_TRUE(white);
  runtime_test::save_ppm(dpy_, w, "mirvane_runtime_demo.ppm");
  runtime_test::close_window(dpy_, w);
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
}

TEST_F(Demo, ExitFromTheWorkerExitsWithZero) {
  auto p = launch();
  ASSERT_NE(window(), 0u) << p->err_so_far();
  p->linea("color 1 2 3");
  // Here the process ends through a stdin command; the window is never closed from outside, unlike
  // in the first test.
  p->linea("salir");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
}

TEST_F(Demo, FatalOnTheWorkerExitsWith101AfterTheReport) {
  auto p = launch();
  ASSERT_NE(window(), 0u) << p->err_so_far();
  p->linea("fatal");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 101) << s.err;
  EXPECT_NE(s.err.find("error fatal: fatal pedido desde el hilo trabajador"), std::string::npos)
      << s.err;
}

TEST_F(Demo, WithoutADisplayExitsWithThreeAndTheNotice) {
  // launch() would put the fixture's display in the environment, so the process is built directly,
  // with no value for DISPLAY.
  auto p = std::make_unique<Process>(MIRVANE_RUNTIME_DEMO, std::vector<std::string>{},
                                     Env{{"DISPLAY", std::nullopt}});
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 3) << s.err;
  EXPECT_NE(s.err.find("mirvane-ui · no pude crear el event loop ("), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("): no hay compositor/display accesible. Salgo sin panichear."),
            std::string::npos)
      << s.err;
}

TEST_F(Demo, ASecondRunExitsWithThreeAndTheNotice) {
  auto p = launch({"--dos-veces"});
  // No window is waited for. The notice begins like the one for a missing display, but its reason
  // in parentheses is left unchecked.
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 3) << s.err;
  EXPECT_NE(s.err.find("mirvane-ui · no pude crear el event loop ("), std::string::npos) << s.err;
}

TEST_F(Demo, AGlBackendThatCannotOpenExitsWith101) {
  auto p = launch({}, {{"MIRVANE_WGPU_BACKEND", "gl"}});
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 101) << s.err;
  EXPECT_NE(s.err.find("error fatal: hal: "), std::string::npos) << s.err;
}

TEST_F(Demo, ASlowInitIsAnnouncedUnlessTheWatchdogIsOff) {
  // The same 150 ms init runs twice. With the variable absent the notice must appear; with it at 0
  // the notice must be missing while the exit code stays 0.
  for (const bool off : {false, true}) {
    Env env;
    if (off) env.push_back({"MIRVANE_UI_SLOW_MS", "0"});
    auto p = launch({"--init-ms", "150"}, env);
    const Window w = window();
    ASSERT_NE(w, 0u) << p->err_so_far();
    p->linea("salir");
    const Output s = p->wait_for();
    EXPECT_EQ(s.codigo, 0) << s.err;
    const bool notified = s.err.find(" ms antes del primer cuadro") != std::string::npos;
    EXPECT_EQ(notified, !off) << s.err;
  }
}

TEST_F(Demo, ASlowUpdateIsAnnounced) {
  auto p = launch();
  ASSERT_NE(window(), 0u) << p->err_so_far();
  p->linea("lento 150");
  // Both commands are sent without waiting in between: the exit must still come after the slow
  // update has been reported.
  p->linea("salir");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.err.find("mirvane: update bloqueó el hilo de UI "), std::string::npos) << s.err;
}

TEST_F(Demo, AnEmptyTimingSwitchWritesTheSixMilestones) {
  auto p = launch({}, {{"MIRVANE_TIMING", ""}});
  const Window w = window();
  ASSERT_NE(w, 0u) << p->err_so_far();
  // Waiting for the blue fill proves that a frame reached the screen before the exit is asked for,
  // so the first-present milestone can be expected.
  EXPECT_TRUE(runtime_test::sample(dpy_, w, 150, 150, 0x0000FF));
  p->linea("salir");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
  for (const char* h : {"run:entrada", "resumed:entrada", "resumed:antes-de-Hal",
                        "resumed:Hal-listo", "resumed:renderer-listo", "primer-present"})
    EXPECT_NE(s.err.find(h), std::string::npos) << h << "\n" << s.err;
}

TEST_F(Demo, PerfReportsEveryOtherFrame) {
  auto p = launch({}, {{"MIRVANE_PERF", "2"}, {"MIRVANE_BOUNDARY_HINT", "2"}});
  const Window w = window();
  ASSERT_NE(w, 0u) << p->err_so_far();
  for (int i = 1; i <= 6; ++i) {
    p->linea("color " + std::to_string(16 * i) + " 0 0");
    // The red byte sits in bits 16 to 23: i = 1 sends red 16 and expects 0x100000, i = 6 sends 96
    // and expects 0x600000. Waiting for each colour keeps successive commands from sharing a
    // frame.
    EXPECT_TRUE(runtime_test::sample(dpy_, w, 150, 150, static_cast<unsigned long>(16 * i) << 16));
  }
  p->linea("salir");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
  EXPECT_NE(s.err.find("[mirvane-perf] "), std::string::npos) << s.err;
  EXPECT_NE(s.err.find(" | alloc n/a ("), std::string::npos) << s.err;
  // The boundary advice needs a still subtree of 16 nodes or more over 30
  // frames; the demo's two nodes never earn one.
  EXPECT_EQ(s.out.find("[mirvane] "), std::string::npos) << s.out;
}

TEST_F(Demo, AStillBlockOfNodesEarnsTheBoundaryAdviceOnStdout) {
  auto p = launch({"--nodos", "20"}, {{"MIRVANE_BOUNDARY_HINT", "2"}});
  const Window w = window();
  ASSERT_NE(w, 0u) << p->err_so_far();
  // Each colour is its own full frame (waited for on screen); the block
  // beside the greeting paints the same in all of them.
  for (int i = 1; i <= 32; ++i) {
    p->linea("color " + std::to_string(4 * i) + " 0 0");
    // A missed colour aborts the test, because the advice depends on the number of frames painted.
    // The 32 rounds pass the 30 frames needed, and 4 * i gives each its own red, up to 0x800000.
    ASSERT_TRUE(runtime_test::sample(dpy_, w, 300, 180, static_cast<unsigned long>(4 * i) << 16))
        << i << std::hex << " " << runtime_test::pixel(dpy_, w, 300, 180);
  }
  p->linea("salir");
  const Output s = p->wait_for();
  EXPECT_EQ(s.codigo, 0) << s.err;
  // The advice is looked for on stdout, whereas the perf lines of the previous test go to stderr.
  EXPECT_NE(s.out.find("[mirvane] "), std::string::npos) << s.out;
  EXPECT_NE(s.out.find(" nodos · ("), std::string::npos) << s.out;
}

}  // namespace
