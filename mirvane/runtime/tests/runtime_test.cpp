// The runtime driven by hand under an X server of the test's own: a real
// window and GPU stack, events fed one by one, and a surface that fails.
#include "mirvane/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace {

using namespace mirvane::runtime;
namespace ev = windowing::ev;

int INITS = 0;
int VIEWS = 0;

struct Counter {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane runtime test"; }
  static std::pair<double, double> window_size() { return {160.0, 100.0}; }
  static Model init(const Handle<Msg>&) {
    ++INITS;
    return 0;
  }
  static View<Msg> view(const Model& m) {
    ++VIEWS;
    using platform::flexlayout::Length;
    platform::flexlayout::Style s;
    s.size = {Length::percent(100), Length::percent(100)};
    return View<Msg>().style(s).background({static_cast<float>(m % 2), 0.0f, 1.0f, 1.0f});
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

// Refuses the first close request with a message, then lets the window go;
// keeps the last model it saw on a forced exit.
std::optional<int> SEEN_AT_EXIT;
struct Guard : Counter {
  static std::optional<Msg> on_close_request(const Model& m) {
    if (m == 0) return 1;
    return std::nullopt;
  }
  static void on_forced_exit(const Model& m) { SEEN_AT_EXIT = m; }
};

// The real loop's windows; an exit only counted.
class CountingLoop final : public windowing::ActiveLoop {
 public:
  explicit CountingLoop(windowing::ActiveLoop& real) : real_(real) {}
  void exit() override { ++outputs; }
  platform::Result<std::shared_ptr<windowing::UiWindow>, std::string> create_window(
      const std::string& title, double ancho, double alto) override {
    return real_.create_window(title, ancho, alto);
  }
  int outputs = 0;

 private:
  windowing::ActiveLoop& real_;
};

// Fails the next `fallos` acquires, then passes through.
class Failing final : public UiSurface {
 public:
  Failing(std::unique_ptr<UiSurface> real, int failures)
      : real_(std::move(real)), failures_(failures) {}
  void resize(std::uint32_t w, std::uint32_t h) override { real_->resize(w, h); }
  platform::Result<mirvane::gpu::Frame, mirvane::gpu::SurfaceError> acquire() override {
    ++acquires;
    if (failures_ > 0) {
      --failures_;
      return platform::Err(mirvane::gpu::SurfaceError(mirvane::gpu::SurfaceError::Kind::Timeout));
    }
    return real_->acquire();
  }
  void present(mirvane::gpu::Frame f, const mirvane::gpu::Hal& hal) override {
    ++presents;
    real_->present(std::move(f), hal);
  }
  std::pair<std::uint32_t, std::uint32_t> configured_size() const override {
    return real_->configured_size();
  }
  int acquires = 0;
  int presents = 0;

 private:
  std::unique_ptr<UiSurface> real_;
  int failures_;
};

class RuntimeXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& x = runtime_test::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    loop_ = &(*x)->loop();
    queue_ = std::make_shared<ProxyQueue<int>>(loop_->waker());
    rt_ = std::make_unique<Runtime<Counter>>(Handle<int>::proxy(queue_));
    INITS = VIEWS = 0;
  }
  void TearDown() override {
    rt_.reset();
    queue_->close();
  }
  void redraw() { rt_->window_event(*loop_, id(), ev::RedrawRequested{}); }
  std::uint32_t id() const { return rt_->state ? rt_->state->gfx.window->id() : 0; }
  Failing& with_failures(int n) {
    auto f = std::make_unique<Failing>(std::move(rt_->state->gfx.surface), n);
    Failing& r = *f;
    rt_->state->gfx.surface = std::move(f);
    return r;
  }

  windowing::SdlLoop* loop_ = nullptr;
  std::shared_ptr<ProxyQueue<int>> queue_;
  std::unique_ptr<Runtime<Counter>> rt_;
};

TEST_F(RuntimeXvfb, AStillWindowTakesTheRetainedPathUntilAMessage) {
  rt_->resumed(*loop_);
  ASSERT_TRUE(rt_->state);
  EXPECT_EQ(INITS, 1);
  Failing& s = with_failures(0);
  redraw();  // the first frame is a full one
  EXPECT_EQ(VIEWS, 1);
  EXPECT_TRUE(rt_->state->frame.render_cache);
  ASSERT_TRUE(rt_->state->frame.last);
  redraw();  // nothing changed: presented again without the application
  redraw();
  EXPECT_EQ(VIEWS, 1);
  EXPECT_EQ(s.presents, 3);
  // A message drops the caches and parks the list: the next frame is full.
  rt_->dispatch_model(1);
  EXPECT_FALSE(rt_->state->frame.render_cache);
  EXPECT_TRUE(rt_->state->text.recycled_mounted);
  EXPECT_EQ(*rt_->state->model, 1);
  redraw();
  EXPECT_EQ(VIEWS, 2);
  // A resize (0 × 0 included) changes the configured size: full again.
  rt_->window_event(*loop_, id(), ev::Resized{0, 0});
  redraw();
  EXPECT_EQ(VIEWS, 3);
  EXPECT_EQ(s.presents, 5);
}

