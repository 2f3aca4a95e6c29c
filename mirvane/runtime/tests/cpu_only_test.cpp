// Frames drawn by the CPU alone, in a real window under an X server of the
// test's own: no GPU device while no frame needs one, the over layer drawn
// onto the window's pixels, and the first frame that needs the GPU's passes
// bringing the GPU stack up, as a lost device does, and drawn on it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mirvane/gpu/host_surface.hpp"
#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

// Xlib last: its macros (None) clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace mirvane::runtime;
namespace fl = platform::flexlayout;

// A blue window with a grey box; 1 adds a red popup in the over layer, 2 a
// box under a backdrop blur.
struct Alone {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane cpu test"; }
  static std::pair<double, double> window_size() { return {160.0, 100.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  static View<Msg> view(const Model& m) {
    fl::Style root;
    root.size = {fl::Length::percent(100), fl::Length::percent(100)};
    fl::Style box;
    box.size = {fl::Length::px(40), fl::Length::px(20)};
    std::vector<View<Msg>> children;
    children.push_back(View<Msg>().style(box).background({0.5f, 0.5f, 0.5f, 1.0f}));
    if (m >= 1) {
      fl::Style pop;
      pop.position = fl::Position::Absolute;
      pop.inset.left = fl::Length::px(40);
      pop.inset.top = fl::Length::px(50);
      pop.size = {fl::Length::px(30), fl::Length::px(20)};
      children.push_back(View<Msg>().style(pop).background({1, 0, 0, 1}).over_layer(true));
    }
    if (m >= 2) children.push_back(View<Msg>().style(box).backdrop_blur(3.0f));
    return View<Msg>().style(root).background({0, 0, 1, 1}).children(std::move(children));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

class CpuOnlyXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mirvane::gpu::cpu_only()) << "MIRVANE_CPU_ONLY=1 expected";
    const auto& x = runtime_test::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    loop_ = &(*x)->loop();
    queue_ = std::make_shared<ProxyQueue<int>>(loop_->waker());
    rt_ = std::make_unique<Runtime<Alone>>(Handle<int>::proxy(queue_));
    rt_->resumed(*loop_);
    ASSERT_TRUE(rt_->state);
    const auto w = rt_->state->gfx.window->gpu_window()->x11();
    ASSERT_TRUE(w);
    window_ = w->window;
    display_ = XOpenDisplay(w->display.c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    rt_.reset();
    queue_->close();
    if (display_) XCloseDisplay(display_);
  }
  void redraw() {
    rt_->window_event(*loop_, rt_->state->gfx.window->id(), windowing::ev::RedrawRequested{});
  }
  // The window's pixel as 0xRRGGBB, once the server shows `expected` there.
  bool shows(int x, int y, unsigned long expected) {
    unsigned long p = ~0ul;
    for (int i = 0; i < 200 && p != expected; ++i) {
      XSync(display_, False);
      XImage* img = XGetImage(display_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
      if (img) {
        p = XGetPixel(img, 0, 0) & 0xFFFFFFul;
        XDestroyImage(img);
      }
      if (p != expected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return p == expected;
  }

  windowing::SdlLoop* loop_ = nullptr;
  std::shared_ptr<ProxyQueue<int>> queue_;
  std::unique_ptr<Runtime<Alone>> rt_;
  Display* display_ = nullptr;
  ::Window window_ = 0;
};

TEST_F(CpuOnlyXvfb, NoDeviceWhileNoFrameNeedsOne) {
  auto& st = *rt_->state;
  EXPECT_FALSE(st.gfx.hal.device);
  redraw();
  ASSERT_TRUE(st.frame.last);
  EXPECT_FALSE(st.frame.last->gpu_passes);
  EXPECT_TRUE(shows(100, 80, 0x0000ff));
  EXPECT_TRUE(shows(10, 10, 0x808080));
  // Nothing changed: presented again from the scene alone.
  redraw();
  EXPECT_FALSE(st.gfx.hal.device);
  EXPECT_TRUE(shows(10, 10, 0x808080));
}

TEST_F(CpuOnlyXvfb, TheOverLayerIsDrawnOntoThePixels) {
  auto& st = *rt_->state;
  redraw();
  rt_->dispatch_model(1);
  redraw();
  EXPECT_FALSE(st.gfx.hal.device);
  EXPECT_FALSE(st.frame.over.over_scratch);
  // Drawn over the scene: a frame from the scene alone would lose it.
  EXPECT_TRUE(st.frame.last->gpu_passes);
  EXPECT_TRUE(shows(50, 60, 0xff0000));
  EXPECT_TRUE(shows(100, 80, 0x0000ff));
  // Gone again with the next frame that does not draw it.
  rt_->dispatch_model(-1);
  redraw();
  EXPECT_TRUE(shows(50, 60, 0x0000ff));
}

TEST_F(CpuOnlyXvfb, AFrameThatNeedsTheGpuBringsItUpAndIsDrawnOnIt) {
  auto& st = *rt_->state;
  redraw();
  rt_->dispatch_model(2);
  redraw();  // brings the stack up, draws nothing
  ASSERT_TRUE(rt_->state);
  EXPECT_TRUE(rt_->state->gfx.hal.device);
  EXPECT_FALSE(rt_->state->frame.device_lost);
  redraw();
  ASSERT_TRUE(rt_->state->frame.last);
  EXPECT_TRUE(rt_->state->frame.last->gpu_passes);
  EXPECT_TRUE(shows(50, 60, 0xff0000));
  EXPECT_TRUE(shows(100, 80, 0x0000ff));
  (void)st;
}

}  // namespace
