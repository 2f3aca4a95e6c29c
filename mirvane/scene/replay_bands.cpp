#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "mirvane/scene/reader_p.hpp"
#include "mirvane/scene/replay_bands_p.hpp"

namespace mirvane::scene::detail {

std::vector<Band> bands_of(std::span<const PixelRect> rects, std::uint32_t width,
                           std::uint32_t height, std::uint32_t gap) {
  std::vector<PixelRect> in;
  in.reserve(rects.size());
  for (const PixelRect& r : rects) {
    const PixelRect c{r.x0, r.y0, std::min(r.x1, width), std::min(r.y1, height)};
    if (!c.empty()) in.push_back(c);
  }
  std::sort(in.begin(), in.end(),
            [](const PixelRect& a, const PixelRect& b) { return a.y0 < b.y0; });
  std::vector<Band> bands;
  for (const PixelRect& r : in) {
    if (bands.empty() || r.y0 > bands.back().y1 + gap) bands.push_back({r.y0, r.y1, {}});
    Band& b = bands.back();
    b.y1 = std::max(b.y1, r.y1);
    b.rects.push_back(r);
  }
  return bands;
}

void BandClip::begin(cairo_t* cr, const Band& band, std::uint32_t width, std::uint32_t height) {
  band_ = &band;
  width_ = width;
  clip_ = Cut::None;
  y0_ = band.y0 > kBandMargin ? band.y0 - kBandMargin : 0;
  y1_ = std::min(band.y1 + kBandMargin, height);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, width, y1_);
  cairo_clip(cr);
}

void BandClip::set(cairo_t* cr, Cut c) {
  if (!band_ || c == clip_) return;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (clip_ != Cut::None) cairo_restore(cr);
  clip_ = c;
  if (c != Cut::None) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    switch (c) {
      case Cut::None:
        break;
      case Cut::Rows:
        cairo_rectangle(cr, 0, y0_, width_, y1_ - y0_);
        break;
      case Cut::Tiles:
        for (const PixelRect& r : band_->rects)
          cairo_rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        break;
      case Cut::Box: {
        PixelRect hull = band_->rects.front();
        for (const PixelRect& r : band_->rects)
          hull = {std::min(hull.x0, r.x0), std::min(hull.y0, r.y0), std::max(hull.x1, r.x1),
                  std::max(hull.y1, r.y1)};
        cairo_rectangle(cr, hull.x0, hull.y0, hull.x1 - hull.x0, hull.y1 - hull.y0);
        break;
      }
    }
    cairo_clip(cr);
  }
  cairo_set_matrix(cr, &m);
}

bool upright_box(std::span<const PathPiece> pieces, const Affine& under) {
  if (under.b != 0.0 || under.c != 0.0 || pieces.size() < 4 || pieces.size() > 6 ||
      pieces.front().tag != path_tag::MOVE_TO)
    return false;
  const Point start = pieces.front().a;
  std::array<double, 2> xs{start.x, start.x}, ys{start.y, start.y};
  // At most two values on each axis.
  const auto one_of = [](std::array<double, 2>& v, double x) {
    if (x == v[0] || x == v[1]) return true;
    if (v[0] != v[1]) return false;
    v[1] = x;
    return true;
  };
  Point at = start;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const PathPiece& q = pieces[i];
    if (q.tag == path_tag::CLOSE && i + 1 == pieces.size()) break;
    if (q.tag != path_tag::LINE_TO || (q.a.x != at.x && q.a.y != at.y) || !one_of(xs, q.a.x) ||
        !one_of(ys, q.a.y))
      return false;
    at = q.a;
  }
  return at.x == start.x || at.y == start.y;
}

void keep_rects(cairo_surface_t* image, cairo_surface_t* scratch,
                std::span<const PixelRect> rects) {
  cairo_surface_flush(image);
  std::uint8_t* dst = cairo_image_surface_get_data(image);
  const std::uint8_t* src = cairo_image_surface_get_data(scratch);
  // The image may be rows of a caller's, wider apart than the scratch's.
  const auto to = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  const auto from = static_cast<std::size_t>(cairo_image_surface_get_stride(scratch));
  for (const PixelRect& r : rects)
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
      std::memcpy(dst + y * to + std::size_t{r.x0} * 4, src + y * from + std::size_t{r.x0} * 4,
                  std::size_t{r.x1 - r.x0} * 4);
  cairo_surface_mark_dirty(image);
}

