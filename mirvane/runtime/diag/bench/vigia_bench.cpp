// The watchdog's cost around a fast call: off (no clock read) and on.
#include <benchmark/benchmark.h>

#include <chrono>

#include "mirvane/runtime/diag/vigia.hpp"

namespace vigia = mirvane::runtime::vigia;

namespace {

struct RelojContado {
  using time_point = std::chrono::steady_clock::time_point;
  static inline std::int64_t lecturas = 0;
  static time_point now() {
    ++lecturas;
    return std::chrono::steady_clock::now();
  }
};

void BM_UpdateApagado(benchmark::State& state) {
  RelojContado::lecturas = 0;
  int modelo = 0;
  for (auto _ : state) {
    modelo = vigia::aplicar_update_con<RelojContado>(0.0, [&] { return modelo + 1; });
    benchmark::DoNotOptimize(modelo);
  }
  state.counters["clock_reads"] = static_cast<double>(RelojContado::lecturas);
}
BENCHMARK(BM_UpdateApagado);

void BM_UpdateEncendido(benchmark::State& state) {
  RelojContado::lecturas = 0;
  int modelo = 0;
  for (auto _ : state) {
    modelo = vigia::aplicar_update_con<RelojContado>(100.0, [&] { return modelo + 1; });
    benchmark::DoNotOptimize(modelo);
  }
  state.counters["clock_reads_per_call"] = benchmark::Counter(
      static_cast<double>(RelojContado::lecturas), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UpdateEncendido);

}  // namespace
