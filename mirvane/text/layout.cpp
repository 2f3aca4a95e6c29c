/*
 * Answers size, hit-test and selection queries from one immutable LayoutData. Lines hold ranges
 * into the run array and runs hold ranges into the glyph and cluster arrays, so the geometry code
 * walks line, run, cluster. Returned spans and string views point into that data and last only
 * while some Layout still shares it.
 */
#include "mirvane/text/layout.hpp"

#include <algorithm>

namespace mirvane::text {

namespace {
// A default Layout points at this one empty value, so the accessors can dereference d_ without a
// null check, and two default layouts are the same in same_as.
const std::shared_ptr<const LayoutData>& empty_data() {
  static const std::shared_ptr<const LayoutData> d = std::make_shared<LayoutData>();
  return d;
}
}  // namespace

Layout::Layout() : d_(empty_data()) {}

std::size_t Layout::bytes() const {
  const LayoutData& d = *d_;
  return sizeof(LayoutData) + d.text.capacity() + d.lines.capacity() * sizeof(Line) +
         d.runs.capacity() * sizeof(GlyphRun) + d.glyphs.capacity() * sizeof(scene::Glyph) +
         d.clusters.capacity() * sizeof(Cluster);
}

float Layout::width() const { return d_->width; }
float Layout::full_width() const { return d_->full_width; }
float Layout::height() const { return d_->height; }
std::span<const Line> Layout::lines() const { return d_->lines; }
std::span<const GlyphRun> Layout::runs() const { return d_->runs; }
// The line must come from this layout, since its indices mean nothing in another one's arrays.
std::span<const GlyphRun> Layout::runs(const Line& line) const {
  return std::span<const GlyphRun>(d_->runs).subspan(line.runs_begin,
                                                     line.runs_end - line.runs_begin);
}
std::span<const scene::Glyph> Layout::glyphs(const GlyphRun& run) const {
  return std::span<const scene::Glyph>(d_->glyphs)
      .subspan(run.glyphs_begin, run.glyphs_end - run.glyphs_begin);
}
std::span<const Cluster> Layout::clusters(const GlyphRun& run) const {
  return std::span<const Cluster>(d_->clusters)
      .subspan(run.clusters_begin, run.clusters_end - run.clusters_begin);
}
std::string_view Layout::text() const { return d_->text; }

Cursor Layout::cursor_at_point(float x, float y) const {
  const auto& ls = d_->lines;
  if (ls.empty()) return {};
  // The line under y, or the nearest one above or below the text.
  std::size_t li = 0;
  while (li + 1 < ls.size() && y >= ls[li].top + ls[li].height) ++li;
  const Line& line = ls[li];
  // Before the line's left edge or past its right one: its ends. A line
  // that wrapped keeps its end upstream, on this line.
  const bool last_line = li + 1 == ls.size();
  const Cursor fin{line.text_end, last_line ? Affinity::Downstream : Affinity::Upstream};
  if (x < line.offset) {
    const auto rs = runs(line);
    return (!rs.empty() && rs.front().rtl) ? fin : Cursor{line.text_start, Affinity::Downstream};
  }
  for (const GlyphRun& r : runs(line)) {
    for (const Cluster& c : clusters(r)) {
      if (x >= c.x + c.width) continue;
      const bool right_edge = x >= c.x + c.width / 2.0f;
      // Right-to-left clusters swap their ends. For bytes 4 to 6 at x 10 with width 8, x = 15 is
      // past the middle at 14, which gives 6 left to right and 4 right to left.
      const std::size_t i = (right_edge != r.rtl) ? c.end : c.start;
      // Going through fin keeps the cursor on this line when it wrapped, instead of at the start
      // of the next.
      if (i >= line.text_end) return fin;
      return {i, Affinity::Downstream};
    }
  }
  const auto rs = runs(line);
  return (!rs.empty() && rs.back().rtl) ? Cursor{line.text_start, Affinity::Downstream} : fin;
}

Selection Layout::extend_to_point(const Selection& s, float x, float y) const {
  return {s.anchor, cursor_at_point(x, y)};
}

std::vector<scene::Rect> Layout::selection_rects(const Selection& s) const {
  std::vector<scene::Rect> out;
  const std::size_t a = s.start(), b = s.end();
  if (a >= b) return out;
  for (const Line& line : d_->lines) {
    if (line.text_end <= a &&
        !(line.text_start == line.text_end && line.text_start >= a && line.text_start < b))
      continue;
    // This early exit relies on the lines being in text order.
    if (line.text_start >= b) break;
    const std::size_t antes = out.size();
    for (const GlyphRun& r : runs(line)) {
      for (const Cluster& c : clusters(r)) {
        // A cluster only partly inside the selection is still covered whole.
        if (c.end <= a || c.start >= b || c.width <= 0.0f) continue;
        const double x0 = c.x, x1 = c.x + c.width;
        // Touching clusters of one line share a rectangle: 0 to 8 and 8 to 15 become 0 to 15. An
        // unselected cluster between them starts a second one.
        if (out.size() > antes && std::abs(out.back().x1 - x0) < 0.01) {
          out.back().x1 = x1;
        } else {
          out.push_back({x0, line.top, x1, line.top + line.height});
        }
      }
    }
  }
  return out;
}

}  // namespace mirvane::text