namespace {

// Whether the curve from p0 with controls p1, p2 to p3, under `t`, comes
// within `reach` of a rectangle of `within`: its hull does, and, `depth`
// halvings deep, the hull of a part of it (a long curve's hull is far larger
// than the curve). A box not a number is near.
bool reaches(Point p0, Point p1, Point p2, Point p3, double reach, int depth, const Affine& t,
             std::span<const PixelRect> within) {
  Rect r{p0.x, p0.y, p0.x, p0.y};
  for (const Point& p : {p1, p2, p3})
    r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
  const Rect d = corners_under(t, r);
  bool near = false;
  for (const PixelRect& w : within)
    near = near || !(d.x1 + reach < w.x0 || d.x0 - reach > w.x1 || d.y1 + reach < w.y0 ||
                     d.y0 - reach > w.y1);
  if (!near || depth == 0) return near;
  const auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Point a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c),
              m = mid(ab, bc);
  return reaches(p0, a, ab, m, reach, depth - 1, t, within) ||
         reaches(m, bc, c, p3, reach, depth - 1, t, within);
}

}  // namespace

std::span<const PathPiece> pieces_to_hand(std::span<const PathPiece> pieces, bool solid,
                                          const StyleWords& style, const Affine& current,
                                          std::span<const PixelRect> within, std::uint32_t width,
                                          std::uint32_t height, std::vector<PathPiece>& kept) {
  std::size_t segments = 0;
  bool curves = true;
  for (const PathPiece& q : pieces) {
    if (q.tag == path_tag::MOVE_TO) continue;
    ++segments;
    curves = curves && (q.tag == path_tag::CUBIC_TO || q.tag == path_tag::QUAD_TO);
  }
  const bool stroke = stroked(style);
  // Past its reach, with antialiasing and a margin.
  const double reach = stroke ? stroke_reach(style, current) + 4.0 : 0.0;
  if (!solid || !stroke || !thin(style, current) || !curves || segments == 0 ||
      !std::isfinite(reach))
    return pieces;
  kept.clear();
  Point at{};
  bool pen = false;         // the last piece kept ends at `at`
  bool after_move = false;  // `at` is where the scene's own subpath starts
  for (const PathPiece& q : pieces) {
    if (q.tag == path_tag::MOVE_TO) {
      at = q.a;
      pen = false;
      after_move = true;
      continue;
    }
    const Point end = q.tag == path_tag::QUAD_TO ? q.b : q.c;
    Rect r{at.x, at.y, at.x, at.y};
    for (const Point& p : {q.a, q.b, end})
      r = {std::min(r.x0, p.x), std::min(r.y0, p.y), std::max(r.x1, p.x), std::max(r.y1, p.y)};
    const Rect d = corners_under(current, r);
    // A quadratic as the cubic cairo is handed.
    const Point c1 = q.tag == path_tag::QUAD_TO ? Point{at.x + 2.0 / 3.0 * (q.a.x - at.x),
                                                        at.y + 2.0 / 3.0 * (q.a.y - at.y)}
                                                : q.a;
    const Point c2 = q.tag == path_tag::QUAD_TO ? Point{end.x + 2.0 / 3.0 * (q.a.x - end.x),
                                                        end.y + 2.0 / 3.0 * (q.a.y - end.y)}
                                                : q.b;
    // What reaches past the image is cut by it, and the cut shares the
    // pass's edges: a whole replay has it, so this one keeps it too.
    const bool outside = !(d.x0 - reach >= 0 && d.y0 - reach >= 0 && d.x1 + reach <= width &&
                           d.y1 + reach <= height);
    const bool near = outside || reaches(at, c1, c2, end, reach, 4, current, within);
    // A piece of a pixel or less after one left out would start a subpath
    // of its own that cairo may take for a dot; it starts where the piece
    // left out ends, farther than the stroke reaches from every rectangle,
    // so it draws nothing in them either.
    const bool tiny = d.x1 - d.x0 <= 1.0 && d.y1 - d.y0 <= 1.0;
    if (near && (pen || after_move || !tiny)) {
      if (!pen) kept.push_back(PathPiece{path_tag::MOVE_TO, at, {}, {}});
      kept.push_back(q);
      pen = true;
    } else {
      pen = false;
    }
    after_move = false;
    at = end;
  }
  return kept;
}

}  // namespace mirvane::scene::detail
