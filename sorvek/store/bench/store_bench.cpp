// Script reading and writing, content names and studies on large documents.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "sorvek/core/eval.hpp"
#include "sorvek/store/bench/memoria_contada.hpp"
#include "sorvek/store/estudio.hpp"
#include "sorvek/store/guion.hpp"
#include "sorvek/store/store.hpp"

namespace {

using namespace sorvek::store;

// Runs `leer` on `texto` in each iteration, and reports the most memory one
// reading held beyond what was held before it, in MB and as a multiple of the
// text's size.
template <class F>
void medir_lectura(benchmark::State& s, const std::string& texto, F&& leer) {
  std::size_t pico = 0;
  for (auto _ : s) {
    const std::size_t antes = g_vivos.load();
    g_pico.store(antes);
    benchmark::DoNotOptimize(leer(texto));
    pico = std::max(pico, g_pico.load() - antes);
  }
  s.counters["MB_texto"] = static_cast<double>(texto.size()) / 1e6;
  s.counters["pico_MB"] = static_cast<double>(pico) / 1e6;
  s.counters["pico_por_byte"] = static_cast<double>(pico) / static_cast<double>(texto.size());
}

// One 50 MB line: a node whose expression no reading could take.
void BM_ParsearLineaLarga(benchmark::State& s) {
  std::string t(50'000'001, '+');
  for (std::size_t i = 0; i < t.size(); i += 2) t[i] = '1';
  t = "a = 1\ny = " + t + "\n";
  medir_lectura(s, t, [](const std::string& x) { return guion::parsear(x); });
}
BENCHMARK(BM_ParsearLineaLarga)->Unit(benchmark::kMillisecond);

// Blocks nested as the writer indents them, `niveles` deep, each with a chain
// of `nodos` nodes that ends in its one head: 5,000 levels are 50 MB, refused
// for the depth; 64 are read, with as many nodes in each as a script may
// define.
std::string guion_anidado(int niveles, int nodos) {
  std::string t;
  for (int i = 0; i < niveles; ++i) {
    const std::string sangria(2 * static_cast<std::size_t>(i), ' ');
    t += sangria + "s = subgrafo\n";
    if (nodos > 0) t += sangria + "  n0 = s + 1\n";
    for (int k = 1; k < nodos; ++k)
      t += sangria + "  n" + std::to_string(k) + " = n" + std::to_string(k - 1) + " + 1\n";
  }
  t += std::string(2 * static_cast<std::size_t>(niveles), ' ') + "s = 1\n";
  for (int i = niveles - 1; i >= 0; --i)
    t += std::string(2 * static_cast<std::size_t>(i), ' ') + "fin\n";
  return t;
}
void BM_ParsearAnidado(benchmark::State& s) {
  const std::string t = guion_anidado(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
  medir_lectura(s, t, [](const std::string& x) { return guion::parsear(x); });
  if (s.range(0) <= 64 && !guion::parsear(t)) s.SkipWithError("not read");
}
BENCHMARK(BM_ParsearAnidado)
    ->Args({5000, 0})
    ->Args({64, 0})
    ->Args({64, static_cast<std::int64_t>(guion::kDefinicionesMaximas / 64 - 2)})
    ->Unit(benchmark::kMillisecond);

// n nodes: a knob, then a chain, each node reading the one before; with its
// unit line, n + 1 definitions (the largest n is one less than a script may
// define).
constexpr int kMasNodos = static_cast<int>(guion::kDefinicionesMaximas) - 1;
std::string guion_cadena(int n) {
  std::string t = "unidad saco = 50 kg\nn0 = deslizador 0..10 paso 1 = 2\n";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (int i = 1; i < n; ++i) {
    t += "n" + std::to_string(i) + " = n" + std::to_string(i - 1) + " + 1\n";
  }
#pragma GCC diagnostic pop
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
    ->Arg(kMasNodos)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// n one-line nodes "nN = N", the document the opening is measured on beside
// a text editor's file of as many lines.
void BM_ParsearNodos(benchmark::State& s) {
  std::string t;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (std::int64_t i = 0; i < s.range(0); ++i)
    t += "n" + std::to_string(i) + " = " + std::to_string(i) + "\n";
#pragma GCC diagnostic pop
  for (auto _ : s) benchmark::DoNotOptimize(guion::parsear(t));
  por_nodo(s);
}
BENCHMARK(BM_ParsearNodos)->Arg(100000)->Unit(benchmark::kMillisecond);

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
    ->Arg(kMasNodos)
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
    ->Arg(kMasNodos)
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
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"  // GCC 12's false alarm on a short concatenation
  for (int i = 1; i <= 100; ++i) {
    t += "n" + std::to_string(i) + " = n" + std::to_string(i - 1) + " + 1\n";
  }
#pragma GCC diagnostic pop
  const auto d = *guion::parsear(t);
  for (auto _ : s) benchmark::DoNotOptimize(estudio::campo(d, 0, 1, 102, 9, 9));
}
BENCHMARK(BM_Campo100)->Unit(benchmark::kMillisecond);

}  // namespace
