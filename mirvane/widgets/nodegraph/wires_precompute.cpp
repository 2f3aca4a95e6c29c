#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "mirvane/widgets/nodegraph/id_map_p.hpp"
#include "mirvane/widgets/nodegraph/wires.hpp"
#include "mirvane/widgets/nodegraph/wires_lanes_p.hpp"
#include "mirvane/widgets/nodegraph/wires_routes_p.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

constexpr float EPS = 1.1920929e-7f;

// The first position of each id in a node list. Ids below a few times the
// list's length (a document numbering its nodes from 0) are looked up in a
// plain table, which one wire's two look-ups read without a probe run
// through a table twice as large; others in the flat map.
class NodeIndex {
 public:
  explicit NodeIndex(std::span<const NodePlace> nodes) {
    std::uint32_t top = 0;
    for (const NodePlace& n : nodes) top = std::max(top, n.id);
    if (top < 4 * nodes.size() + 64) {
      table_.assign(std::size_t{top} + 1, kNone);
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::uint32_t& at = table_[nodes[i].id];
        if (at == kNone) at = static_cast<std::uint32_t>(i);
      }
      return;
    }
    map_.emplace(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
      map_->keep_first(nodes[i].id, static_cast<std::uint32_t>(i));
  }

  std::optional<std::uint32_t> get(std::uint32_t id) const {
    if (map_) return map_->get(id);
    if (id >= table_.size() || table_[id] == kNone) return std::nullopt;
    return table_[id];
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> table_;
  std::optional<detail::IdMap> map_;
};

// Where the ray from the centre `c` along `d` leaves a box of half-sizes
// (hw, hh); `degenerate` when the ray has no direction.
Vec2f border_exit(Vec2f c, Vec2f d, float hw, float hh, Vec2f degenerate) {
  const float ax = std::fabs(d.x);
  const float ay = std::fabs(d.y);
  if (ax < EPS && ay < EPS) return degenerate;
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float qx = ax > EPS ? hw / ax : inf;
  const float qy = ay > EPS ? hh / ay : inf;
  const float q = std::min(qx, qy);
  return {c.x + q * d.x, c.y + q * d.y};
}

// The tangent of an edge end at `x` on a box from `left`, `w` wide: an end
// on a side leaves along that side's normal; one on the top or bottom leaves
// to the left when `other_is_left`.
float end_direction(float x, float left, float w, bool other_is_left) {
  if (x <= left + 0.5f) return -1.0f;
  if (x >= left + w - 0.5f) return 1.0f;
  return other_is_left ? -1.0f : 1.0f;
}

}  // namespace

