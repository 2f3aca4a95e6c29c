// The timed decisions of a hovered move and of a warm press (the hit tests
// themselves are measured with the hit-test library).
#include <benchmark/benchmark.h>

#include <string>

#include "mirvane/input/pointer.hpp"

namespace {

using namespace mirvane::input;

void BM_MoveWithPendingGestures(benchmark::State& st) {
  Gestures<std::string, std::string> g;
  const Instant t{};
  g.arm_long_press("larga", t, 0, 0);
  g.defer_click("click", t + kExclusiveDeferral, 0, 0);
  double x = 0;
  for (auto _ : st) {
    x = x > 5 ? 0 : x + 0.5;
    g.on_move(x, 0);
    benchmark::DoNotOptimize(g.deadline());
  }
}
BENCHMARK(BM_MoveWithPendingGestures);

void BM_DecidedPress(benchmark::State& st) {
  Gestures<std::string, std::string> g;
  Instant t{};
  for (auto _ : st) {
    t += std::chrono::milliseconds(450);
    const auto d = g.double_tap(t, 10, 10, true);
    g.arm_long_press("larga", t, 10, 10);
    if (!d.suppresses_click) g.defer_click("click", d.click_deadline, 10, 10);
    benchmark::DoNotOptimize(g.on_left_release(t));
  }
}
BENCHMARK(BM_DecidedPress);

}  // namespace
