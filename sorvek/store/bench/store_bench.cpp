// Script reading and writing, content names and studies on large documents.
#include <benchmark/benchmark.h>

#include <string>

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

void BM_Parsear(benchmark::State& s) {
  const std::string t = guion_cadena(static_cast<int>(s.range(0)));
  for (auto _ : s) benchmark::DoNotOptimize(guion::parsear(t));
  s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_Parsear)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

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
