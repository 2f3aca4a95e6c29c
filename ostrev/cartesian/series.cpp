/*
 * Turns a data buffer into a pixel polyline and finds the data point close to a given pixel.
 * Painting projects into the scratch vector of the context and strokes the result, while hit
 * testing goes back from the pixel to a data x and searches the unreduced buffer.
 */
#include "ostrev/cartesian/series.hpp"

#include <cmath>
#include <limits>

#include "ostrev/core/lttb.hpp"

namespace ostrev::cartesian {

namespace {

// A plot 200 pixels wide gives 600 points; an explicit max_points wins, even when it is 0.
std::size_t target_points(std::optional<std::size_t> max_points, float plot_width) {
  if (max_points) return *max_points;
  const double t = 3.0 * static_cast<double>(plot_width);
  constexpr double LIMIT = 18446744073709551616.0;                   // 2^64
  // The negated comparison also catches NaN and infinity, whose conversion to an integer would be
  // undefined; the huge target then means no reduction.
  if (!(t < LIMIT)) return std::numeric_limits<std::size_t>::max();  // also NaN
  return t > 0.0 ? static_cast<std::size_t>(t) : 0;
}

}  // namespace

void LineSeries::compute_projected(const CoordinateSystem& cs, std::vector<float>& out) const {
  // Clearing first keeps an early return from leaving the previous series in a reused vector.
  out.clear();
  const auto coords = buffer->coords();
  const std::size_t n = coords.size() / 2;
  if (n < 2) return;
  const std::size_t target = target_points(max_points, cs.plot.width);
  if (target >= n) {
    cs.project_buffer(coords, out);
    return;
  }
  std::vector<std::size_t> idx;
  // The selection is made on data coordinates, so only the chosen points are projected.
  core::lttb_indices(coords, target, idx);
  out.reserve(2 * idx.size());
  for (const std::size_t i : idx) {
    const auto [px, py] = cs.project(coords[2 * i], coords[2 * i + 1]);
    out.push_back(px);
    out.push_back(py);
  }
}

void LineSeries::paint(SeriesContext& ctx, render::Canvas& canvas) const {
  compute_projected(ctx.cs, ctx.scratch);
  if (ctx.scratch.size() >= 4) canvas.stroke_polyline(ctx.scratch, style);
}

std::optional<std::size_t> LineSeries::hit_test(float x, float y,
                                                const CoordinateSystem& cs) const {
  const auto coords = buffer->coords();
  const std::size_t n = coords.size() / 2;
  if (n < 2) return std::nullopt;
  const auto& vp = cs.viewport;
  const double xd =
      (static_cast<double>(x) - cs.plot.x) / cs.plot.width * (vp.x_max - vp.x_min) + vp.x_min;
  // The first point whose x is not below xd; a NaN x counts as not below.
  std::size_t lo = 0, hi = n;
  // With ascending x, points before lo are below xd and points from hi on are not.
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (coords[2 * mid] < xd) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::size_t best;
  if (lo == n) {
    best = n - 1;
  } else if (lo == 0) {
    best = 0;
  } else {
    const double after = std::fabs(coords[2 * lo] - xd);
    const double before = std::fabs(coords[2 * (lo - 1)] - xd);
    // A tie goes to the earlier point: between x 1 and 2, an xd of 1.5 picks 1.
    best = before <= after ? lo - 1 : lo;
  }
  const auto [px, py] = cs.project(coords[2 * best], coords[2 * best + 1]);
  const float dx = px - x, dy = py - y;
  // 64 is 8 pixels squared. A NaN distance fails the comparison and counts as no hit.
  if (dx * dx + dy * dy <= 64.0f) return best;
  return std::nullopt;
}

}  // namespace ostrev::cartesian
