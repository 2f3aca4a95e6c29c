#include "mirvane/paint/bounds.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

namespace mirvane::paint::bounds {

void Box::add(const Box& o) {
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
  add(Box{std::min(ax0, ax1), std::min(ay0, ay1), std::max(ax0, ax1), std::max(ay0, ay1)});
}

void Box::clip(const scene::Rect& r) {
  if (empty()) return;
  x0 = std::max(x0, std::min(r.x0, r.x1));
  y0 = std::max(y0, std::min(r.y0, r.y1));
  x1 = std::min(x1, std::max(r.x0, r.x1));
  y1 = std::min(y1, std::max(r.y0, r.y1));
  if (empty()) *this = Box{kInf, kInf, -kInf, -kInf, pinned};
}

Box Box::mapped(const scene::Affine& t) const {
  if (empty()) return *this;
  Box out;
  out.pinned = pinned;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    out.add(unbounded());
    return out;
  }
  const scene::Rect r = scene::corners_under(t, scene::Rect{x0, y0, x1, y1});
  out.add(r.x0, r.y0, r.x1, r.y1);
  return out;
}

Box text_reach(const view::TextSpec& t, const layout::Rect& box) {
  double size = std::fabs(t.size);
  if (t.spans)
    for (const text::TextSpan& s : *t.spans)
      if (s.size) size = std::max(size, static_cast<double>(std::fabs(*s.size)));
  // The typesetter reads a line height that is not finite, or below 0, as
  // 1.2, and never above 100.
  double lh = std::isfinite(t.line_height) && t.line_height >= 0 ? t.line_height : 1.2;
  lh = std::clamp(lh, 1.0, 100.0);
  // Glyphs: at most one a byte, and an ellipsis.
  const double glyphs = static_cast<double>(t.text.size()) + 1.0;
  const double spacing = (std::fabs(t.letter_spacing) + std::fabs(t.word_spacing)) * (1.0 + size);
  const double wide = glyphs * (4.0 * size + spacing);
  double lines = glyphs;
  if (t.max_lines && *t.max_lines > 0 && !(t.spans && !t.spans->empty()) && !t.runs)
    lines = std::min(lines, static_cast<double>(*t.max_lines));
  const double tall = lines * 3.0 * size * lh;
  // Ink past a glyph's advance and above its line: accents, slants.
  const double ink = 2.0 * size;
  Box b;
  b.add(box.x - wide - ink, box.y - ink, double{box.x} + box.w + 1.0 + wide + ink,
        double{box.y} + box.h * 0.5 + tall + ink);
  return b;
}

Box shadow_reach(const layout::Rect& r, const view::Shadow& s) {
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
  if (b.pinned) return true;
  if (b.empty()) return false;
  const Box w = b.mapped(current);
  if (!std::isfinite(w.x0) || !std::isfinite(w.y0) || !std::isfinite(w.x1) || !std::isfinite(w.y1))
    return true;
  return !(w.x1 < window.x0 - kEdgeMargin || w.x0 > window.x1 + kEdgeMargin ||
           w.y1 < window.y0 - kEdgeMargin || w.y0 > window.y1 + kEdgeMargin);
}

}  // namespace mirvane::paint::bounds
