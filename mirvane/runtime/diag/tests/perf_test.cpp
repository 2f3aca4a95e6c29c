// Runs without MIRVANE_PERF, MIRVANE_BOUNDARY_HINT and MIRVANE_TIMING.
#include "mirvane/runtime/diag/perf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "mirvane/runtime/diag/tests/counted_clock_p.hpp"

namespace perf = mirvane::runtime::perf;
using mirvane::paint::hints::SugerenciaBoundary;

namespace {

// Stands for a broken measurement in the sorting tests below.
const double kNaN = std::nan("");

// The p95 index is min(n - 1, ⌊0.95 n⌋), so short lists give their largest value.
TEST(PerfStats, MeanAndPercentile95) {
  EXPECT_EQ(perf::stats({10, 30}).p95, 30);  // n = 2: index 1
  std::vector<double> v;
  // Pushed in descending order, so the right p95 depends on sorting. The index is ⌊0.95 × 60⌋ = 57
  // and the mean is 1770 / 60 = 29.5.
  for (int i = 59; i >= 0; --i) v.push_back(i);
  const auto s = perf::stats(v);
  EXPECT_EQ(s.p95, 57);  // index 57 of 0..59
  EXPECT_EQ(s.mean, 29.5);
  // With one value, ⌊0.95⌋ = 0 selects it.
  EXPECT_EQ(perf::stats({5}).p95, 5);
}

TEST(PerfStats, NaNSortsLast) {
  // 21 values: the p95 index is 19, one before the NaN.
  std::vector<double> v;
  // The NaN goes into the middle of the input, so it reaches the end only if the sort moves it
  // there. A plain less-than is not a valid ordering once NaN is present.
  for (int i = 20; i >= 1; --i) {
    v.push_back(i);
    if (i == 11) v.push_back(kNaN);
  }
  const auto s = perf::stats(v);
  EXPECT_EQ(s.p95, 20);
  // The mean is a sum over every value, so a single NaN makes it NaN even when the p95 is still a
  // number.
  EXPECT_TRUE(std::isnan(s.mean));
  // Sorted as 1, NaN, NaN; index ⌊2.85⌋ = 2 is NaN.
  EXPECT_TRUE(std::isnan(perf::stats({kNaN, 1, kNaN}).p95));
  // Many NaNs among numbers: a valid order whatever the input.
  std::vector<double> w;
  // Every third value is NaN, 67 of 200, so sorted positions 133 to 199 are NaN and index 190
  // falls among them.
  for (int i = 0; i < 200; ++i) w.push_back(i % 3 == 0 ? kNaN : 200.0 - i);
  EXPECT_TRUE(std::isnan(perf::stats(w).p95));
  w.resize(20);  // 7 NaN, 13 numbers: index 19 is NaN, the numbers come first
  EXPECT_TRUE(std::isnan(perf::stats(w).p95));
}

// The phase durations differ from one another, so a figure printed under the wrong label changes
// the expected text. Only the view time varies between callers.
perf::FrameSample sample(double us) {
  perf::FrameSample m;
  m.view_us = us;
  m.mount_us = 1;
  m.layout_us = 2;
  m.paint_us = 3;
  m.raster_us = 4;
  m.gpu_us = 5;
  m.present_us = 6;
  m.acquire_us = 7;
  m.entre_us = 100;
  m.eventos_us = 40;
  m.total_us = 50;
  m.nodos = 12;
  return m;
}

// View times 10 and 20 give mean 15 and p95 20. The wall time per frame is 100 + 7 + 50 = 157 µs,
// hence 1,000,000 / 157 ≈ 6369.4 fps, and idle time is the gap less other events, 100 - 40 = 60.
TEST(PerfLinea, WithoutCounterEndsInAllocNA) {
  const std::vector<perf::FrameSample> m{sample(10), sample(20)};
  perf::Contexto ctx;
  ctx.view_size = 256;
  const std::string l = perf::linea(m, ctx);
  EXPECT_EQ(l,
            "[mirvane-perf] n=2 nodes=12 View=256B | total 50/50 | view 15/20 mount 1/1 layout 2/2 "
            "paint 3/3 raster 4/4 gpu 5/5 present 6/6 µs (media/p95) | pared 157 = entre 100/100 "
            "(eventos 40 + ocio 60) + acquire 7/7 + total 50 ⇒ 6369.4 fps | layout-reuso 0/2 "
            "mount-reciclo 0/2 layout-reciclo 0/2 | alloc n/a (sin contador: configurá con "
            "-DMIRVANE_PERF_ALLOC=ON, la opción perf-alloc de mirvane-ui)");
}

TEST(PerfLinea, Segments) {
  std::vector<perf::FrameSample> m{sample(10), sample(10), sample(10)};
  // Boundary counts are cumulative, so the line shows last minus first: 103 - 100 = 3 hits and 1 -
  // 0 = 1 miss. The middle sample stays at 0 and does not disturb the result.
  m[0].boundary_hits = 100;
  m[2].boundary_hits = 103;
  m[2].boundary_miss = 1;
  m[1].salteado = true;
  m[1].over_cache_hit = true;
  // One 30 µs overlay paint averaged over three frames prints as 10.
  m[1].over_paint_us = 30;
  m[0].layout_reuso = m[1].layout_reuso = true;
  // The line shows 40 although the other samples hold 12, so the node count is not a mean.
  m[2].nodos = 40;
  // The remainder is the total less the four phases: 30 - 10 = 20 allocations and 4096 - 1024 =
  // 3072 bytes, printed as 3K.
  for (auto& s : m) {
    s.alloc_total = 30;
    s.alloc_view = 10;
    s.bytes_total = 4096;
    s.bytes_view = 1024;
  }
  // In field order: view size, census total, census rare, retained, occluded, counter installed. 3
  // rare of 10 gives the 30%.
  perf::Contexto ctx{64, 10, 3, 2, 1, true};
  const std::string l = perf::linea(m, ctx);
  EXPECT_NE(l.find("n=3 nodes=40 View=64B rare=3/10(30%) | total"), std::string::npos) << l;
  EXPECT_NE(l.find("layout-reuso 2/3 mount-reciclo 0/3 layout-reciclo 0/3 | salteados 1/3 "
                   "retenidos 2 tapados 1 | boundary 3 hits / 1 miss | over-paint 10 over-tex 0 "
                   "over-raster 0 over-cache 1/3 submit 0 | alloc 30/30 (4 KB) [view 10·1K mount "
                   "0·0K layout 0·0K paint 0·0K resto 20·3K]"),
            std::string::npos)
      << l;
}

TEST(PerfLinea, NoActivityNoOptionalSegments) {
  std::vector<perf::FrameSample> m{sample(1), sample(1)};
  // Growth decides whether the segment appears, not size: 5000 - 5000 = 0 leaves it out.
  m[0].boundary_hits = m[1].boundary_hits = 5000;  // large but unchanged
  const std::string l = perf::linea(m, perf::Contexto{});
  EXPECT_EQ(l.find("rare="), std::string::npos);
  EXPECT_EQ(l.find("boundary"), std::string::npos);
  EXPECT_EQ(l.find("salteados"), std::string::npos);
  EXPECT_EQ(l.find("over-paint"), std::string::npos);
  // An empty list gives an empty string, so no mean is taken over zero samples.
  EXPECT_EQ(perf::linea({}, perf::Contexto{}), "");
}

// The period belongs to the thread and must be empty at the start, or the first call could already
// complete it.
TEST(PerfSubmit, OneLineEveryNSamples) {
  testing::internal::CaptureStderr();
  perf::submit_with(2, sample(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Each capture is closed before the next opens, since googletest allows only one stderr capture
  // at a time.
  testing::internal::CaptureStderr();
  perf::submit_with(2, sample(1));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[mirvane-perf] n=2 ", 0), 0u) << err;
  EXPECT_NE(err.find(" | alloc n/a ("), std::string::npos);
  testing::internal::CaptureStderr();
  // The printed line emptied the period. Had this call without an interval been stored, the next
  // one would make two samples and print.
  perf::submit_with(std::nullopt, sample(1));
  perf::submit_with(2, sample(1));
  perf::submit(sample(1));  // statistics off here: ignored
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The counters only grow, and each report remembers where they stood. The first report shows 2 and
// 1; the second sees no growth and drops the segment.
TEST(PerfReport, RetainedAndOccludedCountSinceThePreviousReport) {
  perf::count_retained();
  perf::count_retained();
  perf::count_occluded();
  const std::vector<perf::FrameSample> m{sample(1)};
  testing::internal::CaptureStderr();
  perf::report(m);
  perf::report(m);
  const std::string err = testing::internal::GetCapturedStderr();
  const auto first = err.substr(0, err.find('\n'));
  // The extra 1 skips the newline that ends the first line.
  const auto second_line = err.substr(first.size() + 1);
  EXPECT_NE(first.find(" | salteados 0/1 retenidos 2 tapados 1"), std::string::npos) << err;
  EXPECT_EQ(second_line.find("salteados"), std::string::npos) << err;
}

// Only the node count varies, so the sum in the heading, 20 + 5 = 25, shows that it adds up the
// suggestions.
SugerenciaBoundary sugerencia(std::size_t nodos) {
  SugerenciaBoundary s;
  s.indice = 3;
  s.nodos = nodos;
  s.rect = {0, 0, 10, 10};
  s.cuadros_quieto = 30;
  return s;
}

TEST(PerfAdvice, EveryPFramesAndOnlyWithHints) {
  const std::vector<SugerenciaBoundary> s{sugerencia(20), sugerencia(5)};
  const std::string expected =
      "[mirvane] 2 subárbol(es) quieto(s), 25 nodos que se repintan de gusto — poneles "
      ".repaint_boundary(clave):\n" +
      mirvane::paint::hints::describir(s[0]) + "\n" + mirvane::paint::hints::describir(s[1]) + "\n";
  EXPECT_EQ(perf::boundary_advice(s), expected);
  // The whole output is compared with a single copy of the advice, so an extra line from any of
  // the six calls fails the test.
  testing::internal::CaptureStdout();
  perf::reportar_boundaries_with(2, s);   // frame 1
  perf::reportar_boundaries_with(2, s);   // frame 2: advice
  perf::reportar_boundaries_with(2, s);   // 3
  perf::reportar_boundaries_with(2, {});  // 4: due, but nothing to say
  perf::reportar_boundaries_with(std::nullopt, s);
  perf::reportar_boundaries(s);  // off here
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(PerfTiming, MilestonesOnlyWithTheVariable) {
  EXPECT_EQ(perf::milestone_line("run:entrada", std::chrono::system_clock::time_point(
                                                    std::chrono::milliseconds(1234567))),
            "[mirvane-timing] run:entrada epoch_ms=1234567");
  // An instant before the epoch is written as 0, not as a negative number.
  EXPECT_EQ(perf::milestone_line(
                "x", std::chrono::system_clock::time_point(std::chrono::milliseconds(-5))),
            "[mirvane-timing] x epoch_ms=0");
  // Without the variable the call must write nothing.
  testing::internal::CaptureStderr();
  perf::timing_hito("resumed:entrada");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ::setenv("MIRVANE_TIMING", "", 1);  // read at every call: an empty value switches it on
  testing::internal::CaptureStderr();
  perf::timing_hito("resumed:entrada");
  perf::timing_primer_present();
  perf::timing_primer_present();
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("MIRVANE_TIMING");
  EXPECT_EQ(err.rfind("[mirvane-timing] resumed:entrada epoch_ms=", 0), 0u) << err;
  std::size_t n = 0;
  // Searching on from p + 1 counts every occurrence; two calls must leave exactly one.
  for (auto p = err.find("primer-present"); p != std::string::npos;
       p = err.find("primer-present", p + 1)) {
    ++n;
  }
  EXPECT_EQ(n, 1u);
}

TEST(PerfHueco, SinceTheEndOfThePreviousFrame) {
  const auto t = std::chrono::steady_clock::now();
  // Holds only while no frame end has been sealed, so this must come before sellar_fin.
  EXPECT_EQ(perf::hueco(t), 0.0);  // no frame yet
  perf::sellar_fin(t);
  EXPECT_EQ(perf::hueco(t + std::chrono::microseconds(250)), 250.0);
  // An instant before the sealed end gives 0, never a negative gap.
  EXPECT_EQ(perf::hueco(t - std::chrono::microseconds(5)), 0.0);
  perf::add_others(3);
  perf::add_others(4);
  // Taking returns the sum 3 + 4 and resets it, so the next frame does not count the same events
  // again.
  EXPECT_EQ(perf::tomar_otros(), 7.0);
  EXPECT_EQ(perf::tomar_otros(), 0.0);
}

TEST(PerfOff, NoClockNoSamples) {
  // Everything below presumes both switches are off, so the test stops here if the environment
  // sets either.
  ASSERT_FALSE(perf::interval());
  ASSERT_FALSE(perf::boundary_hint());
  CountingClock::reads = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 100; ++i) {
    { auto c = perf::BasicCronometroOtros<CountingClock>::start(); }
    auto g = perf::BasicFrameRecorder<CountingClock>::begin_frame();
    g.acquire_done(64);
    g.fin(perf::Phase::view);
    // When off this yields no instant, and span_since then returns without reading the clock or
    // touching the sample.
    const auto t = g.ahora();
    g.span_since(&perf::FrameSample::submit_us, t);
    EXPECT_EQ(g.sample(), nullptr);
    EXPECT_FALSE(g.finish());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(CountingClock::reads, 0);
  // The stopwatches held no start instant, so their destructors added nothing.
  EXPECT_EQ(perf::tomar_otros(), 0.0);
}

// The first call uses up a process-wide flag, so this fails if anything in the same process took
// the census earlier.
TEST(PerfCensus, OncePerProcess) {
  EXPECT_TRUE(perf::take_census());
  EXPECT_FALSE(perf::take_census());
}

}  // namespace
