/*
 * Checks the UI-thread watchdog with durations that are set, not measured. The record tests pass
 * milliseconds straight to a local Vigia and look at the notice it returns or the worst it stored.
 * The wrapper tests set a step on FakeClock, call a wrapper and compare what reached standard
 * error. Those that expect notices run on a fresh thread, because the wrappers keep their record
 * and the first-view mark in thread-local state that an earlier test could have changed.
 */
#include "mirvane/runtime/diag/vigia.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <thread>

namespace vigia = mirvane::runtime::vigia;

namespace {

// A clock that advances by `paso` at every read and counts the reads, so a
// wrapped call "takes" exactly `paso`.
struct FakeClock {
  using time_point = std::chrono::steady_clock::time_point;
  // Plain statics with no lock: on_new_thread joins its thread before the test goes on, so two
  // threads don't touch them at once. The count runs on from test to test until one zeroes it.
  static inline int reads = 0;
  static inline std::chrono::nanoseconds paso{0};
  static inline time_point ahora{};
  static time_point now() {
    ++reads;
    // The time is handed out before the step is added, so the two reads around a call give t and t
    // + paso. The clock is not rewound between tests; what counts is the difference.
    const time_point t = ahora;
    ahora += paso;
    return t;
  }
  static void take(double ms) {
    // 150.0 becomes 150,000,000 ns; the cast drops any fraction of a nanosecond.
    paso = std::chrono::nanoseconds(static_cast<std::int64_t>(ms * 1e6));
  }
};

// Runs `f` on a fresh thread, whose watchdog state starts empty, and returns
// what it wrote to standard error.
template <class F>
std::string on_new_thread(F f) {
  // The capture opens before the thread starts and closes after the join, so it holds all the
  // thread wrote. GoogleTest allows one stderr capture at a time, so `f` must not start its own.
  testing::internal::CaptureStderr();
  std::thread(f).join();
  return testing::internal::GetCapturedStderr();
}

TEST(VigiaShortName, CutsAtTheRuntimesLastDirectory) {
  // The marker occurs twice and the last one wins, which is why the inner "a/mirvane-ui/" goes
  // too.
  EXPECT_EQ(vigia::nombre_corto("/src/mirvane-ui/a/mirvane-ui/src/runtime.cpp"), "src/runtime.cpp");
  // The second "runtime/" stays: it is a subdirectory and not part of the marker.
  EXPECT_EQ(vigia::nombre_corto("/work/mirvane/runtime/runtime/despacho.cpp"),
            "runtime/despacho.cpp");
  // With both markers in one path, the cut is after whichever ends later. This line and the next
  // swap their order, so a search that stopped at the first marker found would fail one of them.
  EXPECT_EQ(vigia::nombre_corto("/a/mirvane/runtime/b/mirvane-ui/c.cpp"), "c.cpp");
  EXPECT_EQ(vigia::nombre_corto("/a/mirvane-ui/b/mirvane/runtime/c.cpp"), "c.cpp");
  EXPECT_EQ(vigia::nombre_corto("/work/sorvek/app/main.cpp"), "/work/sorvek/app/main.cpp");
  // A path that ends with the marker leaves an empty view, not an error.
  EXPECT_EQ(vigia::nombre_corto("mirvane-ui/"), "");
}

TEST(VigiaRecord, FirstTimeThenOnlyANewWorst) {
  vigia::Vigia v;
  const auto a = v.registrar("runtime.rs:10", 150.0, 100.0);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a,
            "mirvane: update bloqueó el hilo de UI 150 ms (runtime.rs:10) — el trabajo pesado va a "
            "un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
  // Slow but better than 150, so silent; it still raises the count to 2, and the 180 below
  // therefore reports 3.
  EXPECT_FALSE(v.registrar("runtime.rs:10", 120.0, 100.0));
  const auto c = v.registrar("runtime.rs:10", 180.0, 100.0);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c,
            "mirvane: update bloqueó el hilo de UI 180 ms (runtime.rs:10) — peor de 3 veces en "
            "este sitio");
  EXPECT_EQ(v.worst("runtime.rs:10"), (vigia::Peor{180.0, 3}));
  // An equal time is not a new worst, but still counted.
  EXPECT_FALSE(v.registrar("runtime.rs:10", 180.0, 100.0));
  EXPECT_EQ(v.worst("runtime.rs:10")->veces, 4u);
}

TEST(VigiaRecord, BelowThresholdOrOffKeepsNothing) {
  vigia::Vigia v;
  // None of these four calls may create a record, or worst() below would return a value.
  EXPECT_FALSE(v.registrar("s:1", 99.9, 100.0));
  EXPECT_FALSE(v.registrar("s:1", 500.0, 0.0));
  EXPECT_FALSE(v.registrar("s:1", 500.0, -1.0));
  EXPECT_FALSE(v.registrar("s:1", 500.0, std::nan("")));
  EXPECT_FALSE(v.worst("s:1"));
  EXPECT_TRUE(v.registrar("s:1", 100.0, 100.0));  // at the threshold counts
}

TEST(VigiaRecord, SeparateSitesKeepSeparateWorsts) {
  vigia::Vigia v;
  EXPECT_TRUE(v.registrar("a:1", 150.0, 100.0));
  // 120 is under the 150 of a:1, yet it is reported, since a:2 has no record of its own yet.
  EXPECT_TRUE(v.registrar("a:2", 120.0, 100.0));
  EXPECT_EQ(v.worst("a:1")->peor_ms, 150.0);
  EXPECT_EQ(v.worst("a:2")->peor_ms, 120.0);
}

