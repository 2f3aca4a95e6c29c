/*
 * Times one-character edits and position lookups on a Buffer of 100 KiB or 10 MiB. Both benchmarks
 * get their text from make_buffer and draw their positions from a generator with a fixed seed, so
 * the work repeats from run to run.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"

namespace {

using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Pos;

Buffer make_buffer(std::size_t bytes) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> len(20, 80);
  std::string s;
  while (s.size() < bytes) {
    s.append(static_cast<std::size_t>(len(rng)), 'x');
    s.push_back('\n');
  }
  // The last append can overshoot by up to 80 characters; the cut gives the exact size and may
  // leave the last line without a break.
  s.resize(bytes);
  return Buffer::from_str(s);
}

// Typing through the buffer: clamping, validation and the facade on top of
// the rope.
void BM_BufferInsertDeleteChar(benchmark::State& state) {
  Buffer b = make_buffer(static_cast<std::size_t>(state.range(0)));
  std::mt19937 rng(1);
  std::uniform_int_distribution<std::size_t> pos(0, b.len_chars() - 1);
  for (auto _ : state) {
    const std::size_t p = pos(rng);
    b.insert(p, "y");
    // Taking the character out again restores the length, so the range of pos stays right for
    // every iteration.
    b.delete_range(p, p + 1);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_BufferInsertDeleteChar)->Arg(100 << 10)->Arg(10 << 20);

void BM_BufferPosToOffset(benchmark::State& state) {
  const Buffer b = make_buffer(static_cast<std::size_t>(state.range(0)));
  std::mt19937 rng(2);
  std::uniform_int_distribution<std::size_t> line(0, b.len_lines() - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(b.pos_to_offset(Pos{line(rng), 10}));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BufferPosToOffset)->Arg(100 << 10)->Arg(10 << 20);

}  // namespace
