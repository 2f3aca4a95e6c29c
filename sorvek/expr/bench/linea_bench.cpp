// Whole lines through the language: parsing alone, evaluating a parsed tree
// alone, and both, over the fixed corpus of typical lines. The "linea" rate
// counter is lines per second; its inverse is the time per line.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sorvek/expr/bench/corpus.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"

namespace {

using namespace sorvek::expr;

const corpus::Entorno& entorno() {
  static const corpus::Entorno e;
  return e;
}

void por_linea(benchmark::State& state) {
  state.counters["linea"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(corpus::kNumLineas)),
      benchmark::Counter::kIsRate);
  state.counters["ns_por_linea"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(corpus::kNumLineas)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Parsear(benchmark::State& state) {
  const Catalogo& cat = entorno().catalogo;
  for (auto _ : state) {
    for (std::string_view linea : corpus::kLineas) {
      auto arbol = parse::parsear_con(linea, cat);
      benchmark::DoNotOptimize(arbol);
    }
  }
  por_linea(state);
}
BENCHMARK(BM_Parsear);

void BM_Evaluar(benchmark::State& state) {
  const corpus::Entorno& e = entorno();
  std::vector<Expr> arboles;
  for (std::string_view linea : corpus::kLineas) {
    auto a = parse::parsear_con(linea, e.catalogo);
    if (a) arboles.push_back(std::move(*a));
  }
  for (auto _ : state) {
    for (const Expr& a : arboles) {
      auto v = eval::evaluar(a, e.variables);
      benchmark::DoNotOptimize(v);
    }
  }
  // Lines that do not parse are not in the loop; count only those that are.
  state.counters["ns_por_linea"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(arboles.size())),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Evaluar);

void BM_ParsearYEvaluar(benchmark::State& state) {
  const corpus::Entorno& e = entorno();
  for (auto _ : state) {
    for (std::string_view linea : corpus::kLineas) {
      auto v = eval::calcular_con(linea, e.variables, e.catalogo);
      benchmark::DoNotOptimize(v);
    }
  }
  por_linea(state);
}
BENCHMARK(BM_ParsearYEvaluar);

// Parse, evaluate and show, as a node's body does on every edit.
void BM_ParsearEvaluarYMostrar(benchmark::State& state) {
  const corpus::Entorno& e = entorno();
  for (auto _ : state) {
    for (std::string_view linea : corpus::kLineas) {
      auto v = eval::calcular_con(linea, e.variables, e.catalogo);
      if (v) benchmark::DoNotOptimize(v->rotulo());
    }
  }
  por_linea(state);
}
BENCHMARK(BM_ParsearEvaluarYMostrar);

}  // namespace
