#include "mirvane/input/wheel_delta.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace mirvane::input;

constexpr PoliticaRueda kClassic{};
constexpr PoliticaRueda kNaturalMouse{true, false};
constexpr PoliticaRueda kTouchpadNatural{false, true};
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(WheelDelta, Conversion) {
  struct Case {
    PlatformDelta d;
    PoliticaRueda p;
    std::optional<WheelDelta> expected;
  };
  const Case cases[] = {
      // One notch up: dy -1, +1 when the mouse scrolls naturally.
      {Lines{0, 1}, kClassic, WheelDelta{0, -1, FuenteRueda::Raton}},
      {Lines{0, 1}, kNaturalMouse, WheelDelta{-0.0f, 1, FuenteRueda::Raton}},
      {Lines{0, 1}, kTouchpadNatural, WheelDelta{0, -1, FuenteRueda::Raton}},
      {Lines{2, 0}, kClassic, WheelDelta{2, -0.0f, FuenteRueda::Raton}},
      // 40 px downward are two lines; only the touchpad flag turns them.
      {Pixels{0, -40}, kClassic, WheelDelta{0, 2, FuenteRueda::Touchpad}},
      {Pixels{0, -40}, kNaturalMouse, WheelDelta{0, 2, FuenteRueda::Touchpad}},
      {Pixels{0, -40}, kTouchpadNatural, WheelDelta{-0.0f, -2, FuenteRueda::Touchpad}},
      {Pixels{10, 0}, kClassic, WheelDelta{0.5f, -0.0f, FuenteRueda::Touchpad}},
      // Non-finite deltas drop, also one that overflows a float.
      {Lines{0, kNan}, kClassic, std::nullopt},
      {Lines{kInf, 0}, kClassic, std::nullopt},
      {Pixels{0, 1e300}, kClassic, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(to_wheel_delta(c.d, c.p), c.expected);
}

TEST(WheelDelta, ZoomFactor) {
  EXPECT_FLOAT_EQ(zoom_factor(-1), 1.1f);        // one notch up, classic
  EXPECT_FLOAT_EQ(zoom_factor(1), 1.0f / 1.1f);  // the same notch, natural
  EXPECT_FLOAT_EQ(zoom_factor(0), 1.0f);
  EXPECT_EQ(zoom_factor(-1e6f), 1.0f);  // would be inf
  EXPECT_EQ(zoom_factor(1e6f), 1.0f);   // would be 0
  EXPECT_EQ(zoom_factor(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

TEST(WheelDelta, PendingWheelAddsUpUntilTaken) {
  PendingWheel p;
  EXPECT_EQ(p.take(), std::nullopt);
  p.add(0, -1);
  p.add(0.5f, -1);
  EXPECT_EQ(p.take(), (std::pair<float, float>{0.5f, -2}));
  EXPECT_FALSE(p.pending());
  p.add(0, 3e38f);
  p.add(0, 3e38f);
  EXPECT_EQ(p.take(), std::nullopt);  // overflowed: dropped
}

}  // namespace
