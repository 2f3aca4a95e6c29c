// Narrowing doubles to the f32 of pixels: a double beyond the float range
// becomes an infinity (the canvases drop it) rather than undefined behaviour.
#pragma once

#include <limits>

namespace ostrev::cartesian::detail {

inline float to_f32(double d) noexcept {
  constexpr double MAX = std::numeric_limits<float>::max();
  if (d > MAX) return std::numeric_limits<float>::infinity();
  if (d < -MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);  // in range, or NaN
}

}  // namespace ostrev::cartesian::detail
