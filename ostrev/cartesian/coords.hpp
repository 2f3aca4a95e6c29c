// Data ranges and their mapping onto the plot rectangle.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "ostrev/render/canvas.hpp"

namespace ostrev::cartesian {

using render::ChartRect;

struct ChartViewport {
  double x_min = 0.0, x_max = 1.0, y_min = 0.0, y_max = 1.0;

  // Scales both spans by `f` around the data point at fraction (ax, ay) of
  // the ranges, which stays in place.
  void zoom_uniform(double f, double ax, double ay) noexcept;
  friend bool operator==(const ChartViewport&, const ChartViewport&) = default;
};

// Data (x, y) maps to (px + (x − x_min) kx, py + ph − (y − y_min) ky) with
// kx = pw / x span and ky = ph / y span, in f32: data y grows upwards, pixel
// y downwards. A zero span gives non-finite pixels, which the canvases drop.
struct CoordinateSystem {
  ChartViewport viewport;
  ChartRect plot;

  std::array<float, 2> project(float x, float y) const noexcept;
  // Appends the pixel coordinates of each complete pair.
  void project_buffer(std::span<const float> data, std::vector<float>& out) const;
};

}  // namespace ostrev::cartesian
