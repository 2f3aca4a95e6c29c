/*
 * Computes a conservative box for the drawing of each subtree in a range, and answers whether that
 * box can touch a window. SubtreeBounds::of walks the list once with a stack of open ancestors: a
 * node's own reach is taken when it is met, and its box is settled and handed to its parent when
 * its subtree ends. may_show later maps a settled box into the window's coordinates. Errors are
 * meant to fall on the large side, since a box too small would drop visible drawing while one too
 * large costs only time.
 */
#include "mirvane/paint/bounds.hpp"

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

namespace mirvane::paint::bounds {

void Box::add(const Box& o) {
  // Merged before the test for emptiness, so that a pinned child with nothing left to draw still
  // pins its ancestors.
  pinned = pinned || o.pinned;
  if (o.empty()) return;
  x0 = std::min(x0, o.x0);
  y0 = std::min(y0, o.y0);
  x1 = std::max(x1, o.x1);
  y1 = std::max(y1, o.y1);
}

void Box::add(double ax0, double ay0, double ax1, double ay1) {
  if (!std::isfinite(ax0) || !std::isfinite(ay0) || !std::isfinite(ax1) || !std::isfinite(ay1)) {
    add(unbounded());
    return;
  }
  // Sorted because a box with x0 above x1 counts as empty and would be dropped, as with a
  // rectangle of negative width.
  add(Box{std::min(ax0, ax1), std::min(ay0, ay1), std::max(ax0, ax1), std::max(ay0, ay1)});
}

void Box::clip(const scene::Rect& r) {
  if (empty()) return;
  x0 = std::max(x0, std::min(r.x0, r.x1));
  y0 = std::max(y0, std::min(r.y0, r.y1));
  x1 = std::min(x1, std::max(r.x0, r.x1));
  y1 = std::min(y1, std::max(r.y0, r.y1));
  // A cut that leaves nothing goes back to the infinities. A box 0..10 cut to 20..30 would
  // otherwise keep x0 = 20, and adding 50..60 later would give 20..60.
  if (empty()) *this = Box{kInf, kInf, -kInf, -kInf, pinned};
}

Box Box::mapped(const scene::Affine& t) const {
  if (empty()) return *this;
  Box out;
  out.pinned = pinned;
  // Infinite corners skip the matrix, where infinity times a zero coefficient would give NaN.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    out.add(unbounded());
    return out;
  }
  const scene::Rect r = scene::corners_under(t, scene::Rect{x0, y0, x1, y1});
  out.add(r.x0, r.y0, r.x1, r.y1);
  return out;
}

Box text_reach(const view::TextSpec& t, const layout::Rect& box) {
  // The largest size of the text and its spans stands for all glyphs; signs are dropped so that a
  // negative size cannot shrink the bound.
  double size = std::fabs(t.size);
  if (t.spans)
    for (const text::TextSpan& s : *t.spans)
      if (s.size) size = std::max(size, static_cast<double>(std::fabs(*s.size)));
  // The typesetter reads a line height that is not finite, or below 0, as
  // 1.2, and never above 100.
  double lh = std::isfinite(t.line_height) && t.line_height >= 0 ? t.line_height : 1.2;
  // A line height below 1 counts as 1 here: tighter lines do not make the glyphs smaller.
  lh = std::clamp(lh, 1.0, 100.0);
  // Glyphs: at most one a byte, and an ellipsis.
  const double glyphs = static_cast<double>(t.text.size()) + 1.0;
  // At least the spacing itself and at least the spacing times the size, so it holds whether a
  // spacing is read in pixels or in ems.
  const double spacing = (std::fabs(t.letter_spacing) + std::fabs(t.word_spacing)) * (1.0 + size);
  const double wide = glyphs * (4.0 * size + spacing);
  // The worst case is one glyph to a line. A positive max_lines lowers it for plain text alone,
  // not where there are spans or runs.
  double lines = glyphs;
  if (t.max_lines && *t.max_lines > 0 && !(t.spans && !t.spans->empty()) && !t.runs)
    lines = std::min(lines, static_cast<double>(*t.max_lines));
  const double tall = lines * 3.0 * size * lh;
  // Ink past a glyph's advance and above its line: accents, slants.
  const double ink = 2.0 * size;
  Box b;
  // For "ab" at size 10, line height 1.2 and no spacing there are 3 glyphs: wide is 120, tall 108
  // and ink 20. In a box of 50 by 20 at the origin this gives x from -140 to 191 and y from -20 to
  // 138.
  b.add(box.x - wide - ink, box.y - ink, double{box.x} + box.w + 1.0 + wide + ink,
        double{box.y} + box.h * 0.5 + tall + ink);
  return b;
}

