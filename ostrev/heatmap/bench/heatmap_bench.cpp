/*
 * Measures turning a 1000 × 1000 sine matrix into packed pixels, once per colour ramp.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "ostrev/heatmap/heatmap.hpp"

namespace {

void BM_EncodeArgb(benchmark::State& state) {
  auto m = ostrev::heatmap::HeatmapMatrix::new_(1000, 1000).value();
  for (std::size_t i = 0; i < m.data.size(); ++i)
    m.data[i] = std::sin(static_cast<float>(i) * 0.01f);
  // Argument 0 runs Viridis, which interpolates between stops; 1 runs Grayscale, which copies the
  // position into each channel.
  const auto ramp =
      state.range(0) == 0 ? ostrev::heatmap::Ramp::Viridis : ostrev::heatmap::Ramp::Grayscale;
  for (auto _ : state) {
    auto px = ostrev::heatmap::encode_argb(m, ramp);
    benchmark::DoNotOptimize(px.data());
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_EncodeArgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
