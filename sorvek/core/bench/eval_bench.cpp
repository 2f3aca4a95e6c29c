// Evaluation of generated documents: a chain, a fan-in, a grid of cross
// references, and a knob feeding many nodes (full pass and knob schedule).
#include <benchmark/benchmark.h>

#include <string>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/eval.hpp"

namespace {

namespace doc = sorvek::core::doc;
namespace ev = sorvek::core::eval;
namespace ex = sorvek::expr;

ex::Valor num(std::int64_t n) { return ex::Valor::numero(ex::Magnitud::entero(n)); }

// n0 = 1, then each node reads the one before it.
doc::DocSorvek cadena(std::int64_t n) {
  doc::DocSorvek d;
  auto prev = d.agregar(doc::Cuerpo{doc::cuerpo::Constante{num(1)}});
  for (std::int64_t i = 1; i < n; ++i) {
    auto id = d.expresion("x + 1");
    d.aristas.push_back({prev, id, "x"});
    prev = id;
  }
  return d;
}

// n - 1 constants summed pairwise into one node per pair, then... a single
// node reading every constant would be one huge expression, so the fan-in is
// a node reading 8 inputs, repeated until one root remains.
doc::DocSorvek abanico(std::int64_t n) {
  doc::DocSorvek d;
  std::vector<std::uint64_t> capa;
  for (std::int64_t i = 0; i < n / 2; ++i)
    capa.push_back(d.agregar(doc::Cuerpo{doc::cuerpo::Constante{num(i)}}));
  while (capa.size() > 1) {
    std::vector<std::uint64_t> sig;
    for (std::size_t i = 0; i < capa.size(); i += 8) {
      auto id = d.expresion("a + b + c + d + e + f + g + h");
      const char* pines[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
      for (std::size_t j = 0; j < 8; ++j) {
        d.aristas.push_back({capa[std::min(i + j, capa.size() - 1)], id, pines[j]});
      }
      sig.push_back(id);
    }
    capa = std::move(sig);
  }
  return d;
}

// A side × side grid, each cell reading its left and upper neighbours by name.
doc::DocSorvek rejilla(std::int64_t lado) {
  doc::DocSorvek d;
  for (std::int64_t f = 0; f < lado; ++f) {
    for (std::int64_t c = 0; c < lado; ++c) {
      std::string texto = "1";
      if (f > 0) texto += " + c" + std::to_string(f - 1) + "_" + std::to_string(c);
      if (c > 0) texto += " + c" + std::to_string(f) + "_" + std::to_string(c - 1);
      auto id = d.expresion(texto);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
      (void)d.nombrar(id, "c" + std::to_string(f) + "_" + std::to_string(c));
#pragma GCC diagnostic pop
    }
  }
  (void)d.cablear_por_nombre();
  return d;
}

// A knob read by n nodes, each scaling it.
doc::DocSorvek perilla(std::int64_t n, std::uint64_t& knob) {
  doc::DocSorvek d;
  knob = d.agregar(doc::Cuerpo{doc::cuerpo::Deslizador{num(0), num(100), num(1), num(5)}});
  for (std::int64_t i = 0; i < n; ++i) {
    auto id = d.expresion("k * 2 + 1");
    d.aristas.push_back({knob, id, "k"});
  }
  return d;
}

void EvaluarCadena(benchmark::State& st) {
  const auto d = cadena(st.range(0));
  ev::Estado e;
  for (auto _ : st) {
    e.evaluar_todo(d);
    benchmark::DoNotOptimize(e.resultados.size());
  }
  st.SetComplexityN(st.range(0));
}
BENCHMARK(EvaluarCadena)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void EvaluarAbanico(benchmark::State& st) {
  const auto d = abanico(st.range(0));
  ev::Estado e;
  for (auto _ : st) {
    e.evaluar_todo(d);
    benchmark::DoNotOptimize(e.resultados.size());
  }
  st.counters["nodos"] = static_cast<double>(d.nodos.size());
}
BENCHMARK(EvaluarAbanico)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void EvaluarRejilla(benchmark::State& st) {
  const auto d = rejilla(st.range(0));
  ev::Estado e;
  for (auto _ : st) {
    e.evaluar_todo(d);
    benchmark::DoNotOptimize(e.resultados.size());
  }
  st.counters["nodos"] = static_cast<double>(d.nodos.size());
}
BENCHMARK(EvaluarRejilla)->Arg(32)->Arg(100)->Unit(benchmark::kMillisecond);

void CablearRejilla(benchmark::State& st) {
  for (auto _ : st) {
    auto d = rejilla(st.range(0));
    benchmark::DoNotOptimize(d.aristas.size());
  }
}
BENCHMARK(CablearRejilla)->Arg(32)->Unit(benchmark::kMillisecond);

void PerillaAgenda(benchmark::State& st) {
  std::uint64_t k = 0;
  auto d = perilla(st.range(0), k);
  ev::Estado e;
  e.evaluar_todo(d);
  std::int64_t v = 0;
  for (auto _ : st) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"  // the node is a slider: GCC 12 cannot see it
    d.nodos.at(k).cuerpo.como<doc::cuerpo::Deslizador>()->valor = num(v++ % 100);
#pragma GCC diagnostic pop
    e.recalcular(d, {k});
    benchmark::DoNotOptimize(e.resultados.size());
  }
}
BENCHMARK(PerillaAgenda)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A copy of a large document, as the undo history takes one per edit.
void CopiarDocumento(benchmark::State& st) {
  const auto d = cadena(st.range(0));
  for (auto _ : st) {
    doc::DocSorvek copia = d;
    benchmark::DoNotOptimize(copia.nodos.size());
  }
}
BENCHMARK(CopiarDocumento)->Arg(100000)->Unit(benchmark::kMillisecond);

// Deleting 1,000 nodes spread over a document of n: every hundredth node
// reads the one a hundred before it (the rest read node 1), and node 0 is
// deleted with everything computed from it. The copy it works on is made outside the
// timing.
void CercenarMil(benchmark::State& st) {
  const std::int64_t n = st.range(0);
  doc::DocSorvek d;
  d.agregar(doc::Cuerpo{doc::cuerpo::Constante{num(1)}});
  d.agregar(doc::Cuerpo{doc::cuerpo::Constante{num(2)}});
  for (std::int64_t i = 2; i < n; ++i) {
    auto id = d.expresion("x + 1");
    d.aristas.push_back({static_cast<std::uint64_t>(i % 100 == 0 ? i - 100 : 1), id, "x"});
  }
  for (auto _ : st) {
    st.PauseTiming();
    doc::DocSorvek copia = d;
    st.ResumeTiming();
    benchmark::DoNotOptimize(copia.cercenar(0));
    st.PauseTiming();
    copia = doc::DocSorvek{};
    st.ResumeTiming();
  }
}
BENCHMARK(CercenarMil)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
