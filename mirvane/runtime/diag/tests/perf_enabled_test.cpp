// Runs with MIRVANE_PERF=+2 and MIRVANE_BOUNDARY_HINT=2.
#include <gtest/gtest.h>

#include <string>

#include "mirvane/runtime/diag/perf.hpp"
#include "mirvane/runtime/diag/tests/counted_clock_p.hpp"

namespace perf = mirvane::runtime::perf;

namespace {

TEST(PerfActivo, LosInterruptoresLeenElEntorno) {
  EXPECT_EQ(perf::interval(), 2u);
  EXPECT_EQ(perf::boundary_hint(), 2u);
}

TEST(PerfActivo, ElGrabadorLlenaLaMuestraYReportaCadaDosCuadros) {
  RelojContado::lecturas = 0;
  testing::internal::CaptureStderr();
  for (int cuadro = 0; cuadro < 2; ++cuadro) {
    { auto c = perf::CronometroOtrosCon<RelojContado>::iniciar(); }
    auto g = perf::GrabadorCuadroCon<RelojContado>::empezar();
    ASSERT_TRUE(g.activo());
    g.acquire_hecho(96);
    for (const auto f : {perf::Fase::view, perf::Fase::mount, perf::Fase::layout, perf::Fase::paint,
                         perf::Fase::raster, perf::Fase::gpu, perf::Fase::present}) {
      g.fin(f);
    }
    g.muestra()->nodos = 9;
    const auto m = g.entregar();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->nodos, 9u);
    EXPECT_GE(m->total_us, m->view_us + m->present_us);
    EXPECT_GE(m->eventos_us, 0.0);
    if (cuadro == 0) {
      EXPECT_EQ(m->entre_us, 0.0);  // first frame of the process
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[mirvane-perf] n=2 nodes=9 View=96B | total ", 0), 0u) << err;
  EXPECT_NE(err.find(" | alloc n/a ("), std::string::npos);
  // Per frame: the stopwatch's two reads, then start, acquire, seven phases, end.
  EXPECT_EQ(RelojContado::lecturas, 2 * (2 + 10));
}

}  // namespace
