#include "mirvane/widgets/nodegraph/wires.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "mirvane/widgets/nodegraph/mapa_ids_p.hpp"

namespace mirvane::widgets::nodegraph {

namespace {

constexpr float EPS = 1.1920929e-7f;

// The first position of each id in a node list. Ids below a few times the
// list's length (a document numbering its nodes from 0) are looked up in a
// plain table, which one wire's two look-ups read without a probe run
// through a table twice as large; others in the flat map.
class NodeIndex {
 public:
  explicit NodeIndex(std::span<const NodeSpec> nodes) {
    std::uint32_t top = 0;
    for (const NodeSpec& n : nodes) top = std::max(top, n.id);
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
      map_->primero(nodes[i].id, static_cast<std::uint32_t>(i));
  }

  std::optional<std::uint32_t> get(std::uint32_t id) const {
    if (map_) return map_->get(id);
    if (id >= table_.size() || table_[id] == kNone) return std::nullopt;
    return table_[id];
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> table_;
  std::optional<detail::MapaIds> map_;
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

// A node box in screen pixels.
struct Box {
  float left, top, right, bottom;
};

// The boxes of `nodes`, in node order: `heights` holds each node's height,
// a node past its end has its pin height.
std::vector<Box> boxes_of(std::span<const NodeSpec> nodes, std::span<const float> heights,
                          const NodegraphMetrics& metrics) {
  std::vector<Box> out;
  out.reserve(nodes.size());
  const float w = metrics.node_width;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const float h = i < heights.size()
                        ? heights[i]
                        : metrics.node_height(nodes[i].inputs.size(), nodes[i].outputs.size());
    out.push_back({nodes[i].x, nodes[i].y, nodes[i].x + w, nodes[i].y + h});
  }
  return out;
}

// Whether a look-up over some rectangle inside `r` can find box `k`: it
// finds a box whose inside meets its rectangle, and never one with a
// coordinate that is no finite number.
bool may_meet(const Box& k, const Box& r) {
  return k.left < r.right && k.right > r.left && k.top < r.bottom && k.bottom > r.top;
}

// The node boxes (screen pixels) in a grid of cells one node wide and one
// tallest box high, each box filed under the cell of its top-left corner,
// so that a look-up over a small rectangle reads a few cells, not every
// box. A box with a coordinate that is no finite number is left out, as
// nothing can be under it.
class Boxes {
 public:
  Boxes(std::span<const Box> boxes, float width) : w_(width), box_(boxes) {
    for (const Box& k : box_) {
      const float h = k.bottom - k.top;
      if (std::isfinite(k.left + k.top + h + w_) && h > 0) tall_ = std::max(tall_, h);
    }
    cells_.reserve(box_.size());
    if (!(w_ > 0) || !std::isfinite(w_) || !(tall_ > 0)) return;
    for (std::size_t i = 0; i < box_.size(); ++i) {
      const Box& k = box_[i];
      if (!std::isfinite(k.left + k.top + k.bottom) || !(k.bottom > k.top)) continue;
      cells_.push_back({cell(k.left, w_), cell(k.top, tall_), static_cast<std::uint32_t>(i)});
    }
    std::sort(cells_.begin(), cells_.end());
  }

  // While `into` is set, every look-up grows it to cover its rectangle:
  // what a routing read of the boxes, so that it is known when a changed
  // box could change the routing.
  void record(Box* into) const { read_ = into; }

  const Box& box(std::uint32_t i) const { return box_[i]; }

