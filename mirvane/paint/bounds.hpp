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
#include "mirvane/mount/mount.hpp"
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
  template <view::Message Msg>
  static SubtreeBounds of(const std::vector<mount::MountedNode<Msg>>& nodes,
                          const layout::ComputedLayout& computed, std::size_t start,
                          std::size_t end, bool nested_over = false);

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
template <view::Message Msg>
Box own_reach(const mount::MountedNode<Msg>& n, const layout::ComputedLayout& computed,
              const layout::Rect& r) {
  Box b;
  b.add(r.x, r.y, double{r.x} + r.w, double{r.y} + r.h);
  if (n.underlay) return Box::unbounded();
  if (n.paint_with) b.pinned = true;
  if (n.text) {
    const layout::BoxEdges edges = computed.edges(n.id).value_or(layout::BoxEdges{});
    b.add(text_reach(*n.text, text_box(r, edges)));
  }
  if (!n.rare_block) return b;
  const auto& rare = *n.rare_block;
  if (rare.gpu_painter || rare.paint_over || rare.anim || rare.hero || rare.ripple) b.pinned = true;
  if (rare.sticky) {
    Box u = Box::unbounded();
    u.pinned = b.pinned;
    return u;
  }
  if (rare.shadow) b.add(shadow_reach(r, *rare.shadow));
  for (const view::FilterOp& f : rare.filters)
    if (const auto* d = std::get_if<view::DropShadow>(&f)) b.add(shadow_reach(r, d->shadow));
  if (rare.border) {
    const double w = std::fabs(rare.border->width);
    if (std::isfinite(w)) b.add(r.x - w, r.y - w, double{r.x} + r.w + w, double{r.y} + r.h + w);
  }
  if (rare.image && rare.image->image.width != 0 && rare.image->image.height != 0) {
    const scene::Affine at =
        image_placement(r, rare.image->image.width, rare.image->image.height, rare.image_fit);
    b.add(at.e, at.f, at.e + at.a * rare.image->image.width,
          at.f + at.d * rare.image->image.height);
  }
  return b;
}

}  // namespace detail

template <view::Message Msg>
SubtreeBounds SubtreeBounds::of(const std::vector<mount::MountedNode<Msg>>& nodes,
                                const layout::ComputedLayout& computed, std::size_t start,
                                std::size_t end, bool nested_over) {
  SubtreeBounds out;
  end = std::min(end, nodes.size());
  out.start_ = start;
  if (end <= start) return out;
  out.boxes_.resize(end - start);

  // The open ancestors of the node at hand, innermost last: what their
  // subtree has drawn so far, and what cuts and carries it when it closes.
  struct Open {
    std::size_t index, end;
    Box own, kids;
    std::optional<scene::Rect> clip;      // the clip of the descendants
    std::optional<scene::Rect> mask_box;  // the mask layer cuts everything
    std::optional<scene::Affine> transform;
    bool counts_clip;  // may open a clip layer, so counts toward the depth
  };
  std::vector<Open> open;
  open.reserve(64);
  std::size_t clips = 0;
  const auto close = [&] {
    Open& o = open.back();
    if (o.counts_clip) --clips;
    if (o.clip) o.kids.clip(*o.clip);
    Box b = o.own;
    b.add(o.kids);
    if (o.mask_box) b.clip(*o.mask_box);
    if (o.transform) b = b.mapped(*o.transform);
    out.boxes_[o.index - start] = b;
    const bool skipped = nodes[o.index].over_layer && o.index != start && !nested_over;
    open.pop_back();
    if (!open.empty() && !skipped) open.back().kids.add(b);
  };

  for (std::size_t j = start; j < end; ++j) {
    while (!open.empty() && open.back().end <= j) close();
    const mount::MountedNode<Msg>& n = nodes[j];
    Open o{j,    std::max(n.subtree_end, j + 1), {}, {}, std::nullopt, std::nullopt, std::nullopt,
           false};
    const auto found = computed.get(n.id);
    if (found && std::isfinite(found->x) && std::isfinite(found->y) && std::isfinite(found->w) &&
        std::isfinite(found->h)) {
      const layout::Rect r = *found;
      const auto& rare = n.rare();
      o.own = detail::own_reach(n, computed, r);
      if (rare.mask_image) o.mask_box = scene::Rect{r.x, r.y, double{r.x} + r.w, double{r.y} + r.h};
      o.transform =
          drawn_node_transform(rare.transform, rare.translate_frac, rare.transform_origin, r);
      if (n.clip) {
        // Fewer clipping ancestors than the walk's limit: its clip opens.
        if (clips < kMaxClipDepth && !rare.clip_path) {
          const mount::shapes::ClipFields f{&rare.clip_adjust, &rare.clip_inset, &rare.clip_ellipse,
                                            &rare.clip_polygon, &rare.clip_path};
          if (auto c = mount::shapes::clip_shape(r, f)) {
            const Box s = shape_reach(c->shape);
            if (!s.empty() && std::isfinite(s.x0) && std::isfinite(s.x1) && std::isfinite(s.y0) &&
                std::isfinite(s.y1))
              o.clip = scene::Rect{s.x0, s.y0, s.x1, s.y1};
          }
        }
        o.counts_clip = true;
        ++clips;
      }
    }
    open.push_back(std::move(o));
  }
  while (!open.empty()) close();
  return out;
}

}  // namespace mirvane::paint::bounds
