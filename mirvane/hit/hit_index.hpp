// The rectangles of one mounted list by list position, for the hit walk.
//
// The layout keeps rectangles in a map by layout node id, and a hashed
// look-up per node is most of what a walk over a large list costs. An
// `HitIndex` built once per frame reads them by position instead, and gives
// every subtree that lies in one plane a box holding all of its rectangles,
// so that a walk passes over a subtree whose box misses the point without
// visiting its nodes.
//
// It is only valid for the list and layout it was built from: whoever keeps
// it keeps those two unchanged beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"

namespace mirvane::hit {

namespace detail {
// The rectangle painting draws the node in: none when absent or not finite.
std::optional<layout::Rect> drawn_rect(const layout::ComputedLayout& layout, std::uint64_t id);
}  // namespace detail

class HitIndex {
 public:
  struct Entry {
    layout::Rect rect;  // the drawn rectangle, when `has_rect`
    // When `skippable`: the subtree ends at `end`, nests properly, holds no
    // over-layer node, the node places nothing itself (no sticky offset, no
    // transform), and nothing in the subtree is hit outside [x0, x1) ×
    // [y0, y1) of the node's plane.
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t end = 0;
    bool has_rect = false;
    bool skippable = false;
    // What building the boxes reads of the node.
    bool over = false;     // an over-layer node
    bool places = false;   // it places itself: sticky offset or transform
    bool clips = false;    // it clips its subtree
    bool no_over = false;  // its subtree nests properly and holds no over-layer node

    bool box_contains(double x, double y) const {
      // One test of four comparisons: most boxes miss, in no set order.
      return (x >= x0) & (x < x1) & (y >= y0) & (y < y1);
    }
  };

  // Empty: a walk given it looks every rectangle up in the layout.
  HitIndex() = default;

  static HitIndex from(mount::MountedList nodes, const layout::ComputedLayout& layout);

  std::size_t size() const { return entries_.size(); }
  const Entry& operator[](std::size_t i) const { return entries_[i]; }

 private:
  // The boxes, from the last node to the first.
  void close_boxes();

  std::vector<Entry> entries_;
};

}  // namespace mirvane::hit
