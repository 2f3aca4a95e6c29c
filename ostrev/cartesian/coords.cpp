/*
 * Maps data coordinates to pixels and rescales the visible ranges. Both projection methods build
 * the affine map anew from the current viewport and plot, so a change to either takes effect at
 * the next call.
 */
#include "ostrev/cartesian/coords.hpp"

#include "ostrev/cartesian/narrow_p.hpp"

namespace ostrev::cartesian {

using detail::to_f32;

void ChartViewport::zoom_uniform(double f, double ax, double ay) noexcept {
  const auto zoom = [f](double& lo, double& hi, double a) {
    const double s = hi - lo;
    // The span is read before lo changes. With 0..10, f = 0.5 and a = 0.5, lo becomes 2.5 and hi
    // 7.5, and the value 5 stays in the middle.
    lo = lo + a * s * (1.0 - f);
    hi = lo + s * f;
  };
  zoom(x_min, x_max, ax);
  zoom(y_min, y_max, ay);
}

namespace {

// The affine map of a coordinate system, in f32.
struct Mapping {
  float kx, ky, x0, y0, left, bottom;
  // Spans are subtracted in double and narrowed afterwards: for 1e9 to 1e9 + 1 the span stays 1,
  // while narrowing the ends first would give 0.
  explicit Mapping(const CoordinateSystem& cs)
      : kx(cs.plot.width / to_f32(cs.viewport.x_max - cs.viewport.x_min)),
        ky(cs.plot.height / to_f32(cs.viewport.y_max - cs.viewport.y_min)),
        x0(to_f32(cs.viewport.x_min)),
        y0(to_f32(cs.viewport.y_min)),
        left(cs.plot.x),
        bottom(cs.plot.y + cs.plot.height) {}
  float x(float v) const noexcept { return left + (v - x0) * kx; }
  float y(float v) const noexcept { return bottom - (v - y0) * ky; }
};

}  // namespace

std::array<float, 2> CoordinateSystem::project(float x, float y) const noexcept {
  const Mapping m(*this);
  return {m.x(x), m.y(y)};
}

void CoordinateSystem::project_buffer(std::span<const float> data, std::vector<float>& out) const {
  const Mapping m(*this);
  out.reserve(out.size() + data.size() / 2 * 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    out.push_back(m.x(data[i]));
    out.push_back(m.y(data[i + 1]));
  }
}

}  // namespace ostrev::cartesian
