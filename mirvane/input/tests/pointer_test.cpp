// Press decisions over a fake clock: one row per sequence, with what would be
// dispatched and when.
#include "mirvane/input/pointer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace pointer_cases {

using mirvane::view::GesturePhase;
using namespace mirvane::input;
using std::chrono::milliseconds;

// One hour past the clock's zero, so a step at 0 ms differs from a default-constructed Instant.
const Instant t0 = Instant{} + std::chrono::hours(1);
Instant at(int ms) { return t0 + milliseconds(ms); }

enum class What { Press, Release, Move, Pass };
struct Step {
  int ms;
  What what;
  // Only x varies in a row; run passes 0 for y, so the distances in the table are purely
  // horizontal.
  double x = 0;
};

// A node with a click, optionally an exclusive double tap and a long press,
// pressed through a left press's double-tap, long-press and click steps.
struct Node {
  bool double_tap = false;
  bool exclusive = false;
  bool long_press = false;
};

// Plays the steps against a fresh Gestures, so no earlier tap or waiting click carries over
// between rows. Each message is stamped with the time of the step that let it out, not with its
// deadline.
std::vector<std::string> run(const Node& n, const std::vector<Step>& steps) {
  Gestures<std::string, std::string> g;
  std::vector<std::string> seen;
  const auto see = [&](const std::optional<std::string>& m, int ms) {
    if (m) seen.push_back(*m + "@" + std::to_string(ms));
  };
  for (const Step& p : steps) {
    const Instant now = at(p.ms);
    switch (p.what) {
      case What::Press: {
        std::optional<Instant> deadline;
        bool suppressed = false;
        if (n.double_tap) {
          // This must come before defer_click, since its answer decides whether this press gets a
          // click at all and how long that click waits. On an exclusive node a second tap also
          // discards the click still waiting from the first, which is why "doble@390" stands alone
          // even after a pass at 900.
          const auto d = g.double_tap(now, p.x, 0, n.exclusive);
          if (d.fires) see("doble", p.ms);
          suppressed = d.suppresses_click;
          deadline = d.click_deadline;
        }
        if (n.long_press) g.arm_long_press("larga", now, p.x, 0);
        // Without a double tap the deadline stays empty and the click goes out on release. A newly
        // deferred click replaces one that is still waiting.
        if (!suppressed) g.defer_click("click", deadline, p.x, 0);
        break;
      }
      case What::Release:
        // Yields the click only if it has no deadline or the deadline has passed. Otherwise the
        // click is left for fire: released at 50 with a deadline of 400, it comes out on the pass
        // at 400.
        see(g.on_left_release(now), p.ms);
        break;
      case What::Move:
        g.on_move(p.x, 0);
        break;
      case What::Pass: {
        // One pass may yield both messages, and the long press is recorded first.
        auto d = g.fire(now);
        see(d.long_press, p.ms);
        see(d.click, p.ms);
        break;
      }
    }
  }
  return seen;
}

struct Row {
  const char* name;
  Node node;
  std::vector<Step> steps;
  std::vector<std::string> expected;
};

TEST(Pointer, PressTable) {
  using Q = What;
  // The flags are positional: double_tap, exclusive, long_press.
  const Node click{}, exclusive{true, true, false}, double_tap{true, false, false},
      long_press{false, false, true};
  // The rows sit close to each limit. In the 410 ms row the second press misses the 400 ms window,
  // so it starts its own wait until 410 + 400 = 810: the pass at 809 is silent and 810 fires. In
  // the 17 px row the click waiting for 400 is replaced by one due at 100 + 400 = 500, so the pass
  // at 400 yields nothing. Movement has separate limits: 7 px cancels a click but keeps a long
  // press, and 9 px drops that too.
  const Row rows[] = {
      {"a click fires on release", click, {{0, Q::Press}, {80, Q::Release}}, {"click@80"}},
      {"exclusive double tap 390 ms and 15 px apart: one double tap, no click",
       exclusive,
       {{0, Q::Press},
        {50, Q::Release},
        {300, Q::Pass},
        {390, Q::Press, 15},
        {440, Q::Release},
        {900, Q::Pass}},
       {"doble@390"}},
      {"410 ms apart: two single clicks, each 400 ms after its press",
       exclusive,
       {{0, Q::Press},
        {50, Q::Release},
        {400, Q::Pass},
        {410, Q::Press, 15},
        {460, Q::Release},
        {809, Q::Pass},
        {810, Q::Pass}},
       {"click@400", "click@810"}},
      {"a release after the deferral fires the click at once",
       exclusive,
       {{0, Q::Press}, {450, Q::Pass}, {500, Q::Release}},
       {"click@500"}},
      {"17 px apart is no double tap; the new press's click replaces the waiting one",
       exclusive,
       {{0, Q::Press},
        {10, Q::Release},
        {100, Q::Press, 17},
        {110, Q::Release},
        {400, Q::Pass},
        {500, Q::Pass}},
       {"click@500"}},
      {"a plain double tap leaves both clicks",
       double_tap,
       {{0, Q::Press}, {10, Q::Release}, {100, Q::Press}, {110, Q::Release}},
       {"click@10", "doble@100", "click@110"}},
      {"7 px between press and release cancels the click",
       click,
       {{0, Q::Press}, {20, Q::Move, 7}, {40, Q::Release}},
       {}},
      {"6 px keeps it", click, {{0, Q::Press}, {20, Q::Move, 6}, {40, Q::Release}}, {"click@40"}},
      {"7 px keeps a long press",
       long_press,
       {{0, Q::Press}, {20, Q::Move, 7}, {500, Q::Pass}},
       {"larga@500"}},
      {"9 px drops it", long_press, {{0, Q::Press}, {20, Q::Move, 9}, {500, Q::Pass}}, {}},
      {"held 500 ms: the long press fires with the button down",
       long_press,
       {{0, Q::Press}, {499, Q::Pass}, {500, Q::Pass}, {600, Q::Release}},
       {"larga@500", "click@600"}},
      {"released at 499 ms: no long press",
       long_press,
       {{0, Q::Press}, {499, Q::Release}, {500, Q::Pass}},
       {"click@499"}},
      {"a waiting click is still cancelled by moving after the release",
       exclusive,
       {{0, Q::Press}, {50, Q::Release}, {100, Q::Move, 10}, {400, Q::Pass}},
       {}},
  };
  for (const Row& f : rows) EXPECT_EQ(run(f.node, f.steps), f.expected) << f.name;
}

