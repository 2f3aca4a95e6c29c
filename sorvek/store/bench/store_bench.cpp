// Script reading and writing, content names and studies on large documents.
#include <benchmark/benchmark.h>

#include <string>

#include "sorvek/core/eval.hpp"
#include "sorvek/store/estudio.hpp"
#include "sorvek/store/guion.hpp"
#include "sorvek/store/store.hpp"

namespace {

using namespace sorvek::store;

// n nodes: a knob, then a chain, each node reading the one before.
std::string guion_cadena(int n) {
  std::string t = "unidad saco = 50 kg\nn0 = deslizador 0..10 paso 1 = 2\n";
  for (int i = 1; i < n; ++i) {
    t += "n" + std::to_string(i) + " = n" + std::to_string(i - 1) + " + 1\n";
  }
  return t;
}

// Seconds per node, so that growth with the document's size shows directly.
void por_nodo(benchmark::State& s) {
  s.counters["por_nodo"] = benchmark::Counter(
      static_cast<double>(s.range(0)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  s.SetComplexityN(s.range(0));
}

// Reading the script, wiring by name included.
void BM_Parsear(benchmark::State& s) {
  const std::string t = guion_cadena(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(guion::parsear(t));
  por_nodo(s);
}
BENCHMARK(BM_Parsear)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Every node of a document read from its script, in a state reused from one
// pass to the next as the canvas does.
void BM_EvaluarTodo(benchmark::State& s) {
  const auto d = *guion::parsear(guion_cadena(static_cast<int>(s.range(0))));
  sorvek::core::eval::Estado e;
  for (auto _ : s) {
    e.evaluar_todo(d);
    benchmark::DoNotOptimize(e.resultados.size());
  }
  por_nodo(s);
}
BENCHMARK(BM_EvaluarTodo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// Open and show: the script read, then every node evaluated in a new state.
void BM_AbrirYEvaluar(benchmark::State& s) {
  const std::string t = guion_cadena(static_cast<int>(s.range(0)));
  for (auto _ : s) {
    const auto d = guion::parsear(t);
    sorvek::core::eval::Estado e;
    e.evaluar_todo(*d);
    benchmark::DoNotOptimize(e.resultados.size());
  }
  por_nodo(s);
}
BENCHMARK(BM_AbrirYEvaluar)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_Escribir(benchmark::State& s) {
  const auto d = *guion::parsear(guion_cadena(static_cast<int>(s.range(0))));
  for (auto _ : s) benchmark::DoNotOptimize(guion::escribir(d));
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_Escribir)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_NombreDe(benchmark::State& s) {
  const auto d = *guion::parsear(guion_cadena(static_cast<int>(s.range(0))));
  for (auto _ : s) benchmark::DoNotOptimize(nombre_de(d));
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_NombreDe)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_Barrido100(benchmark::State& s) {
  const auto d = *guion::parsear(guion_cadena(101));
  for (auto _ : s) benchmark::DoNotOptimize(estudio::barrido(d, 0, 100, 64));
}
BENCHMARK(BM_Barrido100)->Unit(benchmark::kMillisecond);

void BM_Campo100(benchmark::State& s) {
  std::string t = "a = deslizador 0..1\nb = deslizador 0..1\nn0 = a * b\n";
  for (int i = 1; i <= 100; ++i) {
    t += "n" + std::to_string(i) + " = n" + std::to_string(i - 1) + " + 1\n";
  }
  const auto d = *guion::parsear(t);
  for (auto _ : s) benchmark::DoNotOptimize(estudio::campo(d, 0, 1, 102, 9, 9));
}
BENCHMARK(BM_Campo100)->Unit(benchmark::kMillisecond);

}  // namespace