TEST(VigiaRecord, AMeasuredZeroGivesTheTopCeiling) {
  vigia::Vigia v;
  // The duration can't be 0.0 itself, because a slow call must reach a threshold above zero. 1e-12
  // ms is raised to 1e-9 for the division, and 1000 / 1e-9 prints as 1000000000000.
  const auto a = v.registrar_vista("view_overlay()", 1e-12, 1e-12);
  ASSERT_TRUE(a);
  EXPECT_NE(a->find("techo de 1000000000000 fps"), std::string::npos) << *a;
}

TEST(VigiaUpdate, EachCallLocationIsASite) {
  const std::string err = on_new_thread([] {
    FakeClock::take(150.0);
    // The second round takes the same 150 ms at both lines. An equal time is no new worst, so it
    // adds no output.
    for (int i = 0; i < 2; ++i) {
      const int r = vigia::aplicar_update_with<FakeClock>(100.0, [i] { return i; });
      EXPECT_EQ(r, i);
      vigia::aplicar_update_with<FakeClock>(100.0, [] { return 0; });
    }
  });
  // Two sites, each reported once at its first slow call.
  const std::string linea = std::string(vigia::nombre_corto(__FILE__)) + ":";
  std::size_t n = 0;
  for (auto p = err.find(linea); p != std::string::npos; p = err.find(linea, p + 1)) ++n;
  EXPECT_EQ(n, 2u) << err;
  EXPECT_NE(err.find("mirvane: update bloqueó el hilo de UI 150 ms ("), std::string::npos);
}

TEST(VigiaView, FirstSlowThenEveryFrameThenWorst) {
  const std::string err = on_new_thread([] {
    // 30 uses up the first-view mark and is not registered; 25 opens the record, with a ceiling of
    // 1000 / 25 = 40 fps; 40 is the new worst, of 2 and not 3; 10 is under 16.67 and leaves no
    // trace.
    for (const double ms : {30.0, 25.0, 40.0, 10.0}) {
      FakeClock::take(ms);
      EXPECT_EQ(vigia::aplicar_view_with<FakeClock>(vigia::kDefaultViewThreshold,
                                                    [] { return std::string("vista"); }),
                "vista");
    }
  });
  EXPECT_EQ(err,
            "mirvane: el primer view() tardó 30.0 ms — incluye cachés frías (fuentes), así que "
            "todavía no dice nada sobre el régimen. Si se repite, se avisa de nuevo\n"
            "mirvane: view() tardó 25.0 ms y corre en CADA cuadro — si la ventana repinta en "
            "continuo, eso es un techo de 40 fps; el trabajo pesado se precomputa en `update` o va "
            "a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)\n"
            "mirvane: view() tardó 40.0 ms (techo 25 fps) — peor de 2 cuadros\n");
}

TEST(VigiaView, OverlayNeverGivesTheFirstTimeNotice) {
  const std::string err = on_new_thread([] {
    // 20 ms is over the 16.67 ms limit on a thread whose first-view mark is still on, so a wrapper
    // that looked at the mark would print the other text.
    FakeClock::take(20.0);
    const auto r = vigia::aplicar_view_overlay_with<FakeClock>(
        vigia::kDefaultViewThreshold, [] { return std::optional<int>(3); });
    EXPECT_EQ(r, std::optional<int>(3));
  });
  // rfind with position 0 matches at the start or not at all, a prefix test.
  EXPECT_EQ(err.rfind("mirvane: view_overlay() tardó 20.0 ms y corre en CADA cuadro", 0), 0u)
      << err;
}

TEST(VigiaInit, NotifiesFromTheUpdateThreshold) {
  const std::string err = on_new_thread([] {
    FakeClock::take(150.0);
    EXPECT_EQ(vigia::apply_init_with<FakeClock>(100.0, [] { return 7; }), 7);
    FakeClock::take(99.0);
    vigia::apply_init_with<FakeClock>(100.0, [] { return 7; });
  });
  EXPECT_EQ(err,
            "mirvane: init tardó 150 ms antes del primer cuadro — corre DENTRO de `resumed`, con "
            "la ventana ya creada, así que eso es la ventana congelada (ver "
            "COMPUTO-FUERA-DEL-HILO-UI.md)\n");
}

TEST(VigiaOff, NoThresholdNoClockRead) {
  FakeClock::reads = 0;
  // The step is far over any threshold used here, so a wrapper that did time its call would show
  // up in the output as well as in the count.
  FakeClock::take(1000.0);
  testing::internal::CaptureStderr();
  for (const double umbral : {0.0, -5.0}) {
    vigia::aplicar_update_with<FakeClock>(umbral, [] { return 1; });
    vigia::aplicar_view_with<FakeClock>(umbral, [] { return 1; });
    vigia::aplicar_view_overlay_with<FakeClock>(umbral, [] { return 1; });
    vigia::apply_init_with<FakeClock>(umbral, [] { return 1; });
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(FakeClock::reads, 0);
  // On, a fast call costs exactly two reads.
  FakeClock::take(0.0);
  vigia::aplicar_update_with<FakeClock>(100.0, [] { return 1; });
  EXPECT_EQ(FakeClock::reads, 2);
}

TEST(VigiaThresholds, NoVariablesMeansDefaults) {
  // Holds if neither MIRVANE_UI_SLOW_MS nor MIRVANE_UI_SLOW_VIEW_MS is set for the test process;
  // the values are read once, so setting them later in the process has no effect.
  EXPECT_EQ(vigia::umbral_ms(), 100.0);
  EXPECT_EQ(vigia::umbral_view_ms(), 16.666666666666668);
}

}  // namespace
