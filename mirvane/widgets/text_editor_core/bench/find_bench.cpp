/*
 * Times a search for all matches and two shapes of replace-all on generated text. The search
 * reuses one buffer, as it leaves the text alone, while the replacing benchmarks build a new
 * buffer and cursor for each iteration from a string made once.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mirvane/widgets/text_editor_core/find.hpp"

namespace {

namespace find = mirvane::widgets::text_editor_core::find;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;

// About 1 MB of mixed-case words in lines of 80, with "Needle" every 100
// words.
std::string make_text(std::size_t bytes) {
  std::mt19937 rng(3);
  std::string s;
  std::size_t words = 0;
  while (s.size() < bytes) {
    if (++words % 100 == 0) {
      s += "Needle ";
      continue;
    }
    // A filler word has one to nine random letters, so its length varies while the generator's
    // fixed seed keeps the text repeatable.
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 9)(rng);
    for (std::size_t i = 0; i < n; ++i) {
      s.push_back(static_cast<char>((rng() % 2 ? 'a' : 'A') + rng() % 26));
    }
    // Word 300 is a multiple of both 12 and 100 and takes the branch above, so no break follows it
    // and that line runs on to word 312.
    s.push_back(words % 12 == 0 ? '\n' : ' ');
  }
  return s;
}

void BM_AllMatches(benchmark::State& state) {
  const Buffer b = Buffer::from_str(make_text(1 << 20));
  // 0: with case, 1: without.
  const find::FindQuery q =
      state.range(0) == 0 ? find::FindQuery{"Needle", true} : find::FindQuery{"needle", false};
  for (auto _ : state) benchmark::DoNotOptimize(find::all_matches(b, q));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_AllMatches)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// About 1,750 matches in 14,000 lines replaced in one change.
void BM_ReplaceAll(benchmark::State& state) {
  const std::string text = make_text(1 << 20);
  const find::FindQuery q{"Needle", true};
  for (auto _ : state) {
    // The buffer is rebuilt with the clock stopped, because after one replacement there would be
    // no "Needle" left to find.
    state.PauseTiming();
    Buffer b = Buffer::from_str(text);
    Cursor c;
    state.ResumeTiming();
    auto r = find::replace_all(b, q, c, "Pin");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond);

// 10,000 lines of code-like text, each with one match: 10,000 replaced in
// one change.
std::string make_lines(std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "    let value_" + std::to_string(i) + " = compute(Needle, " + std::to_string(i % 97) +
         ");\n";
  }
  return s;
}

void BM_ReplaceAllLines(benchmark::State& state) {
  const std::string text = make_lines(10'000);
  const find::FindQuery q{"Needle", true};
  for (auto _ : state) {
    state.PauseTiming();
    Buffer b = Buffer::from_str(text);
    Cursor c;
    state.ResumeTiming();
    auto r = find::replace_all(b, q, c, "Pin");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReplaceAllLines)->Unit(benchmark::kMillisecond);

}  // namespace
