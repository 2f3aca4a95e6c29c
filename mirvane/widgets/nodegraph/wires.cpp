#include "mirvane/widgets/nodegraph/wires.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "mirvane/widgets/nodegraph/mapa_ids_p.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

constexpr float EPS = 1.1920929e-7f;

detail::MapaIds first_index(std::span<const NodeSpec> nodes) {
  detail::MapaIds m(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    m.primero(nodes[i].id, static_cast<std::uint32_t>(i));
  return m;
}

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

}  // namespace

std::vector<WirePainted> precompute_wires(std::span<const NodeSpec> nodes,
                                          std::span<const Wire> wires,
                                          const NodegraphMetrics& metrics, Color default_color,
                                          const WireColorFn& wire_color,
                                          const WireDashedFn& wire_dashed) {
  const detail::MapaIds index = first_index(nodes);
  const float w = metrics.node_width;
  const float hh = metrics.header_height;
  const float r = metrics.row_height;
  std::vector<WirePainted> out;
  out.reserve(wires.size());
  for (const Wire& wire : wires) {
    const auto si = index.get(wire.from);
    const auto ti = index.get(wire.to);
    if (!si || !ti) continue;
    const NodeSpec& s = nodes[*si];
    const NodeSpec& t = nodes[*ti];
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
    std::optional<Color> c;
    if (wire_color) c = wire_color(wire);
    p.color = c.value_or(default_color);
    p.dashed = wire_dashed ? wire_dashed(wire) : false;
    out.push_back(p);
  }
  return out;
}

std::vector<WirePainted> precompute_edges(
    std::span<const NodeSpec> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry) {
  const detail::MapaIds index = first_index(nodes);
  const float w = metrics.node_width;
  const auto height_of = [&](std::uint32_t i) {
    if (i < heights.size()) return heights[i];
    return metrics.node_height(nodes[i].inputs.size(), nodes[i].outputs.size());
  };
  std::vector<WirePainted> out;
  out.reserve(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    const Edge& e = edges[k];
    const auto si = index.get(e.first);
    const auto ti = index.get(e.second);
    if (!si || !ti) continue;
    const NodeSpec& s = nodes[*si];
    const NodeSpec& t = nodes[*ti];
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
      // An end on a side leaves along that side's normal; one on the top or
      // bottom leaves towards the other end.
      if (p.from.x <= s.x + 0.5f) {
        p.dir_from = -1.0f;
      } else if (p.from.x >= s.x + w - 0.5f) {
        p.dir_from = 1.0f;
      } else {
        p.dir_from = p.to.x < p.from.x ? -1.0f : 1.0f;
      }
      if (p.to.x <= t.x + 0.5f) {
        p.dir_to = -1.0f;
      } else if (p.to.x >= t.x + w - 0.5f) {
        p.dir_to = 1.0f;
      } else {
        p.dir_to = p.from.x < p.to.x ? -1.0f : 1.0f;
      }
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

void paint_wires(raster::Scene& scene, Vec2f origin, std::span<const WirePainted> painted,
                 float width, float flow_phase) {
  if (painted.empty()) return;
  const double wd = width;
  raster::Stroke solid;
  solid.width = wd;
  solid.join = raster::Join::Round;
  solid.miter_limit = 4.0;
  solid.start_cap = raster::Cap::Round;
  solid.end_cap = raster::Cap::Round;
  raster::Stroke dashed = solid;
  const double d = std::max(2.2 * wd, 4.0);
  dashed.dash_pattern = {d, d};
  std::optional<raster::Stroke> flow;
  if (flow_phase > 0.0f) {
    flow = solid;
    flow->width = 0.9 * wd;
    const double e = std::max(3.0 * wd, 5.0);
    flow->dash_pattern = {e, 2.4 * e};
    // One pattern period per unit of phase.
    flow->dash_offset = -static_cast<double>(flow_phase) * (e + 2.4 * e);
  }
  // One path reused for every record: its storage is allocated once.
  raster::Shape shape = raster::BezPath{};
  auto& path = std::get<raster::BezPath>(shape);
  const double ox = origin.x;
  const double oy = origin.y;
  for (const WirePainted& p : painted) {
    const double x0 = ox + p.from.x, y0 = oy + p.from.y;
    const double x1 = ox + p.to.x, y1 = oy + p.to.y;
    double c0x = x0, c0y = y0, c1x = x1, c1y = y1;
    if (p.vertical) {
      const double k = std::max(std::fabs(y1 - y0), 40.0) * 0.5;
      c0y = y0 + p.dir_from * k;
      c1y = y1 + p.dir_to * k;
    } else {
      const double k =
          std::max(std::fabs(static_cast<double>(p.to.x) - static_cast<double>(p.from.x)), 40.0) *
          0.5;
      c0x = x0 + p.dir_from * k;
      c1x = x1 + p.dir_to * k;
    }
    // A curve through a point that is not finite has no picture.
    if (!std::isfinite(c0x + c0y + c1x + c1y + x0 + y0 + x1 + y1)) continue;
    path.clear();
    path.move_to(x0, y0);
    path.curve_to(c0x, c0y, c1x, c1y, x1, y1);
    scene.stroke(p.dashed ? dashed : solid, raster::Affine::identity(), p.color, std::nullopt,
                 shape);
    if (flow) {
      const Color c{(p.color.r + 1) / 2, (p.color.g + 1) / 2, (p.color.b + 1) / 2, 0.5f};
      scene.stroke(*flow, raster::Affine::identity(), c, std::nullopt, shape);
    }
  }
}

}  // namespace mirvane::widgets::nodegraph
