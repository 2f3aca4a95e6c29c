/*
 * Turns wheel steps, zoom requests and node bounds into a pan and zoom, with no state kept between
 * calls. zoom_step and zoom_at_center test the incoming delta or zoom for NaN first, since
 * clamp_zoom would turn it into 0.25.
 */
#include "mirvane/widgets/nodegraph/zoom.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirvane::widgets::nodegraph {

namespace {
// fmax/fmin pass a NaN over: a NaN lands on the lower bound.
float clamp_zoom(float z) { return std::fmin(std::fmax(z, ZOOM_MIN), ZOOM_MAX); }
}  // namespace

float zoom_step(float zoom, float delta) {
  if (std::isnan(delta)) return zoom;
  return clamp_zoom(zoom * std::exp(-0.1f * delta));
}

ViewState zoom_at_center(ViewState view, float new_zoom, float w, float h) {
  if (std::isnan(new_zoom)) return view;
  const float z2 = clamp_zoom(new_zoom);
  const float cx = w * 0.5f;
  const float cy = h * 0.5f;
  const float z = std::max(view.zoom, MIN_ZOOM);
  // (cx - pan.x) / z is the graph x under the centre. At w 800, pan 0, zoom 1 to 2, pan.x becomes
  // 400 - 2 × 400 = -400.
  return {{cx - z2 * (cx - view.pan.x) / z, cy - z2 * (cy - view.pan.y) / z}, z2};
}

ViewState fit_to_view(std::span<const NodeSpec> nodes, const NodegraphMetrics& metrics, float w,
                      float h) {
  const ViewState none{{0.0f, 0.0f}, 1.0f};
  // Negated comparisons also send a NaN size here.
  if (nodes.empty() || !(w > 0.0f) || !(h > 0.0f)) return none;
  constexpr float inf = std::numeric_limits<float>::infinity();
  float x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
  bool any = false;
  for (const NodeSpec& n : nodes) {
    const float right = n.x + metrics.node_width;
    const float bottom = n.y + metrics.node_height(n.inputs.size(), n.outputs.size());
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(right) ||
        !std::isfinite(bottom))
      continue;
    any = true;
    x0 = std::min(x0, n.x);
    y0 = std::min(y0, n.y);
    x1 = std::max(x1, right);
    y1 = std::max(y1, bottom);
  }
  if (!any) return none;
  // At least one unit each way, so nodes of no extent never divide by zero.
  const float ex = std::max(x1 - x0, 1.0f);
  const float ey = std::max(y1 - y0, 1.0f);
  const float z = clamp_zoom(std::min(w / ex, h / ey) * 0.9f);
  return {{w * 0.5f - z * (x0 + x1) * 0.5f, h * 0.5f - z * (y0 + y1) * 0.5f}, z};
}

}  // namespace mirvane::widgets::nodegraph
