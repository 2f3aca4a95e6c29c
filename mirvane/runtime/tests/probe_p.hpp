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

namespace sonda {

using namespace mirvane::runtime;
namespace ev = windowing::ev;
namespace gpu = mirvane::gpu;

// What the probe application saw.
inline std::vector<mirvane::input::KeyEvent> TECLAS;
inline int INITS = 0;
// While set, a red box sits in the over layer at (100, 60), 40 by 30.
inline bool CON_OVER = false;

// The model picks the colour: even blue, odd magenta. A key press with Ctrl
// held adds 10; every key event is recorded.
struct Sonda {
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
    if (!CON_OVER) return v;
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
    TECLAS.push_back(k);
    if (k.state == mirvane::input::KeyState::Pressed && k.modifiers.ctrl) return 10;
    return std::nullopt;
  }
};

inline constexpr unsigned long kAzul = 0x0000FF;
inline constexpr unsigned long kMagenta = 0xFF00FF;

// Refuses the first `fallos` OS surfaces it is asked for.
class VentanaHalFallona final : public gpu::Window {
 public:
  explicit VentanaHalFallona(std::shared_ptr<gpu::Window> real) : real_(std::move(real)) {}
  std::pair<std::uint32_t, std::uint32_t> physical_size() const override {
    return real_->physical_size();
  }
  bool hidden() const override { return real_->hidden(); }
  platform::Result<VkSurfaceKHR, gpu::HalError> create_surface(VkInstance i) const override {
    if (fallos > 0) {
      --fallos;
      return platform::Err(gpu::HalError::create_surface("superficie negada por la prueba"));
    }
    return real_->create_surface(i);
  }
  mutable int fallos = 0;

 private:
  std::shared_ptr<gpu::Window> real_;
};

// Counts redraw requests; everything else goes to the real window.
class VentanaContada final : public windowing::UiWindow {
 public:
  explicit VentanaContada(std::shared_ptr<windowing::UiWindow> real)
      : real_(std::move(real)), hal_(std::make_shared<VentanaHalFallona>(real_->gpu_window())) {}
  std::uint32_t id() const override { return real_->id(); }
  void request_redraw() override {
    ++redibujos;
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
  VentanaHalFallona& hal_fallona() { return *hal_; }
  int redibujos = 0;

 private:
  std::shared_ptr<windowing::UiWindow> real_;
  std::shared_ptr<VentanaHalFallona> hal_;
};

// What a counted surface saw; outlives the surface, which a rebuild replaces.
struct Cuentas {
  int acquires = 0;
  int presents = 0;
  bool soltada = false;
};

// Counts acquires and presents of the surface it wraps.
class SuperficieContada final : public UiSurface {
 public:
  SuperficieContada(std::unique_ptr<UiSurface> real, std::shared_ptr<Cuentas> c)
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
    c_->soltada = true;
    real_->release_vk_surface();
  }

 private:
  std::unique_ptr<UiSurface> real_;
  std::shared_ptr<Cuentas> c_;
};

// The top-level window with that title.
inline Window buscar(Display* d, Window w, const std::string& titulo) {
  return prueba::buscar_ventana(d, w, titulo.c_str());
}

class ConRuntime : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The validation layer reads these when it first loads.
    validacion_ = "/tmp/mirvane-ui-validacion-" + std::to_string(getpid()) + ".txt";
    std::remove(validacion_.c_str());
    ajustes_ = "/tmp/mirvane-ui-validacion-" + std::to_string(getpid()) + ".ajustes";
    {
      std::ofstream f(ajustes_);
      f << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
        << "khronos_validation.report_flags = error,warn\n"
        << "khronos_validation.log_filename = " << validacion_ << "\n";
    }
    setenv("VK_LAYER_SETTINGS_PATH", ajustes_.c_str(), 1);
    const auto& x = prueba::XvfbLoop::of_process();
    ASSERT_TRUE(x) << x.error();
    x_ = *x;
    bucle_ = &x_->loop();
    dpy_ = prueba::conectar(x_->display());
    ASSERT_NE(dpy_, nullptr);
  }
  static void TearDownTestSuite() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    dpy_ = nullptr;
    std::remove(validacion_.c_str());
    std::remove(ajustes_.c_str());
  }
  void SetUp() override {
    ASSERT_NE(bucle_, nullptr);
    cola_ = std::make_shared<ColaProxy<int>>(bucle_->waker());
    rt_ = std::make_unique<Runtime<Sonda>>(Handle<int>::proxy(cola_));
    INITS = 0;
    CON_OVER = false;
    TECLAS.clear();
    validacion_desde_ = validacion().size();
  }
  void TearDown() override {
    rt_.reset();
    cola_->cerrar();
    const std::string v = validacion();
    EXPECT_EQ(v.substr(std::min(v.size(), validacion_desde_)), "")
        << "the validation layer complained";
  }

  static std::string validacion() {
    std::ifstream f(validacion_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  std::uint32_t id() const { return rt_->state ? rt_->state->gfx.window->id() : 0; }
  void redibujar() { rt_->window_event(*bucle_, id(), ev::RedrawRequested{}); }
  void redibujar_secundaria(std::size_t i) {
    rt_->window_event(*bucle_, rt_->secondary[i]->window->id(), ev::RedrawRequested{});
  }
  void evento_secundaria(std::size_t i, windowing::WindowEvent e) {
    rt_->window_event(*bucle_, rt_->secondary[i]->window->id(), std::move(e));
  }
  void abrir(std::string titulo, std::uint64_t key, std::uint32_t w = 120, std::uint32_t h = 80) {
    rt_->user_event(*bucle_, {UserEvent<int>::OpenWindow{std::move(titulo), key, w, h}});
  }
  void cerrar(std::uint64_t key) { rt_->user_event(*bucle_, {UserEvent<int>::CloseWindow{key}}); }

  VentanaContada& contar_principal() {
    auto v = std::make_shared<VentanaContada>(rt_->state->gfx.window);
    rt_->state->gfx.window = v;
    return *v;
  }
  VentanaContada& contar_secundaria(std::size_t i) {
    auto v = std::make_shared<VentanaContada>(rt_->secondary[i]->window);
    rt_->secondary[i]->window = v;
    return *v;
  }
  Cuentas& contar_superficie() {
    auto c = std::make_shared<Cuentas>();
    cuentas_.push_back(c);
    rt_->state->gfx.surface =
        std::make_unique<SuperficieContada>(std::move(rt_->state->gfx.surface), c);
    return *c;
  }

  // The X window with that title, redirected so that overlapping windows
  // keep their own content.
  static Window ventana_x(const std::string& titulo) {
    for (int i = 0; i < 500; ++i) {
      if (Window w = buscar(dpy_, DefaultRootWindow(dpy_), titulo)) {
        XCompositeRedirectWindow(dpy_, w, CompositeRedirectAutomatic);
        XSync(dpy_, False);
        return w;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  static bool muestra(Window w, unsigned long esperado, int x = 20, int y = 20) {
    for (int i = 0; i < 300; ++i) {
      if (prueba::pixel(dpy_, w, x, y) == esperado) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static inline prueba::XvfbLoop* x_ = nullptr;
  static inline windowing::SdlLoop* bucle_ = nullptr;
  static inline Display* dpy_ = nullptr;
  static inline std::string validacion_;
  static inline std::string ajustes_;
  std::size_t validacion_desde_ = 0;
  std::vector<std::shared_ptr<Cuentas>> cuentas_;
  std::shared_ptr<ColaProxy<int>> cola_;
  std::unique_ptr<Runtime<Sonda>> rt_;
};

}  // namespace sonda
