// The runtime driven by hand on an X server of the test executable's own, with
// a probe application, windows that count redraw requests and can refuse
// surfaces, surfaces that count presents, and what reached the screen read
// back from the server. Validation-layer messages are collected in a file of
// the process's own and any of them fails the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mirvane/gpu/surface.hpp"
#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

// Last: Xlib's macros (Status, None, ...) would break the headers above.
#include <X11/extensions/Xcomposite.h>

#include "mirvane/runtime/tests/xvfb_p.hpp"

namespace probe {

using namespace mirvane::runtime;
namespace ev = windowing::ev;
namespace gpu = mirvane::gpu;

// What the probe application saw.
inline std::vector<mirvane::input::KeyEvent> KEYS;
inline int INITS = 0;
// While set, a red box sits in the over layer at (100, 60), 40 by 30.
inline bool WITH_OVER = false;

// The model picks the colour: even blue, odd magenta. A key press with Ctrl
// held adds 10; every key event is recorded.
struct Probe {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane sonda"; }
  static std::pair<double, double> window_size() { return {160.0, 100.0}; }
  static Model init(const Handle<Msg>&) {
    ++INITS;
    return 0;
  }
  static View<Msg> view(const Model& m) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style s;
    s.size = {Length::percent(100), Length::percent(100)};
    View<Msg> v = View<Msg>().style(s).background({static_cast<float>(m % 2), 0.0f, 1.0f, 1.0f});
    if (!WITH_OVER) return v;
    platform::flexlayout::Style caja;
    caja.position = platform::flexlayout::Position::Absolute;
    caja.inset.left = Length::px(100);
    caja.inset.top = Length::px(60);
    caja.size = {Length::px(40), Length::px(30)};
    std::vector<View<Msg>> hijos;
    hijos.push_back(View<Msg>().style(caja).background({1, 0, 0, 1}).over_layer(true));
    return std::move(v).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent& k) {
    KEYS.push_back(k);
    if (k.state == mirvane::input::KeyState::Pressed && k.modifiers.ctrl) return 10;
    return std::nullopt;
  }
};

inline constexpr unsigned long kBlue = 0x0000FF;
inline constexpr unsigned long kMagentaColor = 0xFF00FF;

// Refuses the first `fallos` OS surfaces it is asked for.
class FailingGpuWindow final : public gpu::Window {
 public:
  explicit FailingGpuWindow(std::shared_ptr<gpu::Window> real) : real_(std::move(real)) {}
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override {
    return real_->physical_size();
  }
  bool hidden() const override { return real_->hidden(); }
  platform::Result<VkSurfaceKHR, gpu::HalError> create_surface(VkInstance i) const override {
    if (failures > 0) {
      --failures;
      return platform::Err(gpu::HalError::create_surface("superficie negada por la prueba"));
    }
    return real_->create_surface(i);
  }
  mutable int failures = 0;

 private:
  std::shared_ptr<gpu::Window> real_;
};

// Counts redraw requests; everything else goes to the real window.
class CountingWindow final : public windowing::UiWindow {
 public:
  explicit CountingWindow(std::shared_ptr<windowing::UiWindow> real)
      : real_(std::move(real)), hal_(std::make_shared<FailingGpuWindow>(real_->gpu_window())) {}
  std::uint32_t id() const override { return real_->id(); }
  void request_redraw() override {
    ++redraws;
    real_->request_redraw();
  }
  void show() override { real_->show(); }
  void set_minimized(bool on) override { real_->set_minimized(on); }
  void set_fullscreen(bool on) override { real_->set_fullscreen(on); }
  void activate() override { real_->activate(); }
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override {
    return real_->physical_size();
  }
  std::shared_ptr<gpu::Window> gpu_window() const override { return hal_; }
  FailingGpuWindow& failing_gpu() { return *hal_; }
  int redraws = 0;

 private:
  std::shared_ptr<windowing::UiWindow> real_;
  std::shared_ptr<FailingGpuWindow> hal_;
};

// What a counted surface saw; outlives the surface, which a rebuild replaces.
struct Counts {
  int acquires = 0;
  int presents = 0;
  bool released = false;
};

// Counts acquires and presents of the surface it wraps.
class CountingSurface final : public UiSurface {
 public:
  CountingSurface(std::unique_ptr<UiSurface> real, std::shared_ptr<Counts> c)
      : real_(std::move(real)), c_(std::move(c)) {}
  void resize(std::uint32_t w, std::uint32_t h) override { real_->resize(w, h); }
  platform::Result<gpu::Frame, gpu::SurfaceError> acquire() override {
    ++c_->acquires;
    return real_->acquire();
  }
  void present(gpu::Frame f, const gpu::Hal& h) override {
    ++c_->presents;
    real_->present(std::move(f), h);
  }
  std::pair<std::uint32_t, std::uint32_t> configured_size() const override {
    return real_->configured_size();
  }
  void release_vk_surface() override {
    c_->released = true;
    real_->release_vk_surface();
  }

