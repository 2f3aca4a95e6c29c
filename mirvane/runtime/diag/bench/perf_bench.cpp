// A frame's recording cost: statistics off (no clock read) and on, and the
// report that runs once per period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "mirvane/runtime/diag/perf.hpp"

namespace perf = mirvane::runtime::perf;

namespace {

struct CountingClock {
  using time_point = std::chrono::steady_clock::time_point;
  static inline std::int64_t reads = 0;
  static time_point now() {
    ++reads;
    return std::chrono::steady_clock::now();
  }
};

void cuadro(perf::BasicFrameRecorder<CountingClock>& g) {
  g.acquire_done(256);
  for (const auto f :
       {perf::Phase::view, perf::Phase::mount, perf::Phase::layout, perf::Phase::paint,
        perf::Phase::raster, perf::Phase::gpu, perf::Phase::present}) {
    g.fin(f);
  }
  if (auto* m = g.sample()) m->nodos = 1000;
}

// Run without MIRVANE_PERF: the switch is off.
void BM_FrameOff(benchmark::State& state) {
  CountingClock::reads = 0;
  for (auto _ : state) {
    { auto c = perf::BasicCronometroOtros<CountingClock>::start(); }
    auto g = perf::BasicFrameRecorder<CountingClock>::begin_frame();
    cuadro(g);
    benchmark::DoNotOptimize(g.finish());
  }
  state.counters["clock_reads"] = static_cast<double>(CountingClock::reads);
}
BENCHMARK(BM_FrameOff);

// Recording on, without the report (its period is never reached).
void BM_FrameOn(benchmark::State& state) {
  CountingClock::reads = 0;
  for (auto _ : state) {
    perf::BasicFrameRecorder<CountingClock> g(true);
    cuadro(g);
    benchmark::DoNotOptimize(g.sample());
  }
  state.counters["clock_reads_per_frame"] = benchmark::Counter(
      static_cast<double>(CountingClock::reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FrameOn);

void BM_Line60(benchmark::State& state) {
  std::vector<perf::FrameSample> m(60);
  for (std::size_t i = 0; i < m.size(); ++i) m[i].total_us = static_cast<double>(i);
  for (auto _ : state) benchmark::DoNotOptimize(perf::linea(m, perf::Contexto{}));
}
BENCHMARK(BM_Line60);

}  // namespace
