/*
 * Computes a node box's height from its pin counts and makes the zoomed copy of the metrics.
 */
#include "mirvane/widgets/nodegraph/tipos.hpp"

#include <algorithm>

namespace mirvane::widgets::nodegraph {

float NodegraphMetrics::node_height(std::uint64_t inputs, std::uint64_t outputs) const {
  // A node without pins still gets one row: 22 + 18 + 6 = 46 at the default sizes.
  const std::uint64_t rows = std::max({inputs, outputs, std::uint64_t{1}});
  return header_height + row_height * static_cast<float>(rows) + 6.0f;
}

NodegraphMetrics NodegraphMetrics::zoomed(float zoom) const {
  // The full copy carries the flags over; a size not multiplied below would keep its unzoomed
  // value.
  NodegraphMetrics m = *this;
  m.corner_radius = corner_radius * static_cast<double>(zoom);
  m.node_width = node_width * zoom;
  m.header_height = header_height * zoom;
  m.row_height = row_height * zoom;
  m.pin_radius = pin_radius * zoom;
  m.pin_font_size = pin_font_size * zoom;
  m.title_font_size = title_font_size * zoom;
  m.wire_width = wire_width * zoom;
  m.shadow_blur = shadow_blur * zoom;
  return m;
}

}  // namespace mirvane::widgets::nodegraph