std::vector<WirePainted> precompute_wires(
    std::span<const NodePlace> nodes, std::span<const Wire> wires, const NodegraphMetrics& metrics,
    Color default_color, const WireColorFn& wire_color, const WireDashedFn& wire_dashed,
    std::span<const float> heights, std::optional<Span> visible_x, std::optional<Span> visible_y,
    WireRoutes* routes) {
  const NodeIndex index(nodes);
  const bool routing = metrics.route_wires_over_boxes && nodes.size() >= 2 && !wires.empty();
  std::vector<detail::Box> rects;
  if (routing) rects = detail::boxes_of(nodes, heights, metrics);
  WireRoutes::Memory* memory = routing && routes ? &routes->memory() : nullptr;
  // The routes this call keeps, and the next of the last call's to look at.
  std::vector<WireRoutes::Memory::Route> kept_now;
  std::size_t next_kept = 0;
  if (memory) {
    detail::forget_changed(*memory, nodes, rects, metrics);
    memory->reused = memory->routed = 0;
  }
  // The grid and the lane floor cost a sort of every box: made when a wire
  // first needs them, which a frame that takes every route again never does.
  std::optional<detail::Boxes> boxes;
  const auto grid = [&]() -> const detail::Boxes& {
    if (!boxes) boxes.emplace(rects, metrics.node_width);
    return *boxes;
  };
  const float w = metrics.node_width;
  const float hh = metrics.header_height;
  const float r = metrics.row_height;
  const float clear = 0.5f * hh, cap = 1.5f * hh, step = 0.45f * hh;
  std::optional<detail::LaneFloor> floor;
  std::vector<WirePainted> out;
  // Seen through a span, a large canvas draws a few of its wires.
  if (!visible_x && !visible_y) out.reserve(wires.size());
  for (std::size_t k = 0; k < wires.size(); ++k) {
    const Wire& wire = wires[k];
    const auto si = index.get(wire.from);
    const auto ti = index.get(wire.to);
    if (!si || !ti) continue;
    const NodePlace& s = nodes[*si];
    const NodePlace& t = nodes[*ti];
    // A NaN coordinate counts as backward.
    const bool backward = metrics.flip_backward_wires && !(t.x + w / 2 >= s.x + w / 2);
    // The wire meets its pin 3 pixels below the centre of the pin's band.
    const float fy = s.y + hh + 3.0f + (static_cast<float>(wire.from_pin) + 0.5f) * r;
    const float ty = t.y + hh + 3.0f + (static_cast<float>(wire.to_pin) + 0.5f) * r;
    WirePainted p;
    if (backward) {
      p.from = {s.x, fy};
      p.to = {t.x + w, ty};
      p.dir_from = -1.0f;
      p.dir_to = 1.0f;
    } else {
      p.from = {s.x + w, fy};
      p.to = {t.x, ty};
      p.dir_from = 1.0f;
      p.dir_to = -1.0f;
    }
    if (visible_x) {
      // The curve keeps inside its control points, which stand at most half
      // its width (or 20 pixels) out; a lane's legs at most 1.5 title heights.
      const float reach = std::max(0.5f * std::max(std::fabs(p.to.x - p.from.x), 40.0f), 1.5f * hh);
      if (std::max(p.from.x, p.to.x) + reach < visible_x->lo ||
          std::min(p.from.x, p.to.x) - reach > visible_x->hi)
        continue;
    }
    if (visible_y) {
      // A curve keeps between its ends' heights, a lane above them but not
      // above what the boxes let it climb to.
      const float top = std::min(p.from.y, p.to.y);
      if (std::max(p.from.y, p.to.y) < visible_y->lo) continue;
      if (top > visible_y->hi) {
        if (!routing) continue;
        if (!floor) floor.emplace(rects, clear);
        if (floor->lane(top, clear, step) > visible_y->hi) continue;
      }
    }
    std::optional<Color> c;
    if (wire_color) c = wire_color(wire);
    p.color = c.value_or(default_color);
    p.dashed = wire_dashed ? wire_dashed(wire) : false;
    // A wire that is not flipped and whose target starts left of where it
    // leaves loops back through its own ends: over them it reads as leaving
    // the source's output and entering the target's input.
    if (routing && std::isfinite(p.from.x + p.from.y + p.to.x + p.to.y)) {
      const WireRoutes::Memory::Route* kept = nullptr;
      if (memory) {
        const auto& last = memory->routes;
        while (next_kept < last.size() && last[next_kept].index < k) ++next_kept;
        if (next_kept < last.size() && last[next_kept].index == k) kept = &last[next_kept];
      }
      if (kept && kept->fits(wire, p)) {
        p.lane = kept->lane;
        kept_now.push_back(*kept);
        ++memory->reused;
      } else {
        const detail::Boxes& b = grid();
        constexpr float inf = std::numeric_limits<float>::infinity();
        detail::Box read{inf, inf, -inf, -inf};
        b.record(&read);
        if ((!backward && p.to.x < p.from.x) || detail::runs_under_a_box(p, b, *si, *ti))
          p.lane = detail::lane_for(p, b, *si, *ti, clear, cap, step);
        b.record(nullptr);
        if (memory) {
          kept_now.push_back({k, wire, p.from, p.to, p.dir_from, p.dir_to, p.lane, read, true});
          ++memory->routed;
        }
      }
    }
    out.push_back(p);
  }
  if (memory) memory->routes = std::move(kept_now);
  return out;
}

