// How far each subtree of the mounted list can draw, so that the paint walk
// passes over a subtree that lies wholly outside the window. A subtree's box
// is the node's rectangle grown by what the node draws outside it (shadows,
// drop shadows, a border, an overflowing image, its text), united with its
// children's boxes, cut by the node's clip or mask, then carried through the
// node's transform. Whatever cannot be bounded is unbounded (an underlay, a
// sticky offset); a live node (a painter, an animation) pins its subtree and
// every ancestor, so they are always painted. Passing over a subtree changes
// nothing that is drawn: what it would draw lies outside the window.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/mount/shapes.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::paint::bounds {

// A box in the coordinates a node is placed in: its parent's, before the
// node's own sticky offset and transform. Empty until something is added.
struct Box {
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
  // Never passed over, whatever clips it.
  bool pinned = false;

  static Box unbounded() { return {-kInf, -kInf, kInf, kInf, false}; }
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  void add(const Box& o);
  // Adds the rectangle between two corners in any order; one that is not
  // finite makes the box unbounded.
  void add(double ax0, double ay0, double ax1, double ay1);
  // Cut to the rectangle; the pin stays.
  void clip(const scene::Rect& r);
  // The box of this box's corners under `t`; unbounded when not finite.
  Box mapped(const scene::Affine& t) const;
};

// Anti-aliasing reaches this far past an edge, in window pixels.
inline constexpr double kEdgeMargin = 2.0;
// A blurred shape spreads this many standard deviations past its rectangle
// (the rasterisers stop at three).
inline constexpr double kBlurReach = 4.0;

// What a node draws outside its text box: its text. An advance of more than
// four em a byte, or a line taller than three em, is not seen in a font.
Box text_reach(const view::TextSpec& t, const layout::Rect& box);
// A shadow's blurred rectangle beside the node rectangle `r`.
Box shadow_reach(const layout::Rect& r, const view::Shadow& s);
// The bounds of a clip shape.
Box shape_reach(const scene::Shape& s);

class SubtreeBounds {
 public:
  // The boxes of nodes [start, end) of `nodes`. Only the descendants inside
  // the range count, clips count as far as those in the range open, and an
  // over-layer subtree other than the first node counts for nothing (the
  // walk passes over it) unless `nested_over`.
  static SubtreeBounds of(mount::MountedList nodes, const layout::ComputedLayout& computed,
                          std::size_t start, std::size_t end, bool nested_over = false);

  bool covers(std::size_t j) const { return start_ <= j && j < start_ + boxes_.size(); }
  const Box& at(std::size_t j) const { return boxes_[j - start_]; }
  // Whether node j's subtree, drawn under `current`, may show in `window`
  // (scene coordinates). A node the bounds do not cover may.
  bool may_show(std::size_t j, const scene::Affine& current, const scene::Rect& window) const;

 private:
  std::size_t start_ = 0;
  std::vector<Box> boxes_;
};

namespace detail {
// A node's own drawing, in the coordinates it is drawn in (after its
// transform), with the rectangle `r`.
Box own_reach(const mount::MountedEntry& n, const layout::ComputedLayout& computed,
              const layout::Rect& r);
}  // namespace detail

}  // namespace mirvane::paint::bounds
