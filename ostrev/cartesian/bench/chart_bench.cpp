/*
 * Times three stages of drawing a line chart of 10,000 points: a full paint without a cache, a
 * paint of a panned view with a warm cache, and the replay of a recorded scene into pixels. All
 * three share one data recipe, one rectangle and one text backend, so their figures can be set
 * side by side.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "mirvane/scene/replay.hpp"
#include "ostrev/cartesian/chart.hpp"

namespace {

using namespace ostrev;

// The x values are the indices 0 to 9999 and y stays within ±1.2, so the viewport {0, 9999, -1.5,
// 1.5} takes in the whole curve.
cartesian::ChartView chart(cartesian::ChartViewport vp) {
  auto b = core::DataBuffer::with_capacity(10'000);
  for (int i = 0; i < 10'000; ++i)
    b.push(static_cast<float>(i), std::sin(static_cast<float>(i) * 0.003f) +
                                      0.2f * std::sin(static_cast<float>(i) * 0.21f));
  return cartesian::simple_chart_view(std::move(b), vp, {{0.2f, 0.5f, 1, 1}, 1.6f});
}

const cartesian::ChartRect RECT{0, 0, 400, 280};

// Labels through the real typesetter (its layout cache warms on the first paint).
ostrev::render::mirvane_backend::TypesetterText& texto() {
  // Declared before the adapter built on it, so it is constructed first and destroyed last.
  static mirvane::text::TypesetterParley ts;
  static ostrev::render::mirvane_backend::TypesetterText t(ts);
  return t;
}

// No cache: LTTB, projection and stroke on every paint.
void BM_ChartRebuild(benchmark::State& state) {
  const auto v = chart({0, 9999, -1.5, 1.5});
  mirvane::scene::Scene s;
  for (auto _ : state) {
    // Clears the previous iteration's drawing, which would otherwise pile up in the scene.
    s.reset();
    v.paint(s, &texto(), RECT);
    benchmark::DoNotOptimize(s.encoding().path_data.data());
  }
}
BENCHMARK(BM_ChartRebuild)->Unit(benchmark::kMicrosecond);

// A warm cache and a viewport panned since the last rebuild.
void BM_ChartPanBlit(benchmark::State& state) {
  auto cache = cartesian::chart_cache();
  mirvane::scene::Scene s;
  chart({0, 9999, -1.5, 1.5}).with_cache(cache).paint(s, &texto(), RECT);
  // Moves the x window by 50 and keeps its width of 9999, so the scale matches the paint above.
  const auto v = chart({50, 10049, -1.5, 1.5}).with_cache(cache);
  for (auto _ : state) {
    s.reset();
    v.paint(s, &texto(), RECT);
    benchmark::DoNotOptimize(s.encoding().path_data.data());
  }
}
BENCHMARK(BM_ChartPanBlit)->Unit(benchmark::kMicrosecond);

void BM_ChartReplayCairo(benchmark::State& state) {
  mirvane::scene::Scene s;
  // Recorded once outside the loop, so only the rendering is timed.
  chart({0, 9999, -1.5, 1.5}).paint(s, &texto(), RECT);
  mirvane::scene::Replayer r;
  for (auto _ : state) {
    if (!r.render(s, 400, 280, {1, 1, 1, 1})) state.SkipWithError("render failed");
    benchmark::DoNotOptimize(r.pixels().data());
  }
}
BENCHMARK(BM_ChartReplayCairo)->Unit(benchmark::kMicrosecond);

}  // namespace