std::vector<WirePainted> precompute_edges(
    std::span<const NodePlace> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry) {
  const NodeIndex index(nodes);
  const float w = metrics.node_width;
  const auto height_of = [&](std::uint32_t i) {
    if (i < heights.size()) return heights[i];
    return metrics.node_height(nodes[i].inputs, nodes[i].outputs);
  };
  std::vector<WirePainted> out;
  out.reserve(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    const auto si = index.get(e.first);
    const auto ti = index.get(e.second);
    if (!si || !ti) continue;
    const NodePlace& s = nodes[*si];
    const NodePlace& t = nodes[*ti];
    const float hs = height_of(*si);
    const float ht = height_of(*ti);
    WirePainted p;
    std::optional<Color> c;
    if (edge_color) c = edge_color(e);
    p.color = c.value_or(default_color);
    p.dashed = edge_dashed ? edge_dashed(e) : false;
    const EdgeAnchors anchors = edge_anchors ? (*edge_anchors)(k) : EdgeAnchors{};

    if (metrics.editable_edges) {
      const Vec2f cs{s.x + w / 2, s.y + hs / 2};
      const Vec2f ct{t.x + w / 2, t.y + ht / 2};
      if (const auto& a = anchors.first) {
        p.from = {s.x + a->x * w, s.y + a->y * hs};
      } else {
        p.from = border_exit(cs, {ct.x - cs.x, ct.y - cs.y}, w / 2, hs / 2, {s.x + w, cs.y});
      }
      if (const auto& a = anchors.second) {
        p.to = {t.x + a->x * w, t.y + a->y * ht};
      } else {
        p.to = border_exit(ct, {cs.x - ct.x, cs.y - ct.y}, w / 2, ht / 2, {t.x + w, ct.y});
      }
      p.dir_from = end_direction(p.from.x, s.x, w, p.to.x < p.from.x);
      p.dir_to = end_direction(p.to.x, t.x, w, p.from.x < p.to.x);
    } else if (metrics.vertical_edges) {
      p.vertical = true;
      if (t.y + ht / 2 >= s.y + hs / 2) {
        p.from = {s.x + w / 2, s.y + hs};
        p.to = {t.x + w / 2, t.y};
        p.dir_from = 1.0f;
        p.dir_to = -1.0f;
      } else {
        p.from = {s.x + w / 2, s.y};
        p.to = {t.x + w / 2, t.y + ht};
        p.dir_from = -1.0f;
        p.dir_to = 1.0f;
      }
    } else {
      const float ys = s.y + hs / 2;
      const float yt = t.y + ht / 2;
      if (t.x + w / 2 >= s.x + w / 2) {
        p.from = {s.x + w, ys};
        p.to = {t.x, yt};
        p.dir_from = 1.0f;
        p.dir_to = -1.0f;
      } else {
        p.from = {s.x, ys};
        p.to = {t.x + w, yt};
        p.dir_from = -1.0f;
        p.dir_to = 1.0f;
      }
    }
    if (geometry) geometry->push_back({p.from, p.to, k});
    out.push_back(p);
  }
  return out;
}

Anchor ancla_normalizada(float x, float y, float w, float h, float px, float py) {
  const float u = std::fabs(w) > EPS ? (px - x) / w : 0.5f;
  const float v = std::fabs(h) > EPS ? (py - y) / h : 0.5f;
  // fmin/fmax: a NaN lands on 0.
  return {std::fmin(std::fmax(u, 0.0f), 1.0f), std::fmin(std::fmax(v, 0.0f), 1.0f)};
}

std::vector<WirePainted> precompute_wires(
    std::span<const NodeSpec> nodes, std::span<const Wire> wires, const NodegraphMetrics& metrics,
    Color default_color, const WireColorFn& wire_color, const WireDashedFn& wire_dashed,
    std::span<const float> heights, std::optional<Span> visible_x, std::optional<Span> visible_y,
    WireRoutes* routes) {
  return precompute_wires(places_of(nodes), wires, metrics, default_color, wire_color, wire_dashed,
                          heights, visible_x, visible_y, routes);
}

std::vector<WirePainted> precompute_edges(
    std::span<const NodeSpec> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry) {
  return precompute_edges(places_of(nodes), edges, metrics, default_color, edge_color, edge_dashed,
                          heights, edge_anchors, geometry);
}

}  // namespace mirvane::widgets::nodegraph
