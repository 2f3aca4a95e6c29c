/*
 * Works out where node boxes lie on screen, which of them a released edge end lands on, and what
 * curve to draw while the end is dragged. EdgeHandleDrag adds each delta to a DragCell, turns the
 * cell's graph position into pixels and, on a phase other than Move, searches its boxes with
 * node_under. edge_drag_preview maps its dragged point with the same zoom and pan formula, so both
 * agree on the pixel.
 */
#include "mirvane/widgets/nodegraph/edge_editing.hpp"

#include <bit>
#include <cmath>

namespace mirvane::widgets::nodegraph {

std::vector<NodeRect> node_rects(std::span<const NodePlace> nodes, std::span<const float> heights,
                                 const NodegraphMetrics& metrics) {
  std::vector<NodeRect> out;
  out.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodePlace& n = nodes[i];
    const float h = i < heights.size() ? heights[i] : metrics.node_height(n.inputs, n.outputs);
    out.push_back({n.id, n.x, n.y, metrics.node_width, h});
  }
  return out;
}

std::vector<NodeRect> node_rects(std::span<const NodeSpec> nodes, std::span<const float> heights,
                                 const NodegraphMetrics& metrics) {
  return node_rects(places_of(nodes), heights, metrics);
}

std::optional<std::size_t> node_under(std::span<const NodeRect> rects, Vec2f pointer,
                                      std::uint32_t excluded) {
  // Decrementing in the condition lets index 0 be tested without the unsigned index wrapping
  // inside the body; an empty list skips the loop.
  for (std::size_t i = rects.size(); i-- > 0;) {
    const NodeRect& r = rects[i];
    if (r.id == excluded) continue;
    // Written so that a NaN on either side is outside.
    if (r.x <= pointer.x && pointer.x <= r.x + r.w && r.y <= pointer.y && pointer.y <= r.y + r.h)
      return i;
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint16_t>> overlay_source(std::uint64_t payload,
                                                                      std::uint32_t id) {
  if (payload >> 63) return std::nullopt;
  const auto from = static_cast<std::uint32_t>(payload >> 32);
  if (from == id) return std::nullopt;
  // A payload of (3 << 32) | 2 offered to node 5 gives {3, 2}; bits 16 to 31 are ignored.
  return std::pair{from, static_cast<std::uint16_t>(payload & 0xFFFF)};
}

DragCell::DragCell(Vec2f start)
    : x_(std::bit_cast<std::uint32_t>(start.x)), y_(std::bit_cast<std::uint32_t>(start.y)) {}

DragCell::DragCell(const DragCell& other)
    : x_(other.x_.load(std::memory_order_relaxed)), y_(other.y_.load(std::memory_order_relaxed)) {}

Vec2f DragCell::get() const {
  return {std::bit_cast<float>(x_.load(std::memory_order_relaxed)),
          std::bit_cast<float>(y_.load(std::memory_order_relaxed))};
}

void DragCell::add(float dx, float dy) const {
  const Vec2f c = get();
  const float x = c.x + dx;
  const float y = c.y + dy;
  // Each axis is judged alone: an infinite dx leaves x as it was while y still moves.
  if (std::isfinite(x)) x_.store(std::bit_cast<std::uint32_t>(x), std::memory_order_relaxed);
  if (std::isfinite(y)) y_.store(std::bit_cast<std::uint32_t>(y), std::memory_order_relaxed);
}

std::optional<WirePainted> edge_drag_preview(std::span<const EdgeGeometry> geometry,
                                             const EdgeEndDrag& drag, Vec2f pan, float zoom,
                                             Color color) {
  if (drag.end != ExtremoArista::Fuente && drag.end != ExtremoArista::Destino) return std::nullopt;
  const EdgeGeometry* g = nullptr;
  for (const EdgeGeometry& e : geometry) {
    if (e.edge == drag.edge) {
      g = &e;
      break;
    }
  }
  if (!g) return std::nullopt;
  WirePainted p;
  p.color = color;
  p.dashed = true;
  p.vertical = false;
  p.from = drag.end == ExtremoArista::Fuente ? g->end : g->start;
  // From graph units to pixels: a drag at (100, 100) with zoom 0.8 and pan (10, 0) ends at (90,
  // 80).
  p.to = {drag.x * zoom + pan.x, drag.y * zoom + pan.y};
  const bool rightwards = p.to.x >= p.from.x;
  // Equal x counts as rightwards, so the two directions are opposite and never 0.
  p.dir_from = rightwards ? 1.0f : -1.0f;
  p.dir_to = rightwards ? -1.0f : 1.0f;
  return p;
}

}  // namespace mirvane::widgets::nodegraph
