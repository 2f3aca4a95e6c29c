// Shared by the drawing back ends: no non-finite coordinate may reach a
// rasteriser, so polylines are cut at such points and other shapes holding
// one are skipped.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace ostrev::render::detail {

inline bool finite(float a) noexcept { return std::isfinite(a); }
template <class... F>
bool finite(float a, F... rest) noexcept {
  return std::isfinite(a) && finite(rest...);
}

// Calls `run` with each maximal stretch of finite points (as interleaved
// coordinates) that holds at least two points.
template <class Run>
void for_each_finite_run(std::span<const float> points, Run&& run) {
  const std::size_t n = points.size() / 2;
  std::size_t i = 0;
  while (i < n) {
    while (i < n && !finite(points[2 * i], points[2 * i + 1])) ++i;
    const std::size_t begin = i;
    while (i < n && finite(points[2 * i], points[2 * i + 1])) ++i;
    if (i - begin >= 2) run(points.subspan(2 * begin, 2 * (i - begin)));
  }
}

// A stroke width that can be drawn.
inline bool usable_width(float w) noexcept { return std::isfinite(w) && w >= 0.0f; }

}  // namespace ostrev::render::detail
