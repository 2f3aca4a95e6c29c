/*
 * Tests the drag steps from start to release or cancellation, with made-up instants in place of a
 * running clock. A DragState comes from start_drag, is fed by move_drag, and ends in drag_end or
 * cancel_drag; the velocity cases read the samples those moves leave in it. Other cases cover
 * hovering over targets, the cursor choice and handing the payload out of the window. Most cases
 * reuse one state from step to step, so the order of their calls is part of what they check.
 */
#include "mirvane/input/drag.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using mirvane::view::CargaArrastre;
using mirvane::view::CursorKind;
using namespace mirvane::input;
using std::chrono::milliseconds;

// Fixed instants make the time limits exact to the millisecond, whatever the speed of the machine.
const Instant t0 = Instant{} + std::chrono::hours(1);
Instant at(int ms) { return t0 + milliseconds(ms); }

TEST(Drag, AStillDragOnlyEnds) {
  DragState d = start_drag(DragHandlerKind::At, std::nullopt, nullptr, 10, 10, 3, 4);
  // The position is the one the drag started at, so there is no movement to report. The 3 and 4
  // given at the start come back at the end as a and b.
  EXPECT_EQ(move_drag(d, 10, 10, at(5)), std::nullopt);
  const DragArgs f = drag_end(d, at(10));
  EXPECT_EQ(std::tuple(f.dx, f.dy, f.a, f.b), std::tuple(0.0f, 0.0f, 3.0f, 4.0f));
}

TEST(Drag, MovesGiveDeltasAndNaNCountsAsMovement) {
  DragState d = start_drag(DragHandlerKind::Delta, std::nullopt, nullptr, 0, 0);
  const auto m = move_drag(d, 3, -2, at(1));
  ASSERT_TRUE(m);
  EXPECT_EQ(std::pair(m->dx, m->dy), std::pair(3.0f, -2.0f));
  // NaN compares unequal to every number, so such a position must be reported as a move and not be
  // dropped as a still one.
  EXPECT_TRUE(move_drag(d, std::numeric_limits<double>::quiet_NaN(), 0, at(2)).has_value());
}

TEST(Drag, Velocity) {
  DragState d = start_drag(DragHandlerKind::Fling, std::nullopt, nullptr, 0, 0);
  // 10 px in each of the last three moves, over 30 ms: about 1000 px/s.
  for (int i = 1; i <= 3; ++i) move_drag(d, 10.0 * i, 10.0 * i, at(10 * i));
  const auto [vx, vy] = compute_drag_velocity(d.samples, at(40));
  EXPECT_NEAR(vx, 1000.0f, 1.0f);
  EXPECT_NEAR(vy, 1000.0f, 1.0f);
  // Released 150 ms after the last move: nothing recent.
  EXPECT_EQ(compute_drag_velocity(d.samples, at(180)), (std::pair{0.0f, 0.0f}));
  // All samples at the release instant: a span under 1 ms.
  std::deque<Sample> together{{at(5), 4, 4}};
  EXPECT_EQ(compute_drag_velocity(together, at(5)), (std::pair{0.0f, 0.0f}));
  EXPECT_EQ(compute_drag_velocity({}, at(5)), (std::pair{0.0f, 0.0f}));
  // For a Fling drag, a carries the horizontal velocity, not a value given at the start as with
  // At.
  const DragArgs f = drag_end(d, at(40));
  EXPECT_NEAR(f.a, 1000.0f, 1.0f);
}

TEST(Drag, AMillionMovesKeepEightSamples) {
  DragState d = start_drag(DragHandlerKind::Fling, std::nullopt, nullptr, 0, 0);
  for (int i = 1; i <= 1'000'000; ++i) move_drag(d, i, 0, t0 + std::chrono::microseconds(i));
  EXPECT_EQ(d.samples.size(), kMaxSamples);
  // The newest instant must be the last one kept: the limit has to push out old samples, not
  // refuse new ones.
  EXPECT_EQ(d.samples.back().t, t0 + std::chrono::microseconds(1'000'000));
}

