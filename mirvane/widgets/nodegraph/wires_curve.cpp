/*
 * Turns one wire record into the cubic pieces it is stroked as. Without a lane that is a single
 * curve whose handles follow the record's end directions; with one, five straight runs alternate
 * with four quarter turns, each starting where the last ended. The result depends on the record
 * alone, so the routing test samples the very curve that painting strokes.
 */
#include <array>
#include <cmath>

#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

// Zero for equal coordinates, so a leg of no length adds no offset at its corners.
float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

WireCurve wire_curve(const WirePainted& p) {
  WireCurve out;
  if (!p.lane) {
    WirePiece c{p.from, p.from, p.to, p.to};
    if (p.vertical) {
      // The handles reach half the distance between the ends, taken as at least 40 pixels: 100
      // apart gives 50, 10 apart gives 20.
      const float k = std::max(std::fabs(p.to.y - p.from.y), 40.0f) * 0.5f;
      c.c0.y = p.from.y + p.dir_from * k;
      c.c1.y = p.to.y + p.dir_to * k;
    } else {
      const float k = std::max(std::fabs(p.to.x - p.from.x), 40.0f) * 0.5f;
      c.c0.x = p.from.x + p.dir_from * k;
      c.c1.x = p.to.x + p.dir_to * k;
    }
    out.pieces[0] = c;
    out.count = 1;
    return out;
  }
  // Straight runs between five corners' rounded turns: out of the source,
  // up, across, down and into the target.
  const WireLane& l = *p.lane;
  const float r = l.radius;
  const std::array<Vec2f, 6> at{p.from,
                                Vec2f{l.from_x, p.from.y},
                                Vec2f{l.from_x, l.y},
                                Vec2f{l.to_x, l.y},
                                Vec2f{l.to_x, p.to.y},
                                p.to};
  std::array<Vec2f, 5> dir{};
  for (std::size_t i = 0; i < 5; ++i)
    dir[i] = {sign(at[i + 1].x - at[i].x), sign(at[i + 1].y - at[i].y)};
  // A quarter circle's cubic handle, as a share of the radius.
  constexpr float kappa = 0.5522847f;
  const auto line = [&](Vec2f a, Vec2f b) {
    out.pieces[out.count++] = {a,
                               {a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3},
                               {a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3},
                               b};
  };
  Vec2f pen = p.from;
  for (std::size_t k = 1; k < 5; ++k) {
    const Vec2f din = dir[k - 1], dout = dir[k];
    // The turn starts r before the corner and ends r after it. Inner legs lose r at both ends, so
    // lane_for keeps the radius within half their length; a larger one would make the run double
    // back.
    const Vec2f s{at[k].x - din.x * r, at[k].y - din.y * r};
    const Vec2f e{at[k].x + dout.x * r, at[k].y + dout.y * r};
    line(pen, s);
    out.pieces[out.count++] = {s,
                               {s.x + din.x * r * kappa, s.y + din.y * r * kappa},
                               {e.x - dout.x * r * kappa, e.y - dout.y * r * kappa},
                               e};
    pen = e;
  }
  line(pen, p.to);
  return out;
}

}  // namespace mirvane::widgets::nodegraph