  // Calls `f(i)` for every box whose inside meets the rectangle [lo, hi] ×
  // [top, bottom].
  template <class F>
  void within(float lo, float hi, float top, float bottom, F&& f) const {
    // A range of one value (a straight run) still meets the boxes across it.
    if (!(lo <= hi) || !(top <= bottom)) return;
    note(lo, hi, top, bottom);
    if (cells_.empty()) return;
    const auto hit = [&](std::uint32_t i) {
      const Box& k = box_[i];
      if (k.left < hi && k.right > lo && k.top < bottom && k.bottom > top) f(i);
    };
    const std::int64_t x0 = cell(lo - w_, w_), x1 = cell(hi, w_);
    const std::int64_t y0 = cell(top - tall_, tall_), y1 = cell(bottom, tall_);
    // A rectangle of more cells than boxes reads every box instead.
    const double many = (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
    if (many > static_cast<double>(cells_.size())) {
      for (const Cell& c : cells_) hit(c.i);
      return;
    }
    for (std::int64_t cx = x0; cx <= x1; ++cx) {
      auto it = std::lower_bound(cells_.begin(), cells_.end(), Cell{cx, y0, 0});
      for (; it != cells_.end() && it->x == cx && it->y <= y1; ++it) hit(it->i);
    }
  }

  // Grows the recorded rectangle, as a look-up over [lo, hi] × [top, bottom]
  // does.
  void note(float lo, float hi, float top, float bottom) const {
    if (read_)
      *read_ = {std::min(read_->left, lo), std::min(read_->top, top), std::max(read_->right, hi),
                std::max(read_->bottom, bottom)};
  }

  // How many boxes a look-up over the rectangle may read: the filed boxes in
  // its cells, at most.
  double cells_over(float lo, float hi, float top, float bottom) const {
    const double x = static_cast<double>(cell(hi, w_) - cell(lo - w_, w_)) + 1;
    const double y = static_cast<double>(cell(bottom, tall_) - cell(top - tall_, tall_)) + 1;
    return x * y;
  }

  // Whether `q` lies inside a box other than nodes `a` and `b`; the half
  // pixel keeps a curve that only touches a border out.
  bool hits(Vec2f q, std::uint32_t a, std::uint32_t b) const {
    bool hit = false;
    within(q.x - 0.5f, q.x + 0.5f, q.y - 0.5f, q.y + 0.5f, [&](std::uint32_t i) {
      if (hit || i == a || i == b) return;
      const Box& k = box_[i];
      hit = q.x > k.left + 0.5f && q.x < k.right - 0.5f && q.y > k.top + 0.5f &&
            q.y < k.bottom - 0.5f;
    });
    return hit;
  }

 private:
  struct Cell {
    std::int64_t x, y;
    std::uint32_t i;
    friend auto operator<=>(const Cell&, const Cell&) = default;
  };
  // The cell of a coordinate; far coordinates share the outermost cells.
  static std::int64_t cell(float v, float size) {
    const double c = std::floor(static_cast<double>(v) / static_cast<double>(size));
    return static_cast<std::int64_t>(std::clamp(c, -1e15, 1e15));
  }

  float w_;
  float tall_ = 0.0f;
  std::span<const Box> box_;  // by node index
  std::vector<Cell> cells_;
  mutable Box* read_ = nullptr;
};

// The point of a cubic piece at `t`.
Vec2f point_at(const WirePiece& c, float t) {
  const float u = 1.0f - t;
  const float a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
  return {a * c.from.x + b * c.c0.x + d * c.c1.x + e * c.to.x,
          a * c.from.y + b * c.c0.y + d * c.c1.y + e * c.to.y};
}

// Whether the plain curve of `p` passes through a box other than its ends.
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

// The lane of a wire that runs under boxes: its legs halfway into the free
// room beside each end (at most `cap` out), its run `clear` above every box
// between them, a little higher for each further box it jumps, so a wider
// arc stands over a narrower one.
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

// A height no lane of a wire whose ends both lie below `start + clear`
// climbs above, for the boxes of `boxes` whatever their x: each box's
// height grown by `clear` on both sides, merged where they meet, so that a
// climb from a height in one run of them never ends above the run's top.
class LaneFloor {
 public:
  LaneFloor(std::span<const Box> boxes, float clear) {
    runs_.reserve(boxes.size());
    for (const Box& k : boxes) {
      if (!std::isfinite(k.left + k.top + k.bottom) || !(k.bottom > k.top)) continue;
      runs_.push_back({k.top - clear, k.bottom + clear});
    }
    std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.top < b.top; });
    std::size_t n = 0;
    for (const Run& r : runs_) {
      if (n > 0 && r.top <= runs_[n - 1].bottom) {
        runs_[n - 1].bottom = std::max(runs_[n - 1].bottom, r.bottom);
      } else {
        runs_[n++] = r;
      }
    }
    runs_.resize(n);
  }

  // The lowest height a climb from `y` (`clear_height`) can end at.
  float climb(float y) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), y,
                               [](float v, const Run& r) { return v < r.top; });
    if (it == runs_.begin()) return y;
    --it;
    return it->top < y && y < it->bottom ? it->top : y;
  }

  // The lowest height `lane_for` can put the lane of a wire whose higher
  // end is at `y`, for its `clear` and `step`: a climb, the most it jumps,
  // and a climb again.
  float lane(float y, float clear, float step) const {
    return climb(climb(y - clear) - 6.0f * step);
  }

 private:
  struct Run {
    float top, bottom;
  };
  std::vector<Run> runs_;
};