TEST(Drag, SpringLoadOncePerContinuousHover) {
  DragState d = start_drag(DragHandlerKind::Delta, 7, nullptr, 0, 0);
  struct Step {
    int ms;
    std::optional<std::size_t> target;
    std::optional<std::size_t> expected;
  };
  // The steps share one drag, so each depends on those before it. A target fires after 550 ms of
  // unbroken hover: target 3, entered at 1000 after the visit to 5, fires at 1550, and entered
  // again at 1700 it fires at 2250.
  const Step steps[] = {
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
  for (const Step& p : steps)
    EXPECT_EQ(paso_del_resorte(&d, p.target, at(p.ms)), p.expected) << p.ms;
  EXPECT_EQ(paso_del_resorte(nullptr, 3, at(5000)), std::nullopt);
}

TEST(Drag, Cursor) {
  // The first flag wins: with it set the cursor is Copy whatever the second says.
  EXPECT_EQ(drag_cursor(true, false), CursorKind::Copy);
  EXPECT_EQ(drag_cursor(true, true), CursorKind::Copy);
  EXPECT_EQ(drag_cursor(false, true), CursorKind::Grabbing);
  EXPECT_EQ(drag_cursor(false, false), CursorKind::NoDrop);
}

TEST(Drag, DragOutOncePerPress) {
  auto payload = std::make_shared<const CargaArrastre>(
      CargaArrastre{"dos", 2, {"/tmp/a.sorvek", "/tmp/b.sorvek"}});
  DragState d = start_drag(DragHandlerKind::Delta, 1, payload, 50, 50);
  // The caller owns this flag and clears it for the next press; drag_out sets it once a payload
  // has gone out.
  bool dragged_out = false;
  EXPECT_FALSE(outside_window(0, 0, 100, 80));
  // The far edge counts as outside: in a window 100 wide, x = 100 is out while 0 is still in.
  EXPECT_TRUE(outside_window(100, 10, 100, 80));
  EXPECT_TRUE(outside_window(10, -0.5, 100, 80));
  EXPECT_EQ(drag_out(d, dragged_out, false, false), std::nullopt);
  const auto s = drag_out(d, dragged_out, true, false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->notice, "mirvane: arrastre entregado al compositor — 2 archivo(s)");
  EXPECT_EQ(s->notice_without_bridge, "mirvane: …pero no hay puente (¿X11?), se queda adentro");
  EXPECT_EQ(s->paths.size(), 2u);
  EXPECT_EQ(d.shared_payload, nullptr);
  // Leaving again in the same press: nothing more, even with a new payload.
  d.shared_payload = payload;
  EXPECT_EQ(drag_out(d, dragged_out, true, true), std::nullopt);
  dragged_out = false;  // the next left release
  EXPECT_EQ(drag_out(d, dragged_out, true, true)->notice_without_bridge, std::nullopt);
  DragState empty = start_drag(DragHandlerKind::Delta, 1,
                               std::make_shared<const CargaArrastre>(CargaArrastre{}), 0, 0);
  bool other = false;
  EXPECT_EQ(drag_out(empty, other, true, false), std::nullopt);
  // A payload with nothing to hand out must not use up the press's one chance.
  EXPECT_FALSE(other);
}

TEST(Drag, FocusLossEndsOnceWithoutVelocity) {
  std::optional<DragState> d = start_drag(DragHandlerKind::Fling, 9, nullptr, 0, 0);
  move_drag(*d, 10, 0, at(1));
  move_drag(*d, 20, 0, at(11));
  // These moves would leave samples for a velocity, yet cancelling must report zeros. It also
  // empties the optional, which is why the second call finds nothing to end.
  const auto m = cancel_drag(d);
  ASSERT_TRUE(m);
  EXPECT_EQ(std::tuple(m->dx, m->dy, m->a, m->b), std::tuple(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(cancel_drag(d), std::nullopt);
  EXPECT_FALSE(d.has_value());  // the payload goes with it: no drop
}

}  // namespace