 private:
  std::unique_ptr<UiSurface> real_;
  std::shared_ptr<Counts> c_;
};

// The top-level window with that title.
inline Window buscar(Display* d, Window w, const std::string& title) {
  return runtime_test::find_window(d, w, title.c_str());
}

class WithRuntime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The validation layer reads these when it first loads.
    validation_path_ = "/tmp/mirvane-ui-validacion-" + std::to_string(getpid()) + ".txt";
    std::remove(validation_path_.c_str());
    settings_ = "/tmp/mirvane-ui-validacion-" + std::to_string(getpid()) + ".ajustes";
    {
      std::ofstream f(settings_);
      f << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.report_flags = error,warn\n"
        << "khronos_validation.log_filename = " << validation_path_ << "\n";
    }
    setenv("VK_LAYER_SETTINGS_PATH", settings_.c_str(), 1);
    const auto& x = runtime_test::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    x_ = *x;
    loop_ = &x_->loop();
    dpy_ = runtime_test::conectar(x_->display());
    ASSERT_NE(dpy_, nullptr);
  }
  static void TearDownTestSuite() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    std::remove(validation_path_.c_str());
    std::remove(settings_.c_str());
  }
  void SetUp() override {
    ASSERT_NE(loop_, nullptr);
    queue_ = std::make_shared<ProxyQueue<int>>(loop_->waker());
    rt_ = std::make_unique<Runtime<Probe>>(Handle<int>::proxy(queue_));
    INITS = 0;
    WITH_OVER = false;
    KEYS.clear();
    validation_from_ = validation().size();
  }
  void TearDown() override {
    rt_.reset();
    queue_->close();
    const std::string v = validation();
    EXPECT_EQ(v.substr(std::min(v.size(), validation_from_)), "")
        << "the validation layer complained";
  }

  static std::string validation() {
    std::ifstream f(validation_path_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::uint32_t id() const { return rt_->state ? rt_->state->gfx.window->id() : 0; }
  void redraw() { rt_->window_event(*loop_, id(), ev::RedrawRequested{}); }
  void redraw_secondary(std::size_t i) {
    rt_->window_event(*loop_, rt_->secondary[i]->window->id(), ev::RedrawRequested{});
  }
  void secondary_event(std::size_t i, windowing::WindowEvent e) {
    rt_->window_event(*loop_, rt_->secondary[i]->window->id(), std::move(e));
  }
  void abrir(std::string title, std::uint64_t key, std::uint32_t w = 120, std::uint32_t h = 80) {
    rt_->user_event(*loop_, {UserEvent<int>::OpenWindow{std::move(title), key, w, h}});
  }
  void close_window(std::uint64_t key) {
    rt_->user_event(*loop_, {UserEvent<int>::CloseWindow{key}});
  }

  CountingWindow& count_main() {
    auto v = std::make_shared<CountingWindow>(rt_->state->gfx.window);
    rt_->state->gfx.window = v;
    return *v;
  }
  CountingWindow& count_secondary(std::size_t i) {
    auto v = std::make_shared<CountingWindow>(rt_->secondary[i]->window);
    rt_->secondary[i]->window = v;
    return *v;
  }
  Counts& count_surface() {
    auto c = std::make_shared<Counts>();
    cuentas_.push_back(c);
    rt_->state->gfx.surface =
        std::make_unique<CountingSurface>(std::move(rt_->state->gfx.surface), c);
    return *c;
  }

  // The X window with that title, redirected so that overlapping windows
  // keep their own content.
  static Window x_window(const std::string& title) {
    for (int i = 0; i < 500; ++i) {
      if (Window w = buscar(dpy_, DefaultRootWindow(dpy_), title)) {
        XCompositeRedirectWindow(dpy_, w, CompositeRedirectAutomatic);
        XSync(dpy_, False);
        return w;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  static bool sample(Window w, unsigned long expected, int x = 20, int y = 20) {
    for (int i = 0; i < 300; ++i) {
      if (runtime_test::pixel(dpy_, w, x, y) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static inline runtime_test::XvfbLoop* x_ = nullptr;
  static inline windowing::SdlLoop* loop_ = nullptr;
  static inline Display* dpy_ = nullptr;
  static inline std::string validation_path_;
  static inline std::string settings_;
  std::size_t validation_from_ = 0;
  std::vector<std::shared_ptr<Counts>> cuentas_;
  std::shared_ptr<ProxyQueue<int>> queue_;
  std::unique_ptr<Runtime<Probe>> rt_;
};

}  // namespace probe
