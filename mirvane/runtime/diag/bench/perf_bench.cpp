// A frame's recording cost: statistics off (no clock read) and on, and the
// report that runs once per period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "mirvane/runtime/diag/perf.hpp"

namespace perf = mirvane::runtime::perf;

namespace {

struct RelojContado {
  using time_point = std::chrono::steady_clock::time_point;
  static inline std::int64_t lecturas = 0;
  static time_point now() {
    ++lecturas;
    return std::chrono::steady_clock::now();
  }
};

void cuadro(perf::GrabadorCuadroCon<RelojContado>& g) {
  g.acquire_hecho(256);
  for (const auto f : {perf::Fase::view, perf::Fase::mount, perf::Fase::layout, perf::Fase::paint,
                       perf::Fase::raster, perf::Fase::gpu, perf::Fase::present}) {
    g.fin(f);
  }
  if (auto* m = g.muestra()) m->nodos = 1000;
}

// Run without MIRVANE_PERF: the switch is off.
void BM_CuadroApagado(benchmark::State& state) {
  RelojContado::lecturas = 0;
  for (auto _ : state) {
    { auto c = perf::CronometroOtrosCon<RelojContado>::iniciar(); }
    auto g = perf::GrabadorCuadroCon<RelojContado>::empezar();
    cuadro(g);
    benchmark::DoNotOptimize(g.entregar());
  }
  state.counters["clock_reads"] = static_cast<double>(RelojContado::lecturas);
}
BENCHMARK(BM_CuadroApagado);

// Recording on, without the report (its period is never reached).
void BM_CuadroEncendido(benchmark::State& state) {
  RelojContado::lecturas = 0;
  for (auto _ : state) {
    perf::GrabadorCuadroCon<RelojContado> g(true);
    cuadro(g);
    benchmark::DoNotOptimize(g.muestra());
  }
  state.counters["clock_reads_per_frame"] = benchmark::Counter(
      static_cast<double>(RelojContado::lecturas), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CuadroEncendido);

void BM_Linea60(benchmark::State& state) {
  std::vector<perf::FrameSample> m(60);
  for (std::size_t i = 0; i < m.size(); ++i) m[i].total_us = static_cast<double>(i);
  for (auto _ : state) benchmark::DoNotOptimize(perf::linea(m, perf::Contexto{}));
}
BENCHMARK(BM_Linea60);

}  // namespace
