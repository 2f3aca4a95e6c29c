// Long and overlong lines: a line up to the parser's length limit is parsed
// and evaluated, a longer one is refused at once. "pico_bytes" is the most
// memory held at one time during one line, "x_tamano" that over the line's
// length.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"

namespace {

// Heap use of this process, counted by the replaced global allocator below.
std::atomic<std::size_t> g_en_uso{0};
std::atomic<std::size_t> g_pico{0};

}  // namespace

void* operator new(std::size_t n) {
  // A header holds the size, so that delete can count it back.
  auto* p = static_cast<std::size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (p == nullptr) throw std::bad_alloc();
  *p = n;
  const std::size_t ahora = g_en_uso += n;
  std::size_t pico = g_pico.load();
  while (ahora > pico && !g_pico.compare_exchange_weak(pico, ahora)) {
  }
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
void operator delete(void* q) noexcept {
  if (q == nullptr) return;
  auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
  g_en_uso -= *p;
  std::free(p);
}
void operator delete(void* q, std::size_t) noexcept { operator delete(q); }

namespace {

using namespace sorvek::expr;

std::string repetida(std::string_view primero, std::string_view eslabon, std::size_t bytes) {
  std::string t(primero);
  while (t.size() + eslabon.size() <= bytes) t += eslabon;
  return t;
}

void linea(benchmark::State& state, std::string_view primero, std::string_view eslabon) {
  const std::string t = repetida(primero, eslabon, static_cast<std::size_t>(state.range(0)));
  const SinVariables sin;
  std::size_t pico = 0;
  for (auto _ : state) {
    const std::size_t antes = g_en_uso.load();
    g_pico = antes;
    auto v = eval::calcular(t, sin);
    benchmark::DoNotOptimize(v);
    pico = std::max(pico, g_pico.load() - antes);
  }
  state.counters["pico_bytes"] = static_cast<double>(pico);
  state.counters["x_tamano"] = static_cast<double>(pico) / static_cast<double>(t.size());
}

void BM_SumaDeUnos(benchmark::State& state) { linea(state, "1", "+1"); }
void BM_MetrosPorMetros(benchmark::State& state) { linea(state, "1 m", "*m"); }

// 1 KiB, the 64 KiB limit, and the 10 MB and 4 MB lines that once took
// seconds and hundreds of megabytes before they were refused.
BENCHMARK(BM_SumaDeUnos)
    ->Arg(1024)
    ->Arg(64 * 1024)
    ->Arg(10 * 1000 * 1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetrosPorMetros)
    ->Arg(1024)
    ->Arg(64 * 1024)
    ->Arg(4 * 1000 * 1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
