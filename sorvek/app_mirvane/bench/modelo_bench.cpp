// The model on generated documents: a knob at the root feeding a chain of
// named nodes, each reading the one before it and the knob.
#include <benchmark/benchmark.h>

#include <string>

#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace {

namespace modelo = sorvek::app_mirvane::modelo;
namespace doc = sorvek::core::doc;
namespace ex = sorvek::expr;

ex::Valor num(double x) { return ex::Valor::numero(ex::Magnitud::flotante(x)); }

modelo::Modelo generado(std::int64_t n) {
  doc::DocSorvek d;
  d.agregar(doc::cuerpo::Deslizador{num(0), num(10), num(0.1), num(5)});
  (void)d.nombrar(0, "k");
  for (std::int64_t i = 1; i < n; ++i) {
    const auto id = d.expresion(i == 1 ? "k * 2" : "n" + std::to_string(i - 1) + " + k");
    (void)d.nombrar(id, "n" + std::to_string(i));
  }
  (void)d.cablear_por_nombre();
  modelo::Modelo m = modelo::Modelo::nuevo(std::move(d), std::nullopt);
  m.seleccion = static_cast<std::uint64_t>(n - 1);
  return m;
}

void BM_Enviar(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  for (auto _ : st) {
    m.entrada.editor.set_text("n1 = k * 3");
    m.enviar();
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_Enviar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_MoverPerilla(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  double x = 0;
  for (auto _ : st) {
    m.mover_perilla(0, x);
    x = x > 9 ? 0 : x + 0.3;
  }
}
BENCHMARK(BM_MoverPerilla)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VistaDeTodos(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  m.seleccion = 1;
  for (auto _ : st) {
    for (const auto& [id, n] : m.doc.nodos) benchmark::DoNotOptimize(m.vista_de(id));
  }
}
BENCHMARK(BM_VistaDeTodos)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Informe(benchmark::State& st) {
  modelo::Modelo m = generado(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(sorvek::app_mirvane::diag::informe(m));
}
BENCHMARK(BM_Informe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
