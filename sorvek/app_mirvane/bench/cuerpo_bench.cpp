// Node bodies of the selected node: a curve over one knob and a field over
// two, built as a frame builds them (twice), with the studies found in the
// memo and with the memo emptied by a new generation every time.
#include <benchmark/benchmark.h>

#include <string>

#include "sorvek/app_mirvane/cuerpo.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace {

namespace modelo = sorvek::app_mirvane::modelo;
namespace cuerpo = sorvek::app_mirvane::cuerpo;

// Knobs a and c, b = a * c + a * a selected; with `campo` off, c is a
// constant and b shows a curve.
modelo::Modelo con_estudio(bool campo) {
  modelo::Modelo m = modelo::Modelo::nuevo({}, std::nullopt);
  for (const char* l : {"a = 5", "c = 2", "b = a * c + a * a"}) {
    m.entrada.editor.set_text(l);
    m.aplicar(modelo::msg::Enviar{});
  }
  m.aplicar(modelo::msg::Perilla{0});
  if (campo) m.aplicar(modelo::msg::Perilla{1});
  m.aplicar(modelo::msg::Seleccionar{2});
  return m;
}

void cuadros(benchmark::State& st, bool campo, bool memo) {
  modelo::Modelo m = con_estudio(campo);
  const sorvek::app_mirvane::tema::Tema t;
  for (auto _ : st) {
    if (!memo) ++m.generacion;
    for (int vez = 0; vez < 2; ++vez) {
      auto b = cuerpo::de(m, 2, 1.0f, t);
      benchmark::DoNotOptimize(b);
    }
  }
}

void BM_CurvaConMemo(benchmark::State& st) { cuadros(st, false, true); }
void BM_CurvaSinMemo(benchmark::State& st) { cuadros(st, false, false); }
void BM_CampoConMemo(benchmark::State& st) { cuadros(st, true, true); }
void BM_CampoSinMemo(benchmark::State& st) { cuadros(st, true, false); }
BENCHMARK(BM_CurvaConMemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurvaSinMemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CampoConMemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CampoSinMemo)->Unit(benchmark::kMicrosecond);

}  // namespace
