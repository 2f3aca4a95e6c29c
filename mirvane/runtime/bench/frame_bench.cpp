// Frames of a real 1200 × 800 window on the software GPU: the retained
// redraw, the view-to-scene pipeline of 1,000 nodes with one text changed,
// and full frames. Needs an X server in DISPLAY (one per process: the
// event loop is made once and lives to the end).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/runtime/frame.hpp"
#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"

namespace {

using namespace mirvane::runtime;
namespace ev = windowing::ev;

constexpr int kNodes = 1000;
int VIEWS = 0;

// 1,000 small texts in wrapped rows, each its own repaint boundary; the
// first one shows the model, so a message changes exactly one text.
struct Thousand {
  using Msg = int;
  using Model = int;
  static std::string window_title() { return "mirvane redraw bench"; }
  static std::pair<double, double> window_size() { return {1200.0, 800.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  static View<Msg> view(const Model& m) {
    ++VIEWS;
    using platform::flexlayout::Length;
    platform::flexlayout::Style raiz;
    raiz.size = {Length::percent(100), Length::percent(100)};
    raiz.flex_wrap = platform::flexlayout::FlexWrap::Wrap;
    raiz.align_items = platform::flexlayout::Align::FlexStart;
    platform::flexlayout::Style cell;
    cell.size = {Length::px(40), Length::px(18)};
    std::vector<View<Msg>> hijos;
    hijos.reserve(kNodes);
    for (int i = 0; i < kNodes; ++i) {
      std::string t = i == 0 ? std::to_string(m) : std::to_string(i);
      hijos.push_back(View<Msg>()
                          .text_aligned(std::move(t), 12.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0)
                          .style(cell)
                          .repaint_boundary(static_cast<std::uint64_t>(i) + 1));
    }
    return View<Msg>().style(raiz).background({0.1f, 0.1f, 0.2f, 1.0f}).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

struct Overrides {
  windowing::SdlLoop* loop = nullptr;
  std::shared_ptr<ProxyQueue<int>> queue;
  std::unique_ptr<Runtime<Thousand>> rt;
  std::string error;

  Overrides() {
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    if (!std::getenv("DISPLAY")) {
      error = "DISPLAY is not set (start an Xvfb)";
      return;
    }
    auto b = windowing::SdlLoop::create();
    if (!b) {
      error = b.error();
      return;
    }
    loop = b->release();
    queue = std::make_shared<ProxyQueue<int>>(loop->waker());
    rt = std::make_unique<Runtime<Thousand>>(Handle<int>::proxy(queue));
    rt->resumed(*loop);
    if (!rt->state) error = "no window";
  }
  void redraw() { rt->window_event(*loop, rt->state->gfx.window->id(), ev::RedrawRequested{}); }
};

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

// Nothing changed since the last full frame: the kept scene is rastered
// and presented again without calling the application.
void BM_RetainedRedraw(benchmark::State& state) {
  if (!ready(state)) return;
  auto& e = env();
  e.rt->dispatch_model(1);
  e.redraw();
  const int views = VIEWS;
  for (auto _ : state) e.redraw();
  if (VIEWS != views) state.SkipWithError("the retained path called view");
}
BENCHMARK(BM_RetainedRedraw)->Unit(benchmark::kMillisecond);

// One text changed among 1,000 nodes: view, retained mount recycling the
// last list and layout, layout, and paint into the scene through the
// repaint cache. The runtime's own pieces on the runtime's own state, in
// the order the full frame calls them; raster and present are left out.
void BM_ThousandNodesOneText(benchmark::State& state) {
  if (!ready(state)) return;
  auto& st = *env().rt->state;
  const auto [w, h] = st.gfx.surface->configured_size();
  const float Wf = static_cast<float>(w), Hf = static_cast<float>(h);
  std::uint64_t hits = 0, misses = 0;
  for (auto _ : state) {
    *st.model += 1;
    st.invalidar_render();
    View<int> view = resolve_layout_builders<Thousand>(*st.model, Wf, Hf, st.text.typesetter);
    std::vector<mirvane::mount::MemoBuilderRecord<int>> memos;
    mirvane::mount::memo::take_memo_builders(view, memos);
    auto rm = mirvane::mount::retained::mount_incremental_reciclando(
        st.text.layout_tree, std::move(view), std::exchange(st.text.retained_layout, std::nullopt),
        std::exchange(st.text.recycled_mounted, std::nullopt));
    st.text.retained_layout = std::move(rm.retained);
    auto computed = st.text.layout_tree.compute_with_measure_reciclando(
        rm.mounted.root, Wf, Hf,
        mirvane::mount::measure::leaf_measure(st.text.typesetter, rm.mounted, true),
        std::exchange(st.text.recycled_layout, std::nullopt));
    if (!computed) {
      state.SkipWithError("layout failed");
      return;
    }
    const auto h0 = st.frame.repaint_cache.hits(), m0 = st.frame.repaint_cache.misses();
    st.frame.scene.reset();
    mirvane::paint::cache::paint_cached(st.frame.scene, rm.mounted.nodes, *computed,
                                        st.text.typesetter, std::nullopt, std::nullopt,
                                        st.frame.repaint_cache);
    hits += st.frame.repaint_cache.hits() - h0;
    misses += st.frame.repaint_cache.misses() - m0;
    benchmark::DoNotOptimize(st.frame.scene);
    // Kept for the next round to recycle, as a frame leaves them.
    st.text.recycled_mounted = std::move(rm.mounted);
    st.text.recycled_layout = std::move(*computed);
  }
  state.counters["nodos"] = kNodes + 1;
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
  state.counters["misses"] =
      benchmark::Counter(static_cast<double>(misses), benchmark::Counter::kAvgIterations);
  // Leave the runtime with a frame of its own again.
  env().rt->dispatch_model(0);
  env().redraw();
}
BENCHMARK(BM_ThousandNodesOneText)->Unit(benchmark::kMillisecond);

// Full frames through the runtime's redraw, the application called each
// time: with the model unchanged (every boundary a cache hit), and with
// one text changed by a message.
void full_frame(benchmark::State& state, int change) {
  if (!ready(state)) return;
  auto& e = env();
  auto& st = *e.rt->state;
  const int views = VIEWS;
  const auto h0 = st.frame.repaint_cache.hits(), m0 = st.frame.repaint_cache.misses();
  for (auto _ : state) {
    if (change != 0)
      e.rt->dispatch_model(change);
    else
      st.invalidar_render();
    e.redraw();
  }
  if (VIEWS - views != static_cast<int>(state.iterations())) state.SkipWithError("not full frames");
  state.counters["hits"] = benchmark::Counter(
      static_cast<double>(st.frame.repaint_cache.hits() - h0), benchmark::Counter::kAvgIterations);
  state.counters["misses"] =
      benchmark::Counter(static_cast<double>(st.frame.repaint_cache.misses() - m0),
                         benchmark::Counter::kAvgIterations);
}
void BM_FullFrameCacheHit(benchmark::State& state) { full_frame(state, 0); }
void BM_FullFrameOneText(benchmark::State& state) { full_frame(state, 1); }
BENCHMARK(BM_FullFrameCacheHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameOneText)->Unit(benchmark::kMillisecond);

// Resident memory now, in MB.
double rss_mb() {
  std::ifstream f("/proc/self/statm");
  long paginas = 0, residentes = 0;
  f >> paginas >> residentes;
  return static_cast<double>(residentes) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The window resized up to 2000 × 2000 and back, a frame drawn at each size,
// as a user drags its corner: the resident memory at the start, at the
// largest size and once the window is small again, which should come back
// near the start.
void BM_ResizeUpAndBack(benchmark::State& state) {
  if (!ready(state)) return;
  auto& e = env();
  SDL_Window* w = SDL_GetWindowFromID(e.rt->state->gfx.window->id());
  const auto size = [&](int x, int y) {
    SDL_SetWindowSize(w, x, y);
    e.rt->window_event(*e.loop, e.rt->state->gfx.window->id(),
                       ev::Resized{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)});
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored \
    "-Wmaybe-uninitialized"  // GCC 12 misses the optional's engaged check
    e.rt->dispatch_model(1);
#pragma GCC diagnostic pop
    e.redraw();
  };
  double inicio = 0, grande = 0, chica = 0;
  for (auto _ : state) {
    size(1200, 800);
    inicio = rss_mb();
    for (int i = 0; i < 20; ++i) size(1200 + 40 * i, 800 + 60 * i);
    size(2000, 2000);
    grande = rss_mb();
    size(1200, 800);
    chica = rss_mb();
  }
  state.counters["inicio_MB"] = inicio;
  state.counters["grande_MB"] = grande;
  state.counters["chica_MB"] = chica;
}
BENCHMARK(BM_ResizeUpAndBack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
