// Axes with "nice" ticks (steps of 1, 2 or 5 times a power of ten) and their
// labels, thinned so that neighbours keep a gap.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ostrev/cartesian/coords.hpp"
#include "ostrev/render/canvas.hpp"

namespace ostrev::cartesian {

struct AxisStyle {
  float tick_len = 4.0f;
  float tick_width = 1.0f;
  float axis_width = 1.0f;
  float font_size = 10.0f;
  float label_gap = 4.0f;
  float label_min_gap = 8.0f;
};

// The step for about `n` ticks over [lo, hi]: 1, 2, 5 or 10 times the power
// of ten below (hi − lo) / n; 0 when there is none (empty or non-finite range,
// n = 0).
double tick_step(double lo, double hi, std::size_t n) noexcept;

// Multiples of the step from ⌈lo / step⌉ × step up to hi (with a tolerance of
// 1e-9 steps). Nothing when hi ≤ lo. The walk stops where adding the step no
// longer changes the value (a step below the spacing of doubles there), and
// never yields more than 2n + 2 values (a sound range gives about 1.5n + 2)
// nor more than 65,536.
std::vector<double> ticks_nice(double lo, double hi, std::size_t n);

// The label of a tick: an integer for steps ≥ 1, the shortest exact decimal
// for steps ≤ 0, else −⌊log10(step)⌋ decimals within [1, 9]. Never through an
// integer type, so 1e300 prints in full.
std::string format_tick(double value, double step);

// The labels to keep, in order: the first always, then each one whose left
// edge is at least `min_gap` right of the last kept one's right edge.
std::vector<std::size_t> decimate_labels(std::span<const float> centres,
                                         std::span<const float> widths, float min_gap);

// Both axis lines, ticks and labels along the bottom and left of the plot, all
// in `color`. Label widths are estimated from their byte counts.
void paint_axes(render::Canvas& canvas, const CoordinateSystem& cs, const ChartViewport& viewport,
                const render::Color& color, const AxisStyle& style, std::size_t nx, std::size_t ny);

}  // namespace ostrev::cartesian
