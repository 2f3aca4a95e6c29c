// The main window's input over a view of about 1,000 nodes, through the
// runtime with a real window on an X server of the bench's own: a press with
// a warm render cache, a move inside the hovered node, building the render
// cache, and extending a selection over a 2 KB text.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/tests/box_p.hpp"
#include "mirvane/runtime/tests/xvfb_loop_p.hpp"

namespace {

using namespace mirvane::runtime;
namespace ev = windowing::ev;
using Msg = int;
using V = View<Msg>;

std::string text_2k() {
  std::string t;
  while (t.size() < 2048) t += "palabra de prueba ";
  t.resize(2048);
  return t;
}

using runtime_test::caja;

// A selectable 2 KB text on top, then a wrapping grid of 996 small cells,
// every one a click and hover target.
struct Bench {
  using Msg = ::Msg;
  using Model = int;
  static std::string window_title() { return "mirvane entrada bench"; }
  static std::pair<double, double> window_size() { return {800.0, 600.0}; }
  static Model init(const Handle<Msg>&) { return 0; }
  static V view(const Model&) {
    using platform::flexlayout::Length;
    static const std::string texto = text_2k();
    std::vector<V> cells;
    for (int i = 0; i < 996; ++i)
      cells.push_back(V().style(caja(20, 8)).on_click(i).hover_fill({1, 1, 1, 1}));
    platform::flexlayout::Style grid = caja(800, 400);
    grid.flex_wrap = platform::flexlayout::FlexWrap::Wrap;
    platform::flexlayout::Style raiz;
    raiz.size = {Length::percent(100), Length::percent(100)};
    raiz.flex_direction = platform::flexlayout::FlexDirection::Column;
    std::vector<V> hijos;
    hijos.push_back(
        V().style(caja(800, 190)).text_aligned(texto, 12.0f, {1, 1, 1, 1}, 0).selectable_key(7));
    hijos.push_back(V().style(grid).children(std::move(cells)));
    return V().style(raiz).children(std::move(hijos));
  }
  static Model update(Model m, Msg msg, const Handle<Msg>&) { return m + msg; }
  static std::optional<Msg> on_key(const Model&, const mirvane::input::KeyEvent&) {
    return std::nullopt;
  }
};

struct World {
  windowing::SdlLoop* loop = nullptr;
  std::shared_ptr<ProxyQueue<Msg>> queue;
  std::unique_ptr<Runtime<Bench>> rt;
  std::string error;

  // The one world, or none after the benchmark was skipped with the reason.
  static World* ready(benchmark::State& s) {
    World& m = uno();
    if (m.error.empty()) return &m;
    s.SkipWithError(m.error.c_str());
    return nullptr;
  }
  static World& uno() {
    static World m = [] {
      World w;
      const auto& x = runtime_test::XvfbLoop::of_process();
      if (!x) {
        w.error = x.error();
        return w;
      }
      w.loop = &(*x)->loop();
      w.queue = std::make_shared<ProxyQueue<Msg>>(w.loop->waker());
      Seams<Bench> g;
      g.cursor = [](mirvane::view::CursorKind) {};
      w.rt = std::make_unique<Runtime<Bench>>(Handle<Msg>::proxy(w.queue), std::move(g));
      w.rt->resumed(*w.loop);
      if (!w.rt->state) w.error = "no window";
      return w;
    }();
    return m;
  }
  std::uint32_t id() const { return rt->state->gfx.window->id(); }
  void send_event(windowing::WindowEvent e) { rt->window_event(*loop, id(), std::move(e)); }
  void marco() {
    rt->state->invalidar_render();
    send_event(ev::RedrawRequested{});
  }
};

void BM_WarmPress(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->rt->state->pointer.position = {205.0, 300.0};  // a cell, away from the text
  // A first press ends a selection that an earlier benchmark left, which
  // redraws; then the cache is warm for every press of the loop.
  m->send_event(ev::MouseInput{windowing::MouseButton::Left, true});
  m->rt->state->pointer.gestures = {};
  m->marco();
  for (auto _ : s) {
    m->send_event(ev::MouseInput{windowing::MouseButton::Left, true});
    s.PauseTiming();
    // The click waits for its release; dropped here so the cache stays warm.
    m->rt->state->pointer.gestures = {};
    if (!m->rt->state->frame.render_cache) {
      s.SkipWithError("the press dropped the cache");
      break;
    }
    s.ResumeTiming();
  }
  if (m->rt->state->frame.render_cache)
    s.counters["nodos"] =
        static_cast<double>(m->rt->state->frame.render_cache->mounted.nodes.size());
}
BENCHMARK(BM_WarmPress);

void BM_MoveOverTheSameNode(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->rt->state->pointer.position = {205.0, 300.0};
  m->marco();
  m->send_event(ev::CursorMoved{205.0, 300.0});
  m->marco();
  bool pair = false;
  for (auto _ : s) {
    m->send_event(ev::CursorMoved{pair ? 206.0 : 207.0, 301.0});
    pair = !pair;
  }
  if (!m->rt->state->frame.render_cache) s.SkipWithError("the move dropped the cache");
}
BENCHMARK(BM_MoveOverTheSameNode);

// The hover walk alone over the same tree, for the share of the move above.
void BM_HoverHitTestOnly(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->marco();
  const auto& rc = *m->rt->state->frame.render_cache;
  for (auto _ : s)
    benchmark::DoNotOptimize(mirvane::hit::hit_test_hover(rc.mounted.nodes, rc.layout, 206, 301));
}
BENCHMARK(BM_HoverHitTestOnly);

// The same walk over the render cache's index, as the move makes it.
void BM_HitTestHoverIndexedOnly(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->marco();
  const auto& rc = *m->rt->state->frame.render_cache;
  for (auto _ : s)
    benchmark::DoNotOptimize(mirvane::hit::hit_test_pred(rc.mounted.nodes, rc.layout, rc.hit_index,
                                                         206, 301, mirvane::hit::pred::hover<Msg>));
}
BENCHMARK(BM_HitTestHoverIndexedOnly);

void BM_BuildHitCache(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->marco();
  for (auto _ : s) {
    m->rt->state->invalidar_render();
    build_hit_cache(*m->rt->state);
  }
}
BENCHMARK(BM_BuildHitCache)->Unit(benchmark::kMicrosecond);

void BM_ExtendSelection2K(benchmark::State& s) {
  World* m = World::ready(s);
  if (m == nullptr) return;
  m->rt->state->pointer.position = {2.0, 5.0};
  m->marco();
  m->send_event(ev::MouseInput{windowing::MouseButton::Left, true});
  m->marco();
  bool pair = false;
  for (auto _ : s) {
    m->send_event(ev::CursorMoved{pair ? 700.0 : 400.0, pair ? 150.0 : 100.0});
    pair = !pair;
  }
  auto t = mirvane::input::texto_seleccionado();
  s.counters["bytes"] = t ? static_cast<double>(t->size()) : 0.0;
  m->send_event(ev::MouseInput{windowing::MouseButton::Left, false});
}
BENCHMARK(BM_ExtendSelection2K)->Unit(benchmark::kMicrosecond);

}  // namespace
