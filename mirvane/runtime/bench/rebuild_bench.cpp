// The GPU stack rebuilt after a device loss at 1200 × 800, from the lost
// acquire to the next presented frame, split by step; and an empty secondary
// window drawn at 640 × 480. Starts an X server of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace {

using namespace mirvane::runtime;
namespace ev = windowing::ev;
namespace gpu = mirvane::gpu;
using Reloj = std::chrono::steady_clock;

struct BenchCanvas {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane rehacer bench"; }
  static std::pair<double, double> window_size() { return {1200.0, 800.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  static View<Msg> view(const Model&) {
    using platform::flexlayout::Length;
    platform::flexlayout::Style s;
    s.size = {Length::percent(100), Length::percent(100)};
    return View<Msg>().style(s).background({0.1f, 0.1f, 0.2f, 1.0f});
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

struct Overrides {
  windowing::SdlLoop* loop = nullptr;
  std::shared_ptr<ProxyQueue<int>> queue;
  std::unique_ptr<Runtime<BenchCanvas>> rt;
  std::string error;

  Overrides() {
    const auto& x = runtime_test::XvfbLoop::of_process();
    if (!x) {
      error = x.error();
      return;
    }
    loop = &(*x)->loop();
    queue = std::make_shared<ProxyQueue<int>>(loop->waker());
    rt = std::make_unique<Runtime<BenchCanvas>>(Handle<int>::proxy(queue));
    rt->resumed(*loop);
    if (!rt->state) error = "no window";
  }
  void redraw() { rt->window_event(*loop, rt->state->gfx.window->id(), ev::RedrawRequested{}); }
};

// The key of the secondary window that BM_SecundariaVacia keeps open.
constexpr std::uint64_t kSecondary = 1;

Overrides& env() {
  static Overrides e;
  return e;
}

bool ready(benchmark::State& state) {
  if (!env().error.empty()) {
    state.SkipWithError(env().error.c_str());
    return false;
  }
  return true;
}

// The rebuilds measure the main window alone, whichever benchmark ran before:
// with a secondary window open the whole rebuild does more, and the steps
// timed by hand would leave that window on the old device.
bool ready_without_secondary(benchmark::State& state) {
  if (!ready(state)) return false;
  auto& e = env();
  if (!e.rt->secondary.empty())
    e.rt->user_event(*e.loop, {UserEvent<int>::CloseWindow{kSecondary}});
  if (!e.rt->secondary.empty()) {
    state.SkipWithError("the secondary window stayed open");
    return false;
  }
  return true;
}

double ms(Reloj::time_point a, Reloj::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The whole rebuild through the runtime, then the next frame (full path).
void BM_RebuildUpToTheFrame(benchmark::State& state) {
  if (!ready_without_secondary(state)) return;
  auto& e = env();
  e.redraw();
  for (auto _ : state) {
    e.rt->state->frame.device_lost = true;
    e.rt->rebuild_gpu_after_device_loss();
    e.redraw();
  }
}
BENCHMARK(BM_RebuildUpToTheFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same steps one by one, each timed (counters in milliseconds).
void BM_RebuildPerStep(benchmark::State& state) {
  if (!ready_without_secondary(state)) return;
  auto& st = *env().rt->state;
  double release = 0, owner = 0, renderer = 0, compositors = 0, change = 0, cuadro = 0;
  for (auto _ : state) {
    const auto t0 = Reloj::now();
    st.gfx.surface->release_vk_surface();
    const auto t1 = Reloj::now();
    auto nuevo = gpu::Hal::recreate_for_window(st.gfx.window->gpu_window());
    const auto t2 = Reloj::now();
    if (!nuevo) {
      state.SkipWithError("recreate_for_window failed");
      return;
    }
    auto r = mirvane::gpu::upload::Renderer::new_(nuevo->first);
    const auto t3 = Reloj::now();
    if (!r) {
      state.SkipWithError("renderer failed");
      return;
    }
    st.gfx.overlay_compositor = gpu::passes::OverlayCompositor::new_(*nuevo->first.device);
    st.gfx.blur_compositor = gpu::passes::BlurCompositor::new_(*nuevo->first.device);
    st.gfx.color_compositor = gpu::passes::ColorFilterCompositor::new_(*nuevo->first.device);
    const auto t4 = Reloj::now();
    st.gfx.surface = std::make_unique<WinitUiSurface>(std::move(nuevo->second));
    st.gfx.renderer = std::move(*r);
    st.gfx.hal = std::move(nuevo->first);
    st.invalidar_render();
    st.frame.last.reset();
    const auto t5 = Reloj::now();
    env().redraw();
    const auto t6 = Reloj::now();
    release += ms(t0, t1);
    owner += ms(t1, t2);
    renderer += ms(t2, t3);
    compositors += ms(t3, t4);
    change += ms(t4, t5);
    cuadro += ms(t5, t6);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["soltar_ms"] = release / n;
  state.counters["hal_surface_ms"] = owner / n;
  state.counters["renderer_ms"] = renderer / n;
  state.counters["compositores_ms"] = compositors / n;
  state.counters["reemplazo_ms"] = change / n;
  state.counters["cuadro_ms"] = cuadro / n;
}
BENCHMARK(BM_RebuildPerStep)->Unit(benchmark::kMillisecond)->Iterations(20);

// For comparison: a full frame of the same window without a rebuild.
void BM_FullFrame(benchmark::State& state) {
  if (!ready(state)) return;
  auto& e = env();
  for (auto _ : state) {
    e.rt->dispatch_model(1);
    e.redraw();
  }
}
BENCHMARK(BM_FullFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// An empty secondary window at 640 × 480: acquire, mount, layout, paint,
// raster and present.
void BM_EmptySecondary(benchmark::State& state) {
  if (!ready(state)) return;
  auto& e = env();
  if (e.rt->secondary.empty())
    e.rt->user_event(*e.loop,
                     {UserEvent<int>::OpenWindow{"mirvane sec bench", kSecondary, 640, 480}});
  if (e.rt->secondary.empty()) {
    state.SkipWithError("no secondary window");
    return;
  }
  for (auto _ : state) render_secondary(*e.rt, 0);
}
BENCHMARK(BM_EmptySecondary)->Unit(benchmark::kMillisecond);

}  // namespace
