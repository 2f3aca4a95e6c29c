// Runs with MIRVANE_PERF=+2 and MIRVANE_BOUNDARY_HINT=2.
#include <gtest/gtest.h>

#include <string>

#include "mirvane/runtime/diag/perf.hpp"
#include "mirvane/runtime/diag/tests/counted_clock_p.hpp"

namespace perf = mirvane::runtime::perf;

namespace {

TEST(PerfOn, SwitchesReadTheEnvironment) {
  // The variable is set to +2, so a leading plus sign is accepted.
  EXPECT_EQ(perf::interval(), 2u);
  EXPECT_EQ(perf::boundary_hint(), 2u);
}

TEST(PerfOn, RecorderFillsTheSampleAndReportsEveryTwoFrames) {
  // The read counter is static and never resets itself, so the exact count at the end needs this
  // zero.
  CountingClock::reads = 0;
  testing::internal::CaptureStderr();
  for (int cuadro = 0; cuadro < 2; ++cuadro) {
    { auto c = perf::BasicCronometroOtros<CountingClock>::start(); }
    auto g = perf::BasicFrameRecorder<CountingClock>::begin_frame();
    ASSERT_TRUE(g.active());
    // The size given here is kept process-wide and comes back as View=96B in the line.
    g.acquire_done(96);
    for (const auto f :
         {perf::Phase::view, perf::Phase::mount, perf::Phase::layout, perf::Phase::paint,
          perf::Phase::raster, perf::Phase::gpu, perf::Phase::present}) {
      g.fin(f);
    }
    // Must come before finish(), which deactivates the recorder; after that sample() returns null.
    g.sample()->nodos = 9;
    const auto m = g.finish();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->nodos, 9u);
    // Phases run back to back from t0 and the total is read after the last one, so it cannot be
    // less than two of them.
    EXPECT_GE(m->total_us, m->view_us + m->present_us);
    EXPECT_GE(m->eventos_us, 0.0);
    if (cuadro == 0) {
      EXPECT_EQ(m->entre_us, 0.0);  // first frame of the process
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The second finish() fills the period of 2 and writes the line, so both frames must end before
  // the capture is read.
  EXPECT_EQ(err.rfind("[mirvane-perf] n=2 nodes=9 View=96B | total ", 0), 0u) << err;
  EXPECT_NE(err.find(" | alloc n/a ("), std::string::npos);
  // Per frame: the stopwatch's two reads, then start, acquire, seven phases, end.
  EXPECT_EQ(CountingClock::reads, 2 * (2 + 10));
}

}  // namespace
