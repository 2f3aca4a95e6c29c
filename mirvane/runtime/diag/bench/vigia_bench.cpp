// The watchdog's cost around a fast call: off (no clock read) and on.
#include <benchmark/benchmark.h>

#include <chrono>

#include "mirvane/runtime/diag/vigia.hpp"

namespace vigia = mirvane::runtime::vigia;

namespace {

// Stands in for the real clock as a template argument, so the benchmarks can report how often the
// watchdog read the time.
struct CountingClock {
  using time_point = std::chrono::steady_clock::time_point;
  static inline std::int64_t reads = 0;
  static time_point now() {
    ++reads;
    return std::chrono::steady_clock::now();
  }
};

void BM_UpdateOff(benchmark::State& state) {
  // The counter is static and shared by both benchmarks, and the library may run a function
  // several times to settle its iteration count, so each run starts from zero.
  CountingClock::reads = 0;
  int modelo = 0;
  for (auto _ : state) {
    modelo = vigia::aplicar_update_with<CountingClock>(0.0, [&] { return modelo + 1; });
    benchmark::DoNotOptimize(modelo);
  }
  state.counters["clock_reads"] = static_cast<double>(CountingClock::reads);
}
BENCHMARK(BM_UpdateOff);

void BM_UpdateOn(benchmark::State& state) {
  CountingClock::reads = 0;
  int modelo = 0;
  for (auto _ : state) {
    modelo = vigia::aplicar_update_with<CountingClock>(100.0, [&] { return modelo + 1; });
    benchmark::DoNotOptimize(modelo);
  }
  // kAvgIterations divides the total by the iterations, whereas BM_UpdateOff reports the raw
  // total.
  state.counters["clock_reads_per_call"] = benchmark::Counter(
      static_cast<double>(CountingClock::reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateOn);

}  // namespace
