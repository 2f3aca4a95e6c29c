/*
 * Checks the scroll arithmetic against fixed numbers, with no widget, clock or shared state. One
 * table holds ordinary values, range ends, NaN and infinity for the functions that return; igual
 * compares each row and the loop reports it by name. Broken bounds end the process, so they are
 * tested apart as death tests. The last test pins the palette's defaults exactly, so a change of
 * colour or size there has to be made here too.
 */
#include "mirvane/widgets/scroll/scroll.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace mirvane::widgets::scroll;

constexpr float N = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// NaN where NaN is expected; otherwise equal within float rounding.
::testing::AssertionResult igual(float actual, float expected) {
  // NaN equals nothing, itself included, so an expected NaN is tested by kind. A number where NaN
  // was due skips the other branch and falls through to the failure below.
  if (std::isnan(expected)) {
    // An expected infinity needs ==, because Inf - Inf is NaN and would fail the tolerance.
    // Elsewhere the tolerance grows with the value: about 0.009 at 900, 1e-6 at 0. A NaN result
    // where a number was due fails, as its comparison is false.
    if (std::isnan(actual)) return ::testing::AssertionSuccess();
  } else if (std::isinf(expected)
                 ? actual == expected
                 : std::fabs(actual - expected) <= 1e-6f + 1e-5f * std::fabs(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << actual << " != " << expected;
}

// Every function's cases in one table: a name, the result and the expected result.
struct Case {
  std::string nombre;
  float actual;
  float expected;
};

// The NaN rows pin the argument order of max and min. clamp_offset puts the offset first, so NaN
// falls to 0; pull_progress puts the quotient second, so NaN comes out. Swapping the arguments of
// either call would leave the ordinary rows passing and break these.
TEST(ScrollPhysics, TableOfCases) {
  // Velocity and distance get a row each, since they treat dt differently: at decay 1 and dt -1
  // the velocity stays 100 while the distance is -100.
  const auto fling_v = [](float v, float dt, float d) { return fling_step(v, dt, d).velocity; };
  const auto fling_s = [](float v, float dt, float d) { return fling_step(v, dt, d).distance; };
  const auto thumb = [](float o, float c, float vp) { return thumb_geometry(o, c, vp); };
  // Expected values follow from the formulas. Decay 0.5 over 2 gives f = 0.25, so velocity 25 and
  // distance -0.75 × 100 / ln 0.5, written as 75 / ln 2. A thumb for content 1000 in viewport 100
  // would be 10 long, is raised to 28 and leaves a track of 72; the 900 of content travel over it
  // gives ratio 12.5, and offset 450 lands at 36. approach at 0.96 reaches 9.6, within half a
  // pixel of 10, and snaps.
  const std::vector<Case> cases = {
      // fling_step: no decay travels at constant speed, with dt as given.
      {"fling decay 1 v", fling_v(100, 0.5f, 1), 100},
      {"fling decay 1 s", fling_s(100, 0.5f, 1), 50},
      {"fling decay 0.9999995 v", fling_v(100, 0.5f, 0.9999995f), 100},
      {"fling decay 0.9999995 s", fling_s(100, 0.5f, 0.9999995f), 50},
      {"fling decay 2 is 1", fling_s(100, 0.5f, 2), 50},
      {"fling decay 1, dt -1 s", fling_s(100, -1, 1), -100},
      {"fling decay 0.5 v", fling_v(100, 2, 0.5f), 25},
      {"fling decay 0.5 s", fling_s(100, 2, 0.5f), 75 / std::log(2.0f)},
      {"fling decay 0 is 1e-6 v", fling_v(100, 1, 0), 1e-4f},
      {"fling decay 0 is 1e-6 s", fling_s(100, 1, 0), (1e-6f - 1) * 100 / std::log(1e-6f)},
      {"fling dt -1 v", fling_v(100, -1, 0.5f), 100},
      {"fling dt -1 s", fling_s(100, -1, 0.5f), 0},
      {"fling dt NaN v", fling_v(100, N, 0.5f), 100},
      {"fling dt NaN s", fling_s(100, N, 0.5f), 0},
      {"fling decay 1, dt NaN s", fling_s(100, N, 1), N},
      {"fling decay NaN v", fling_v(100, 1, N), N},
      {"fling decay NaN s", fling_s(100, 1, N), N},
      {"fling decay NaN, dt 0 v", fling_v(100, 0, N), 100},
      {"fling v NaN", fling_v(N, 1, 0.5f), N},
      // clamp_offset
      {"clamp inside", clamp_offset(50, 1000, 100), 50},
      {"clamp negative", clamp_offset(-10, 1000, 100), 0},
      {"clamp past the end", clamp_offset(2000, 1000, 100), 900},
      {"clamp content shorter", clamp_offset(50, 80, 100), 0},
      {"clamp content shorter, negative", clamp_offset(-50, 80, 100), 0},
      {"clamp infinite offset", clamp_offset(Inf, 1000, 100), 900},
      {"clamp offset NaN", clamp_offset(N, 1000, 100), 0},
      {"clamp content NaN", clamp_offset(50, N, 100), 0},
      {"clamp viewport NaN", clamp_offset(50, 1000, N), 0},
      // pull_progress
      {"pull half", pull_progress(24, 48), 0.5f},
      {"pull past", pull_progress(100, 48), 1},
      {"pull negative", pull_progress(-5, 48), 0},
      {"pull threshold 0", pull_progress(10, 0), 0},
      {"pull threshold negative", pull_progress(10, -1), 0},
      {"pull NaN", pull_progress(N, 48), N},
      {"pull threshold NaN", pull_progress(10, N), N},
      // thumb_geometry
      {"thumb min length", thumb(0, 1000, 100).length, 28},
      {"thumb min length offset", thumb(0, 1000, 100).offset, 0},
      {"thumb min length ratio", thumb(0, 1000, 100).ratio, 12.5f},
      {"thumb at the end", thumb(900, 1000, 100).offset, 72},
      {"thumb halfway", thumb(450, 1000, 100).offset, 36},
      {"thumb past the end", thumb(5000, 1000, 100).offset, 72},
      {"thumb negative offset", thumb(-50, 1000, 100).offset, 0},
      {"thumb proportional", thumb(0, 2000, 1000).length, 500},
      {"thumb proportional ratio", thumb(0, 2000, 1000).ratio, 2},
      {"thumb all visible", thumb(10, 50, 100).length, 100},
      {"thumb all visible ratio", thumb(10, 50, 100).ratio, 0},
      {"thumb no content", thumb(10, 0, 100).length, 100},
      {"thumb negative content", thumb(10, -5, 100).offset, 0},
      {"thumb 20 px viewport", thumb(0, 10000, 20).length, 20},
      {"thumb 20 px viewport ratio", thumb(500, 10000, 20).ratio, 0},
      {"thumb 20 px viewport offset", thumb(500, 10000, 20).offset, 0},
      {"thumb offset NaN", thumb(N, 1000, 100).offset, N},
      {"thumb offset NaN length", thumb(N, 1000, 100).length, 28},
      {"thumb content NaN", thumb(10, N, 100).length, 100},
      {"thumb content NaN ratio", thumb(10, N, 100).ratio, 0},
      {"thumb viewport NaN", thumb(10, 1000, N).length, N},
      {"thumb viewport NaN ratio", thumb(10, 1000, N).ratio, 0},
      // collapsed_height
      {"collapse 30", collapsed_height(30, 120, 48), 90},
      {"collapse 200", collapsed_height(200, 120, 48), 48},
      {"collapse -10", collapsed_height(-10, 120, 48), 120},
      {"collapse infinite", collapsed_height(Inf, 120, 48), 48},
      {"collapse equal bounds", collapsed_height(10, 48, 48), 48},
      {"collapse scroll NaN", collapsed_height(N, 120, 48), 120},
      // collapse_fraction
      {"fraction half", collapse_fraction(36, 120, 48), 0.5f},
      {"fraction past", collapse_fraction(200, 120, 48), 1},
      {"fraction negative", collapse_fraction(-5, 120, 48), 0},
      {"fraction no range", collapse_fraction(10, 48, 48), 1},
      {"fraction inverted range", collapse_fraction(10, 40, 48), 1},
      {"fraction scroll NaN", collapse_fraction(N, 120, 48), 0},
      {"fraction max NaN", collapse_fraction(10, N, 48), 1},
      // thumb_autohide_alpha
      {"alpha 0", thumb_autohide_alpha(0), 1},
      {"alpha 1.2", thumb_autohide_alpha(1.2f), 1},
      {"alpha 1.4", thumb_autohide_alpha(1.4f), 0.5f},
      {"alpha 1.6", thumb_autohide_alpha(1.6f), 0},
      {"alpha 10", thumb_autohide_alpha(10), 0},
      {"alpha infinite", thumb_autohide_alpha(Inf), 0},
      {"alpha negative", thumb_autohide_alpha(-1), 1},
      {"alpha NaN", thumb_autohide_alpha(N), N},
      // approach
      {"approach snaps", approach(0, 10, 0.96f), 10},
      {"approach half", approach(0, 10, 0.5f), 5},
      {"approach factor above 1", approach(0, 10, 2), 10},
      {"approach factor negative", approach(0, 10, -1), 0},
      {"approach factor 0 near", approach(9.8f, 10, 0), 10},
      {"approach downwards", approach(10, 0, 0.25f), 7.5f},
      {"approach factor NaN", approach(0, 10, N), N},
      {"approach current NaN", approach(N, 10, 0.5f), N},
      {"approach target NaN", approach(0, N, 0.5f), N},
  };
  // EXPECT_TRUE carries on after a failure, so one run lists every wrong row. The results were
  // already computed while the table was built.
  for (const auto& c : cases) EXPECT_TRUE(igual(c.actual, c.expected)) << c.nombre;
}

// collapsed_height tests !(min_h <= max_h), which is true for a minimum above the maximum and for
// NaN on either side.
TEST(CollapsedHeightDeathTest, AMinimumAboveTheMaximumIsFatalAndNamesBoth) {
  // This style runs the test binary again for each death check instead of carrying on in a bare
  // fork, which matters if other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Arguments go maximum first, but the message names the minimum first. The pattern is searched
  // for in the child's error output.
  EXPECT_DEATH(collapsed_height(0, 120, 130), "error fatal: .*min_h 130 and max_h 120");
  EXPECT_DEATH(collapsed_height(0, N, 48), "min_h 48 and max_h nan");
  EXPECT_DEATH(collapsed_height(0, 120, N), "min_h nan and max_h 120");
  // Fractions show that the numbers are written in their shortest form, not padded to 0.750000.
  EXPECT_DEATH(collapsed_height(0, 0.5f, 0.75f), "min_h 0.75 and max_h 0.5");
}

TEST(ScrollPalette, Defaults) {
  // A const object without an initializer compiles only while every member of the struct has a
  // default.
  const ScrollPalette p;
  // Exact equality holds because both sides divide the same floats, 18 by 255, and round alike.
  EXPECT_EQ(p.track, (Color{18 / 255.0f, 22 / 255.0f, 30 / 255.0f, 1}));
  EXPECT_EQ(p.thumb, (Color{46 / 255.0f, 54 / 255.0f, 70 / 255.0f, 1}));
  EXPECT_EQ(p.thumb_active, (Color{110 / 255.0f, 140 / 255.0f, 220 / 255.0f, 1}));
  EXPECT_EQ(p.bar_width, 10.0f);
  EXPECT_EQ(p.pull_threshold, 48.0f);
  // The f suffix is needed: 0.55 as a double is not the value the float holds.
  EXPECT_EQ(p.idle_alpha, 0.55f);
}

}  // namespace
