#include <array>
#include <cstddef>

#include "mirvane/widgets/nodegraph/wires_lanes_p.hpp"

namespace mirvane::widgets::nodegraph::detail {

namespace {

// The point of a cubic piece at `t`.
Vec2f point_at(const WirePiece& c, float t) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return {a * c.from.x + b * c.c0.x + d * c.c1.x + e * c.to.x,
          a * c.from.y + b * c.c0.y + d * c.c1.y + e * c.to.y};
}

// The lowest height at or above `start` that lies outside every box whose x
// extent overlaps (lo, hi), each grown by `clear` above and below: climbs
// from box to box, each time to the top of one that holds the height.
float clear_height(const Boxes& boxes, float lo, float hi, float start, float clear) {
  float y = start;
  for (bool moved = true; moved;) {
    moved = false;
    float up = y;
    boxes.within(lo, hi, y - clear, y + clear, [&](std::uint32_t i) {
      const auto& k = boxes.box(i);
      if (k.top - clear < y && y < k.bottom + clear) up = std::min(up, k.top - clear);
    });
    if (up < y) {
      y = up;
      moved = true;
    }
  }
  return y;
}

// The free room from `x` along `dir` to the nearest box other than `self`
// whose height overlaps (top, bottom); `far` when none is that close.
float room(const Boxes& boxes, float x, float dir, float top, float bottom, std::uint32_t self,
           float far) {
  float best = far;
  boxes.within(dir > 0 ? x : x - far, dir > 0 ? x + far : x, top, bottom, [&](std::uint32_t i) {
    const auto& k = boxes.box(i);
    if (i == self) return;
    const float d = dir > 0 ? k.left - x : x - k.right;
    if (d >= -0.5f) best = std::min(best, std::max(d, 0.0f));
  });
  return best;
}

}  // namespace

std::vector<Box> boxes_of(std::span<const NodePlace> nodes, std::span<const float> heights,
                          const NodegraphMetrics& metrics) {
  std::vector<Box> out;
  out.reserve(nodes.size());
  const float w = metrics.node_width;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const float h =
        i < heights.size() ? heights[i] : metrics.node_height(nodes[i].inputs, nodes[i].outputs);
    out.push_back({nodes[i].x, nodes[i].y, nodes[i].x + w, nodes[i].y + h});
  }
  return out;
}

bool runs_under_a_box(const WirePainted& p, const Boxes& boxes, std::uint32_t a, std::uint32_t b) {
  const WirePiece c = wire_curve(p).pieces[0];
  // The curve lies inside its control points' hull: a quick way out for the
  // many wires whose hull meets no other box.
  const float lo = std::min({c.from.x, c.c0.x, c.c1.x, c.to.x});
  const float hi = std::max({c.from.x, c.c0.x, c.c1.x, c.to.x});
  const float top = std::min({c.from.y, c.c0.y, c.c1.y, c.to.y});
  const float bottom = std::max({c.from.y, c.c0.y, c.c1.y, c.to.y});
  // The few boxes near the curve are gathered once; the samples look only
  // at them. The half pixel keeps a curve that only touches a border out.
  std::array<std::uint32_t, 32> near{};
  std::size_t n = 0;
  bool crowded = false;
  // A curve across many rows of boxes (one of thousands of cables from one
  // node into a column of others) would read every box of its rows to
  // gather them: its samples ask the grid instead, which answers the same.
  constexpr double kFewCells = 64;
  if (boxes.cells_over(lo, hi, top, bottom) > kFewCells) {
    boxes.note(lo, hi, top, bottom);
    crowded = true;
    n = 1;
  } else {
    boxes.within(lo, hi, top, bottom, [&](std::uint32_t i) {
      if (i == a || i == b) return;
      if (n < near.size()) {
        near[n++] = i;
      } else {
        crowded = true;
      }
    });
  }
  if (n == 0) return false;
  constexpr int kSamples = 32;
  for (int s = 1; s < kSamples; ++s) {
    const Vec2f q = point_at(c, static_cast<float>(s) / kSamples);
    if (crowded && boxes.hits(q, a, b)) return true;
    for (std::size_t j = 0; j < n && !crowded; ++j) {
      const auto& k = boxes.box(near[j]);
      if (q.x > k.left + 0.5f && q.x < k.right - 0.5f && q.y > k.top + 0.5f &&
          q.y < k.bottom - 0.5f)
        return true;
    }
  }
  return false;
}

WireLane lane_for(const WirePainted& p, const Boxes& boxes, std::uint32_t a, std::uint32_t b,
                  float clear, float cap, float step) {
  const float y0 = p.from.y, y1 = p.to.y;
  float ga = cap, gb = cap;
  float y = std::min(y0, y1) - clear;
  for (int pass = 0; pass < 2; ++pass) {
    const float xa = p.from.x + p.dir_from * ga;
    const float xb = p.to.x + p.dir_to * gb;
    const float lo = std::min(xa, xb) - clear, hi = std::max(xa, xb) + clear;
    y = clear_height(boxes, lo, hi, std::min(y0, y1) - clear, clear);
    std::size_t jumped = 0;
    boxes.within(lo, hi, y, std::max(y0, y1), [&](std::uint32_t i) {
      const auto& k = boxes.box(i);
      jumped += k.top > y && k.top < std::max(y0, y1);
    });
    if (jumped > 1) {
      const float extra = static_cast<float>(std::min<std::size_t>(jumped - 1, 6)) * step;
      y = clear_height(boxes, lo, hi, y - extra, clear);
    }
    ga = std::min(cap, 0.5f * room(boxes, p.from.x, p.dir_from, y, y0, a, 2 * cap));
    gb = std::min(cap, 0.5f * room(boxes, p.to.x, p.dir_to, y, y1, b, 2 * cap));
  }
  WireLane l;
  l.y = y;
  l.from_x = p.from.x + p.dir_from * ga;
  l.to_x = p.to.x + p.dir_to * gb;
  l.radius =
      std::max(0.0f, std::min({ga, gb, clear, 0.5f * std::fabs(y0 - y), 0.5f * std::fabs(y1 - y),
                               0.5f * std::fabs(l.to_x - l.from_x)}));
  return l;
}

}  // namespace mirvane::widgets::nodegraph::detail