TEST_F(RuntimeXvfb, FailedAcquiresAreAnnouncedThreeTimesThenTheStackIsRebuilt) {
  rt_->resumed(*loop_);
  ASSERT_TRUE(rt_->state);
  with_failures(8);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 7; ++i) {
    redraw();
    EXPECT_FALSE(rt_->state->frame.device_lost) << i;
  }
  EXPECT_EQ(rt_->state->frame.acquire_failures, 7u);
  // The frame alone: the event handler would rebuild the stack right away.
  handle_redraw(*rt_->state, rt_->handle, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(rt_->state->frame.device_lost);
  EXPECT_EQ(rt_->state->frame.acquire_failures, 0u);
  EXPECT_EQ(VIEWS, 0);
  const std::string expected =
      "mirvane-ui: acquire falló (Timeout), salteo el frame (1/8)\n"
      "mirvane-ui: acquire falló (Timeout), salteo el frame (2/8)\n"
      "mirvane-ui: acquire falló (Timeout), salteo el frame (3/8)\n"
      "mirvane-ui: 8 acquire fallidos seguidos (último: Timeout) → rehago el stack GPU\n";
  EXPECT_EQ(err, expected);
  // The next acquire succeeds and draws a full frame.
  rt_->state->frame.device_lost = false;
  redraw();
  EXPECT_EQ(VIEWS, 1);
}

TEST_F(RuntimeXvfb, SuspendParksTheModelAndMessagesMeanwhileAreLost) {
  rt_->resumed(*loop_);
  rt_->dispatch_model(5);
  rt_->resumed(*loop_);  // a resume with a window changes nothing
  EXPECT_EQ(INITS, 1);
  rt_->suspended();
  EXPECT_FALSE(rt_->state);
  ASSERT_TRUE(rt_->pending_model);
  rt_->dispatch_model(100);
  rt_->window_event(*loop_, 1, ev::CloseRequested{});  // no window: ignored
  EXPECT_EQ(*rt_->pending_model, 5);
  rt_->resumed(*loop_);
  EXPECT_EQ(INITS, 1);
  ASSERT_TRUE(rt_->state);
  EXPECT_EQ(*rt_->state->model, 5);
  EXPECT_FALSE(rt_->pending_model);
}

TEST_F(RuntimeXvfb, UserEventsFromTheQueueAreDispatchedInOrder) {
  rt_->resumed(*loop_);
  const Handle<int> h = rt_->handle;
  std::thread t([h] {
    for (int i = 1; i <= 100; ++i) h.send(i);
  });
  t.join();
  auto pick = h.pick_file();
  rt_->wake(*loop_);
  EXPECT_EQ(*rt_->state->model, 5050);
  EXPECT_EQ(pick.get(), std::nullopt);
}

TEST_F(RuntimeXvfb, TheApplicationMayKeepTheWindowOnACloseRequest) {
  CountingLoop loop(*loop_);
  auto queue = std::make_shared<ProxyQueue<int>>(loop_->waker());
  Runtime<Guard> rt(Handle<int>::proxy(queue));
  rt.resumed(loop);
  ASSERT_TRUE(rt.state);
  const std::uint32_t w = rt.state->gfx.window->id();
  rt.window_event(loop, w, ev::CloseRequested{});
  EXPECT_EQ(loop.outputs, 0);
  EXPECT_EQ(*rt.state->model, 1);  // its message was dispatched
  rt.window_event(loop, w, ev::CloseRequested{});
  EXPECT_EQ(loop.outputs, 1);
  EXPECT_EQ(*rt.state->model, 1);
  // A forced exit hands the application its model, parked or not.
  rt.forced_exit();
  EXPECT_EQ(SEEN_AT_EXIT, 1);
  rt.suspended();
  rt.pending_model = 7;
  rt.forced_exit();
  EXPECT_EQ(SEEN_AT_EXIT, 7);
  queue->close();
}

TEST_F(RuntimeXvfb, WithoutItsOwnHookACloseRequestEndsTheLoop) {
  CountingLoop loop(*loop_);
  rt_->resumed(loop);
  ASSERT_TRUE(rt_->state);
  rt_->window_event(loop, id(), ev::CloseRequested{});
  EXPECT_EQ(loop.outputs, 1);
  rt_->forced_exit();  // no hook: nothing happens
}

}  // namespace
