/*
 * Times two plegado calls on the same generated text: plegables over the whole vector of lines,
 * and cadena_de_bloques from one line at a time through a callback. Lines are built before the
 * loops, so their cost is not measured.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/plegado.hpp"

namespace {

namespace p = mirvane::widgets::text_editor_core::plegado;

// 10,000 indented lines of 0..120 characters with a few of 400.
std::vector<std::string> make_lines() {
  std::mt19937 rng(5);
  std::vector<std::string> lines;
  std::size_t depth = 0;
  for (int i = 0; i < 10000; ++i) {
    const int step = std::uniform_int_distribution<int>(-1, 1)(rng);
    // Depth walks by at most one step per line and stays within 0 to 8, which gives indents of 0
    // to 32 spaces.
    if (step < 0 && depth > 0) --depth;
    if (step > 0 && depth < 8) ++depth;
    std::size_t len = std::uniform_int_distribution<std::size_t>(0, 120)(rng);
    if (i % 500 == 0) len = 400;
    std::string line(depth * 4, ' ');
    line.append(len, 'x');
    line.push_back('\n');
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_FoldRegions(benchmark::State& state) {
  const auto lines = make_lines();
  for (auto _ : state) benchmark::DoNotOptimize(p::plegables(lines));
}
BENCHMARK(BM_FoldRegions)->Unit(benchmark::kMicrosecond);

void BM_CadenaDeBloques(benchmark::State& state) {
  const auto lines = make_lines();
  const p::LineSource src = [&](std::size_t i) -> std::optional<std::string> {
    // The callback returns a copy of the line, and nullopt marks the end of the text.
    if (i < lines.size()) return lines[i];
    return std::nullopt;
  };
  std::size_t line = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p::cadena_de_bloques(line, 2000, src));
    // 997 shares no factor with 10,000, so the start jumps around and visits each line once before
    // any repeats.
    line = (line + 997) % lines.size();
  }
}
BENCHMARK(BM_CadenaDeBloques)->Unit(benchmark::kMicrosecond);

}  // namespace
