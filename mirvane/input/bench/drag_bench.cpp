// One pointer move of a fling drag: delta, sample ring, spring step.
#include <benchmark/benchmark.h>

#include "mirvane/input/drag.hpp"

namespace {

using namespace mirvane::input;

void BM_DragMove(benchmark::State& st) {
  DragState d = start_drag(DragHandlerKind::Fling, 1, nullptr, 0, 0);
  Instant t{};
  double x = 0;
  for (auto _ : st) {
    t += std::chrono::milliseconds(1);
    x += 1;
    benchmark::DoNotOptimize(move_drag(d, x, x, t));
    benchmark::DoNotOptimize(paso_del_resorte(&d, std::size_t{4}, t));
  }
}
BENCHMARK(BM_DragMove);

}  // namespace