TEST(Pointer, DoubleTapQualifies) {
  const std::optional<LastTap> last = LastTap{at(0), 10, 10};
  EXPECT_FALSE(double_tap_qualifies(std::nullopt, at(10), 10, 10));
  // Both limits are inclusive: exactly 400 ms, and 26 - 10 = 16 px. The next two lines go just
  // past one limit each.
  EXPECT_TRUE(double_tap_qualifies(last, at(400), 10, 26));
  EXPECT_FALSE(double_tap_qualifies(last, at(401), 10, 10));
  EXPECT_FALSE(double_tap_qualifies(last, at(10), 10, 26.01));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so a test that only rejected distances above the limit would
  // let this position through.
  EXPECT_FALSE(double_tap_qualifies(last, at(10), nan, 10));
  EXPECT_FALSE(valid_position(std::numeric_limits<double>::infinity(), 0));
}

TEST(Pointer, DeadlinesForTheLoop) {
  Gestures<int, int> g;
  EXPECT_EQ(g.deadline(), std::nullopt);
  g.arm_long_press(1, at(0), 0, 0);
  g.defer_click(2, at(400), 0, 0);
  EXPECT_EQ(g.deadline(), at(500));  // the click waits unarmed until released
  // The release at 100 comes before the click's deadline, so it returns nothing and starts the
  // wait for 400.
  EXPECT_EQ(g.on_left_release(at(100)), std::nullopt);
  EXPECT_EQ(g.deadline(), at(400));  // the release dropped the long press
  g.defer_right_click(3, 0, 0);
  // A right click is dropped by movement as well, here vertical and just over the 6 px that a
  // click tolerates.
  g.on_move(0, 6.5);
  EXPECT_EQ(g.on_right_release(), std::nullopt);
}

TEST(Pointer, Gestures) {
  const double inf = std::numeric_limits<double>::infinity();
  using F = PlatformPhase;
  EXPECT_EQ(pinch(F::Started, 0.3), (std::pair{GesturePhase::Start, 1.0f}));
  // A move's factor is 1 plus the delta, so 0.25 gives 1.25. Start and end ignore the delta and
  // give the neutral 1, as does a result that is zero or not finite, so multiplying factors
  // together cannot ruin a zoom.
  EXPECT_EQ(pinch(F::Moved, 0.25), (std::pair{GesturePhase::Change, 1.25f}));
  EXPECT_EQ(pinch(F::Moved, inf), (std::pair{GesturePhase::Change, 1.0f}));
  EXPECT_EQ(pinch(F::Moved, -1.0), (std::pair{GesturePhase::Change, 1.0f}));   // never 0
  EXPECT_EQ(pinch(F::Moved, 1e300), (std::pair{GesturePhase::Change, 1.0f}));  // never inf
  EXPECT_EQ(pinch(F::Ended, 0.5), (std::pair{GesturePhase::End, 1.0f}));
  EXPECT_EQ(pinch(F::Cancelled, 0.5), (std::pair{GesturePhase::End, 1.0f}));
  EXPECT_EQ(rotation(F::Started, 9), (std::pair{GesturePhase::Start, 0.0f}));
  // Degrees come in and radians go out, so half a turn is pi.
  EXPECT_FLOAT_EQ(rotation(F::Moved, 180).second, 3.1415926f);
  EXPECT_EQ(rotation(F::Moved, inf), (std::pair{GesturePhase::Change, 0.0f}));
  EXPECT_EQ(local_point(std::nullopt, 5, 6), (std::pair{0.0f, 0.0f}));
  // The rectangle's corner is subtracted: 5 - 1 = 4 and 6 - 2 = 4. Without a rectangle the point
  // is the origin.
  EXPECT_EQ(local_point(mirvane::layout::Rect{1, 2, 10, 10}, 5, 6), (std::pair{4.0f, 4.0f}));
}

}  // namespace pointer_cases
}  // namespace
