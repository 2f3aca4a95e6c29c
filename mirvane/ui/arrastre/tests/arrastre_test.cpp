/*
 * Exercises the steps of a drag against made-up instants, with no window, event loop or real
 * waiting. Each test gets a DragState from empezar and passes it through the steps in the order a
 * press would: moves, then the spring load or drag-out, then an end or a cancel. The state carries
 * over between calls within a test, so the order of the calls is part of what is checked.
 */
#include "mirvane/ui/arrastre/arrastre.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mirvane::view::CargaArrastre;
using mirvane::view::CursorKind;
using namespace mirvane::ui::arrastre;
using std::chrono::milliseconds;

const Instante t0 = Instante{} + std::chrono::hours(1);
Instante en(int ms) { return t0 + milliseconds(ms); }

TEST(Arrastre, AStillDragOnlyEnds) {
  DragState d = empezar(DragHandlerKind::At, std::nullopt, nullptr, 10, 10, 3, 4);
  // The pointer is still where empezar put it, so there is no delta to report.
  EXPECT_EQ(mover(d, 10, 10, en(5)), std::nullopt);
  const Movimiento f = fin(d, en(10));
  EXPECT_EQ(std::tuple(f.dx, f.dy, f.a, f.b), std::tuple(0.0f, 0.0f, 3.0f, 4.0f));
}

TEST(Arrastre, MovesGiveDeltasAndNaNCountsAsMovement) {
  DragState d = empezar(DragHandlerKind::Delta, std::nullopt, nullptr, 0, 0);
  const auto m = mover(d, 3, -2, en(1));
  ASSERT_TRUE(m);
  EXPECT_EQ(std::pair(m->dx, m->dy), std::pair(3.0f, -2.0f));
  // NaN compares unequal to every number, the last position included, so a step to it is reported
  // instead of being dropped.
  EXPECT_TRUE(mover(d, std::numeric_limits<double>::quiet_NaN(), 0, en(2)).has_value());
}

