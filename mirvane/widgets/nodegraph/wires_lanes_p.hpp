// Routing a wire over the node boxes in its way: the boxes in a grid for
// look-ups over small rectangles, whether a plain curve runs under a box,
// and the lane over them that such a wire takes instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph::detail {

// A node box in screen pixels.
struct Box {
  float left, top, right, bottom;
};

// The boxes of `nodes`, in node order: `heights` holds each node's height,
// a node past its end has its pin height.
std::vector<Box> boxes_of(std::span<const NodePlace> nodes, std::span<const float> heights,
                          const NodegraphMetrics& metrics);

// Whether a look-up over some rectangle inside `r` can find box `k`: it
// finds a box whose inside meets its rectangle, and never one with a
// coordinate that is no finite number.
inline bool may_meet(const Box& k, const Box& r) {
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

// Whether the plain curve of `p` passes through a box other than its ends,
// nodes `a` and `b`.
bool runs_under_a_box(const WirePainted& p, const Boxes& boxes, std::uint32_t a, std::uint32_t b);

// The lane of a wire that runs under boxes: its legs halfway into the free
// room beside each end (at most `cap` out), its run `clear` above every box
// between them, a little higher for each further box it jumps, so a wider
// arc stands over a narrower one.
WireLane lane_for(const WirePainted& p, const Boxes& boxes, std::uint32_t a, std::uint32_t b,
                  float clear, float cap, float step);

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

}  // namespace mirvane::widgets::nodegraph::detail
