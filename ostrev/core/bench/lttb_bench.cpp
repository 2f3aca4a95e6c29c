/*
 * Measures reducing a fixed series of one million points to 600 or 4000 indices, the target count
 * being the benchmark's argument.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrev/core/lttb.hpp"

namespace {

std::vector<float> series(std::size_t n) {
  std::vector<float> c(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    c[2 * i] = static_cast<float>(i);
    c[2 * i + 1] =
        std::sin(static_cast<float>(i) * 0.001f) + 0.1f * std::sin(static_cast<float>(i) * 0.37f);
  }
  return c;
}

void BM_LttbIndices(benchmark::State& state) {
  const auto c = series(1'000'000);
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::size_t> out;
  for (auto _ : state) {
    // The call appends, so the list must be emptied each round; clearing keeps its capacity, which
    // spares later rounds the allocation.
    out.clear();
    ostrev::core::lttb_indices(c, n, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_LttbIndices)->Arg(600)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