float sign(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

}  // namespace

WireCurve wire_curve(const WirePainted& p) {
  WireCurve out;
  if (!p.lane) {
    WirePiece c{p.from, p.from, p.to, p.to};
    if (p.vertical) {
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

struct WireRoutes::Memory {
  // What the kept routes were found over: the metrics they depend on, and
  // the node ids and boxes by node index.
  float width = std::numeric_limits<float>::quiet_NaN();
  float header = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::uint32_t> ids;
  std::vector<Box> boxes;
  struct Route {
    Wire wire;
    Vec2f from, to;
    float dir_from = 0.0f, dir_to = 0.0f;
    std::optional<WireLane> lane;
    Box read{};  // what its routing read of the boxes
    bool kept = false;
  };
  std::vector<Route> routes;  // by wire index
  std::size_t reused = 0, routed = 0;
};

WireRoutes::WireRoutes() : memory_(std::make_unique<Memory>()) {}
WireRoutes::~WireRoutes() = default;
WireRoutes::WireRoutes(WireRoutes&&) noexcept = default;
WireRoutes& WireRoutes::operator=(WireRoutes&&) noexcept = default;
std::size_t WireRoutes::reused() const { return memory_->reused; }
std::size_t WireRoutes::routed() const { return memory_->routed; }

namespace {

// Equal bit for bit: a route is taken again only for the very numbers it
// was found from (NaN included).
bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same(Vec2f a, Vec2f b) { return same(a.x, b.x) && same(a.y, b.y); }
bool same(const Box& a, const Box& b) {
  return same(a.left, b.left) && same(a.top, b.top) && same(a.right, b.right) &&
         same(a.bottom, b.bottom);
}

// Past this many changed boxes, every wire is routed again: checking each
// kept route against each change would cost about as much.
constexpr std::size_t kFewChanges = 32;

// Forgets the kept routes whose routing read a part of the canvas where a
// box changed since (where it was or where it is), and all of them when the
// nodes or the metrics changed; `memory` then describes `boxes`.
void forget_changed(WireRoutes::Memory& memory, std::span<const NodeSpec> nodes,
                    std::span<const Box> boxes, const NodegraphMetrics& metrics) {
  bool all = !same(memory.width, metrics.node_width) ||
             !same(memory.header, metrics.header_height) || memory.ids.size() != nodes.size();
  for (std::size_t i = 0; !all && i < nodes.size(); ++i) all = memory.ids[i] != nodes[i].id;
  std::vector<Box> changed;
  for (std::size_t i = 0; !all && i < boxes.size(); ++i) {
    if (same(memory.boxes[i], boxes[i])) continue;
    changed.push_back(memory.boxes[i]);
    changed.push_back(boxes[i]);
    all = changed.size() > 2 * kFewChanges;
  }
  if (all) {
    memory.routes.clear();
  } else if (!changed.empty()) {
    for (auto& r : memory.routes) {
      for (std::size_t c = 0; r.kept && c < changed.size(); ++c)
        r.kept = !may_meet(changed[c], r.read);
    }
  }
  memory.width = metrics.node_width;
  memory.header = metrics.header_height;
  memory.ids.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) memory.ids[i] = nodes[i].id;
  memory.boxes.assign(boxes.begin(), boxes.end());
}

}  // namespace

std::vector<WirePainted> precompute_wires(
    std::span<const NodeSpec> nodes, std::span<const Wire> wires, const NodegraphMetrics& metrics,
    Color default_color, const WireColorFn& wire_color, const WireDashedFn& wire_dashed,
    std::span<const float> heights, std::optional<Span> visible_x, std::optional<Span> visible_y,
    WireRoutes* routes) {
  const NodeIndex index(nodes);
  const bool routing = metrics.route_wires_over_boxes && nodes.size() >= 2 && !wires.empty();
  std::vector<Box> rects;
  if (routing) rects = boxes_of(nodes, heights, metrics);
  WireRoutes::Memory* memory = routing && routes ? &routes->memory() : nullptr;
  if (memory) {
    forget_changed(*memory, nodes, rects, metrics);
    memory->routes.resize(wires.size());
    memory->reused = memory->routed = 0;
  }
  // The grid and the lane floor cost a sort of every box: made when a wire
  // first needs them, which a frame that takes every route again never does.
  std::optional<Boxes> boxes;
  const auto grid = [&]() -> const Boxes& {
    if (!boxes) boxes.emplace(rects, metrics.node_width);
    return *boxes;
  };
  const float w = metrics.node_width;
  const float hh = metrics.header_height;
  const float r = metrics.row_height;
  const float clear = 0.5f * hh, cap = 1.5f * hh, step = 0.45f * hh;
  std::optional<LaneFloor> floor;
  std::vector<WirePainted> out;
  out.reserve(wires.size());
  for (std::size_t k = 0; k < wires.size(); ++k) {
    const Wire& wire = wires[k];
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
      WireRoutes::Memory::Route* kept = memory ? &memory->routes[k] : nullptr;
      if (kept && kept->kept && kept->wire == wire && same(kept->from, p.from) &&
          same(kept->to, p.to) && same(kept->dir_from, p.dir_from) &&
          same(kept->dir_to, p.dir_to)) {
        p.lane = kept->lane;
        ++memory->reused;
      } else {
        const Boxes& b = grid();
        constexpr float inf = std::numeric_limits<float>::infinity();
        Box read{inf, inf, -inf, -inf};
        b.record(&read);
        if ((!backward && p.to.x < p.from.x) || runs_under_a_box(p, b, *si, *ti))
          p.lane = lane_for(p, b, *si, *ti, clear, cap, step);
        b.record(nullptr);
        if (kept) {
          *kept = {wire, p.from, p.to, p.dir_from, p.dir_to, p.lane, read, true};
          ++memory->routed;
        }
      }
    }
    out.push_back(p);
  }
  return out;
}

std::vector<WirePainted> precompute_edges(
    std::span<const NodeSpec> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry) {
  const NodeIndex index(nodes);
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

void paint_wires(scene::Scene& scene, Vec2f origin, std::span<const WirePainted> painted,
                 float width, float flow_phase) {
  if (painted.empty()) return;
  const double wd = width;
  scene::Stroke solid;
  solid.width = wd;
  solid.join = scene::Join::Round;
  solid.miter_limit = 4.0;
  solid.start_cap = scene::Cap::Round;
  solid.end_cap = scene::Cap::Round;
  scene::Stroke dashed = solid;
  const double d = std::max(2.2 * wd, 4.0);
  dashed.dash_pattern = {d, d};
  std::optional<scene::Stroke> flow;
  if (flow_phase > 0.0f) {
    flow = solid;
    flow->width = 0.9 * wd;
    const double e = std::max(3.0 * wd, 5.0);
    flow->dash_pattern = {e, 2.4 * e};
    // One pattern period per unit of phase.
    flow->dash_offset = -static_cast<double>(flow_phase) * (e + 2.4 * e);
  }
  // One path reused for every record: its storage is allocated once.
  scene::Shape shape = scene::BezPath{};
  auto& path = std::get<scene::BezPath>(shape);
  const double ox = origin.x;
  const double oy = origin.y;
  for (const WirePainted& p : painted) {
    const WireCurve curve = wire_curve(p);
    // A curve through a point that is not finite has no picture.
    bool finite = true;
    for (const WirePiece& c : curve.view())
      finite = finite && std::isfinite(c.from.x + c.from.y + c.c0.x + c.c0.y + c.c1.x + c.c1.y +
                                       c.to.x + c.to.y);
    if (!finite) continue;
    path.clear();
    path.move_to(ox + p.from.x, oy + p.from.y);
    for (const WirePiece& c : curve.view())
      path.curve_to(ox + c.c0.x, oy + c.c0.y, ox + c.c1.x, oy + c.c1.y, ox + c.to.x, oy + c.to.y);
    scene.stroke(p.dashed ? dashed : solid, scene::Affine::identity(), p.color, std::nullopt,
                 shape);
    if (flow) {
      const Color c{(p.color.r + 1) / 2, (p.color.g + 1) / 2, (p.color.b + 1) / 2, 0.5f};
      scene.stroke(*flow, scene::Affine::identity(), c, std::nullopt, shape);
    }
  }
}

}  // namespace mirvane::widgets::nodegraph