TEST(Arrastre, Velocity) {
  DragState d = empezar(DragHandlerKind::Fling, std::nullopt, nullptr, 0, 0);
  // 10 px in each of the last three moves, over 30 ms: about 1000 px/s.
  for (int i = 1; i <= 3; ++i) mover(d, 10.0 * i, 10.0 * i, en(10 * i));
  // The 30 px recorded since the press, over the 30 ms from the first sample at 10 to the release
  // at 40, make 1000 px/s.
  const auto [vx, vy] = compute_drag_velocity(d.samples, en(40));
  EXPECT_NEAR(vx, 1000.0f, 1.0f);
  EXPECT_NEAR(vy, 1000.0f, 1.0f);
  // Released 150 ms after the last move: nothing recent.
  EXPECT_EQ(compute_drag_velocity(d.samples, en(180)), (std::pair{0.0f, 0.0f}));
  // All samples at the release instant: a span under 1 ms.
  std::deque<Muestra> juntas{{en(5), 4, 4}};
  // One sample at the release instant has a span of zero, below kSpanMinimo, so the result is zero
  // and not a division by nothing.
  EXPECT_EQ(compute_drag_velocity(juntas, en(5)), (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(compute_drag_velocity({}, en(5)), (std::pair{0.0f, 0.0f}));
  const Movimiento f = fin(d, en(40));
  EXPECT_NEAR(f.a, 1000.0f, 1.0f);
}

TEST(Arrastre, AMillionMovesKeepEightSamples) {
  DragState d = empezar(DragHandlerKind::Fling, std::nullopt, nullptr, 0, 0);
  for (int i = 1; i <= 1'000'000; ++i) mover(d, i, 0, t0 + std::chrono::microseconds(i));
  EXPECT_EQ(d.samples.size(), kMuestras);
  // The newest sample sits at the back, so the ones given up are the oldest.
  EXPECT_EQ(d.samples.back().t, t0 + std::chrono::microseconds(1'000'000));
}

TEST(Arrastre, SpringLoadOncePerContinuousHover) {
  DragState d = empezar(DragHandlerKind::Delta, 7, nullptr, 0, 0);
  struct Paso {
    int ms;
    std::optional<std::size_t> target;
    std::optional<std::size_t> esperado;
  };
  // All rows run on the same state, so each depends on those before it. Coming back to 3 at 1000
  // starts a new count: 1549 is 549 ms in and still silent, 1550 fires. After the gap at 1600 the
  // count starts at 1700, so 2250 fires.
  const Paso pasos[] = {
      {0, 3, std::nullopt},
      {549, 3, std::nullopt},
      {550, 3, 3},
      {900, 3, std::nullopt},  // once
      {950, 5, std::nullopt},  // another target restarts the time
      {1000, 3, std::nullopt},
      {1549, 3, std::nullopt},
      {1550, 3, 3},
      {1600, std::nullopt, std::nullopt},  // leaving all targets clears it
      {1700, 3, std::nullopt},
      {2250, 3, 3},
  };
  for (const Paso& p : pasos)
    EXPECT_EQ(paso_del_resorte(&d, p.target, en(p.ms)), p.esperado) << p.ms;
  EXPECT_EQ(paso_del_resorte(nullptr, 3, en(5000)), std::nullopt);
}

TEST(Arrastre, Cursor) {
  EXPECT_EQ(cursor_de_arrastre(true, false), CursorKind::Copy);
  // Ctrl decides first; being over a target matters only without it.
  EXPECT_EQ(cursor_de_arrastre(true, true), CursorKind::Copy);
  EXPECT_EQ(cursor_de_arrastre(false, true), CursorKind::Grabbing);
  EXPECT_EQ(cursor_de_arrastre(false, false), CursorKind::NoDrop);
}

TEST(Arrastre, DragOutOncePerPress) {
  auto carga = std::make_shared<const CargaArrastre>(
      CargaArrastre{"dos", 2, {"/tmp/a.sorvek", "/tmp/b.sorvek"}});
  DragState d = empezar(DragHandlerKind::Delta, 1, carga, 50, 50);
  bool sacado = false;
  EXPECT_FALSE(fuera_de_ventana(0, 0, 100, 80));
  // The far edge is already outside: with a width of 100, an x of 100 has left the window, while 0
  // is still inside.
  EXPECT_TRUE(fuera_de_ventana(100, 10, 100, 80));
  EXPECT_TRUE(fuera_de_ventana(10, -0.5, 100, 80));
  EXPECT_EQ(sacar(d, sacado, false, false), std::nullopt);
  const auto s = sacar(d, sacado, true, false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->aviso, "mirvane: arrastre entregado al compositor — 2 archivo(s)");
  EXPECT_EQ(s->aviso_sin_puente, "mirvane: …pero no hay puente (¿X11?), se queda adentro");
  EXPECT_EQ(s->rutas.size(), 2u);
  EXPECT_EQ(d.shared_payload, nullptr);
  // Leaving again in the same press: nothing more, even with a new payload.
  d.shared_payload = carga;
  // The flag set by the first drag-out blocks this call, though the pointer is outside and a
  // payload is there.
  EXPECT_EQ(sacar(d, sacado, true, true), std::nullopt);
  sacado = false;  // the next left release
  // The refused call left the payload in place, so clearing the flag is enough for another
  // drag-out.
  EXPECT_EQ(sacar(d, sacado, true, true)->aviso_sin_puente, std::nullopt);
  DragState vacio = empezar(DragHandlerKind::Delta, 1,
                            std::make_shared<const CargaArrastre>(CargaArrastre{}), 0, 0);
  bool otro = false;
  EXPECT_EQ(sacar(vacio, otro, true, false), std::nullopt);
  // With no files nothing is handed over, and the flag stays clear, so the attempt does not use up
  // the press.
  EXPECT_FALSE(otro);
}

TEST(Arrastre, FocusLossEndsOnceWithoutVelocity) {
  std::optional<DragState> d = empezar(DragHandlerKind::Fling, 9, nullptr, 0, 0);
  mover(*d, 10, 0, en(1));
  mover(*d, 20, 0, en(11));
  const auto m = cancelar(d);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::tuple(m->dx, m->dy, m->a, m->b), std::tuple(0.0f, 0.0f, 0.0f, 0.0f));
  // The first call emptied the optional, so a repeated focus loss has nothing left to end.
  EXPECT_EQ(cancelar(d), std::nullopt);
  EXPECT_FALSE(d.has_value());  // the payload goes with it: no drop
}

}  // namespace