Box shadow_reach(const layout::Rect& r, const view::Shadow& s) {
  // A negative spread counts as growth too, which can only enlarge the box. With blur 2 and no
  // spread, grow is 8.
  const double grow = std::fabs(s.spread) + kBlurReach * std::fabs(s.blur);
  Box b;
  b.add(r.x + s.offset.x - grow, r.y + s.offset.y - grow, double{r.x} + r.w + s.offset.x + grow,
        double{r.y} + r.h + s.offset.y + grow);
  return b;
}

Box shape_reach(const scene::Shape& shape) {
  Box b;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, scene::Rect>) {
          b.add(s.x0, s.y0, s.x1, s.y1);
        } else if constexpr (std::is_same_v<S, scene::RoundedRect>) {
          // The corner radii are ignored, since rounding only takes area away from the rectangle.
          b.add(s.rect.x0, s.rect.y0, s.rect.x1, s.rect.y1);
        } else if constexpr (std::is_same_v<S, scene::Ellipse>) {
          const double rx = std::fabs(s.rx), ry = std::fabs(s.ry);
          b.add(s.center.x - rx, s.center.y - ry, s.center.x + rx, s.center.y + ry);
        } else if constexpr (std::is_same_v<S, scene::Line>) {
          b.add(s.p0.x, s.p0.y, s.p1.x, s.p1.y);
        } else {
          // A Bézier curve lies inside the hull of its points.
          for (const scene::Point& p : s.points()) b.add(p.x, p.y, p.x, p.y);
        }
      },
      shape);
  return b;
}

bool SubtreeBounds::may_show(std::size_t j, const scene::Affine& current,
                             const scene::Rect& window) const {
  if (!covers(j)) return true;
  const Box& b = at(j);
  // Tested before emptiness: a pinned subtree is painted even when a clip has cut its box to
  // nothing.
  if (b.pinned) return true;
  if (b.empty()) return false;
  const Box w = b.mapped(current);
  if (!std::isfinite(w.x0) || !std::isfinite(w.y0) || !std::isfinite(w.x1) || !std::isfinite(w.y1))
    return true;
  // With a window starting at 0, a box ending at -1 may still show and one ending at -3 may not.
  return !(w.x1 < window.x0 - kEdgeMargin || w.x0 > window.x1 + kEdgeMargin ||
           w.y1 < window.y0 - kEdgeMargin || w.y0 > window.y1 + kEdgeMargin);
}

namespace detail {

Box own_reach(const mount::MountedEntry& n, const layout::ComputedLayout& computed,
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
  // The sticky offset is not known here, so the box is given up, but the pin found above is
  // carried over.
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
    // The corners are read from the scale and shift of the placement, which takes the image as not
    // rotated.
    const scene::Affine at =
        image_placement(r, rare.image->image.width, rare.image->image.height, rare.image_fit);
    b.add(at.e, at.f, at.e + at.a * rare.image->image.width,
          at.f + at.d * rare.image->image.height);
  }
  return b;
}

}  // namespace detail

SubtreeBounds SubtreeBounds::of(mount::MountedList nodes, const layout::ComputedLayout& computed,
                                std::size_t start, std::size_t end, bool nested_over) {
  SubtreeBounds out;
  // An empty range leaves no boxes, so covers() is false and may_show answers true for all nodes.
  end = std::min(end, nodes.size());
  out.start_ = start;
  if (end <= start) return out;
  out.boxes_.resize(end - start);

  // The open ancestors of the node at hand, innermost last: what their
  // subtree has drawn so far, and what cuts and carries it when it closes.
  struct Open {
    std::size_t index, end;
    // Kept apart because the node's clip cuts its children but not its own shadow or border.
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
    // The order matters: the clip cuts the children alone, the mask then cuts them together with
    // the node's own drawing, and the transform comes last because clip and mask are in the
    // coordinates before it.
    if (o.clip) o.kids.clip(*o.clip);
    Box b = o.own;
    b.add(o.kids);
    if (o.mask_box) b.clip(*o.mask_box);
    if (o.transform) b = b.mapped(*o.transform);
    out.boxes_[o.index - start] = b;
    // The box is still stored for the node itself, but its parent does not grow by it.
    const bool skipped = nodes[o.index].over_layer && o.index != start && !nested_over;
    open.pop_back();
    if (!open.empty() && !skipped) open.back().kids.add(b);
  };

  for (std::size_t j = start; j < end; ++j) {
    while (!open.empty() && open.back().end <= j) close();
    const mount::MountedEntry& n = nodes[j];
    // A node spans at least itself, so a subtree_end at or below j cannot close it before it has
    // been opened.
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
            // A clip with an empty or infinite shape leaves the children uncut.
            if (!s.empty() && std::isfinite(s.x0) && std::isfinite(s.x1) && std::isfinite(s.y0) &&
                std::isfinite(s.y1))
              o.clip = scene::Rect{s.x0, s.y0, s.x1, s.y1};
          }
        }
        // Counted even when no shape came out above. Counting too many only leaves deeper clips
        // unused, which makes boxes larger.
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
