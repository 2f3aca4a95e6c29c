#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/rope/rope.hpp"

namespace {

using platform::rope::Rope;

// Source-like text: lines of 20 to 80 characters.
std::string make_text(std::size_t bytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> len(20, 80);
  std::uniform_int_distribution<int> ch('a', 'z');
  std::string s;
  s.reserve(bytes + 100);
  while (s.size() < bytes) {
    const int n = len(rng);
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(ch(rng)));
    s.push_back('\n');
  }
  s.resize(bytes);
  return s;
}

std::vector<std::size_t> positions(std::size_t max, std::size_t count) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> d(0, max);
  std::vector<std::size_t> out(count);
  for (auto& p : out) p = d(rng);
  return out;
}

// One insert and one delete per pair, so the size stays put.
void BM_InsertDeleteChar(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const auto pos = positions(rope.len_chars() - 1, 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t p = pos[i++ & 4095];
    rope.insert(p, "x");
    rope.remove(p, p + 1);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InsertDeleteChar)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20);

// A cheap position stream (xorshift), so that every pair lands on a fresh
// random place: the 4096 positions above are revisited, which keeps their
// leaves in cache.
struct Positions {
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  std::size_t next(std::size_t below) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The high half of a 64 × 64-bit product: a uniform draw below `below`.
    __extension__ using U128 = unsigned __int128;
    return static_cast<std::size_t>((static_cast<U128>(x) * below) >> 64);
  }
};

void BM_EditRandom(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const std::size_t n = rope.len_chars();
  Positions pos;
  for (auto _ : state) {
    const std::size_t p = pos.next(n);
    rope.insert(p, "x");
    rope.remove(p, p + 1);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EditRandom)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20);

// Typing: a character goes in at the cursor and the one after it goes out
// (overtyping keeps the size put); every 256 characters the cursor jumps
// somewhere else, as a person moving through a file does.
void BM_EditLocal(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const std::size_t n = rope.len_chars();
  Positions pos;
  std::size_t cursor = pos.next(n - 300);
  std::size_t typed = 0;
  for (auto _ : state) {
    rope.insert(cursor, "x");
    ++cursor;
    rope.remove(cursor, cursor + 1);
    if (++typed == 256) {
      typed = 0;
      cursor = pos.next(n - 300);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EditLocal)->Arg(100 << 10)->Arg(1 << 20)->Arg(10 << 20);

void BM_InsertChar(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const auto pos = positions(rope.len_chars() - 1, 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    rope.insert(pos[i++ & 4095], "x");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InsertChar)->Arg(100 << 10)->Arg(10 << 20);

void BM_LineToChar(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const auto lines = positions(rope.len_lines() - 1, 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rope.line_to_char(lines[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineToChar)->Arg(100 << 10)->Arg(10 << 20);

void BM_CharToLine(benchmark::State& state) {
  Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  const auto pos = positions(rope.len_chars(), 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rope.char_to_line(pos[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharToLine)->Arg(100 << 10)->Arg(10 << 20);

void BM_CharToByte(benchmark::State& state) {
  // A non-ASCII character every few lines, so leaves are not all ASCII.
  std::string text = make_text(static_cast<std::size_t>(state.range(0)));
  for (std::size_t k = 0; k + 2 < text.size(); k += 300) text.replace(k, 2, "\xC3\xB1");
  Rope rope(text);
  const auto pos = positions(rope.len_chars(), 4096);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rope.char_to_byte(pos[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharToByte)->Arg(100 << 10)->Arg(10 << 20);

}  // namespace

namespace {

// Walking every line, as line wrapping does; reported in bytes per second.
void BM_LinesIteration(benchmark::State& state) {
  const Rope rope(make_text(static_cast<std::size_t>(state.range(0))));
  std::string line;
  for (auto _ : state) {
    Rope::Lines lines(rope);
    std::size_t n = 0;
    while (lines.next(line)) n += line.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rope.len_bytes()));
}
BENCHMARK(BM_LinesIteration)->Arg(10 << 20);

}  // namespace
