// The timed decisions of a hovered move and of a warm press (the hit tests
// themselves are measured with the hit-test library).
#include <benchmark/benchmark.h>

#include <string>

#include "mirvane/ui/puntero/puntero.hpp"

namespace {

using namespace mirvane::ui::puntero;

void BM_MovimientoConGestosPendientes(benchmark::State& st) {
  Gestos<std::string, std::string> g;
  const Instante t{};
  g.armar_larga("larga", t, 0, 0);
  g.diferir_click("click", t + kDiferidoExclusivo, 0, 0);
  double x = 0;
  for (auto _ : st) {
    x = x > 5 ? 0 : x + 0.5;
    g.al_mover(x, 0);
    benchmark::DoNotOptimize(g.plazo());
  }
}
BENCHMARK(BM_MovimientoConGestosPendientes);

void BM_PulsacionDecidida(benchmark::State& st) {
  Gestos<std::string, std::string> g;
  Instante t{};
  for (auto _ : st) {
    t += std::chrono::milliseconds(450);
    const auto d = g.doble_toque(t, 10, 10, true);
    g.armar_larga("larga", t, 10, 10);
    if (!d.suprime_click) g.diferir_click("click", d.plazo_click, 10, 10);
    benchmark::DoNotOptimize(g.al_soltar_izquierdo(t));
  }
}
BENCHMARK(BM_PulsacionDecidida);

}  // namespace
