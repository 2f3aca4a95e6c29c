#include "ostrev/cartesian/coords.hpp"

namespace ostrev::cartesian {

void ChartViewport::zoom_uniform(double f, double ax, double ay) noexcept {
  const auto zoom = [f](double& lo, double& hi, double a) {
    const double s = hi - lo;
    lo = lo + a * s * (1.0 - f);
    hi = lo + s * f;
  };
  zoom(x_min, x_max, ax);
  zoom(y_min, y_max, ay);
}

std::array<float, 2> CoordinateSystem::project(float x, float y) const noexcept {
  const float kx = plot.width / static_cast<float>(viewport.x_max - viewport.x_min);
  const float ky = plot.height / static_cast<float>(viewport.y_max - viewport.y_min);
  return {plot.x + (x - static_cast<float>(viewport.x_min)) * kx,
          plot.y + plot.height - (y - static_cast<float>(viewport.y_min)) * ky};
}

void CoordinateSystem::project_buffer(std::span<const float> data, std::vector<float>& out) const {
  const float kx = plot.width / static_cast<float>(viewport.x_max - viewport.x_min);
  const float ky = plot.height / static_cast<float>(viewport.y_max - viewport.y_min);
  const auto x0 = static_cast<float>(viewport.x_min);
  const auto y0 = static_cast<float>(viewport.y_min);
  const float bottom = plot.y + plot.height;
  out.reserve(out.size() + data.size() / 2 * 2);
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    out.push_back(plot.x + (data[i] - x0) * kx);
    out.push_back(bottom - (data[i + 1] - y0) * ky);
  }
}

}  // namespace ostrev::cartesian
