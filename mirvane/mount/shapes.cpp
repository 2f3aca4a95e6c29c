/*
 * Turns shape descriptions into scene geometry: a rounded rectangle from box edges, a path from
 * SVG path data, and a clip shape from a laid-out box. The clip takes the first source that is
 * set; for a path it runs the parser, which pulls commands, numbers and arc flags from a text
 * cursor and turns elliptical arcs into cubics. The parser carries the current point, the subpath
 * start and the last control point from segment to segment. A segment that cannot be read fails
 * the whole path, and the clip passes that failure on.
 */
#include "mirvane/mount/shapes.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace mirvane::mount::shapes {

// Insets the box and its radii together, then caps each radius at half the shorter side so that
// neighbouring corners cannot overlap. A 10 by 4 box with radius 5 and inset 1 becomes 8 by 2; its
// radius drops to 4 by the inset, then to 1 by the cap.
scene::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                              const std::optional<std::array<double, 4>>& corner_radii,
                              double inset) {
  // fmax drops a NaN operand, so a NaN radius reads as 0.
  std::array<double, 4> radii{};
  if (corner_radii) {
    for (std::size_t k = 0; k < 4; ++k) radii[k] = std::fmax((*corner_radii)[k] - inset, 0.0);
  } else {
    radii.fill(std::fmax(radius - inset, 0.0));
  }
  // An inset past the middle swaps the edges, and min and max put them back in order: 0..10 inset
  // by 6 gives 4..6. This keeps the cap below from going negative.
  scene::Rect r{std::min(x0 + inset, x1 - inset), std::min(y0 + inset, y1 - inset),
                std::max(x0 + inset, x1 - inset), std::max(y0 + inset, y1 - inset)};
  const double half = std::min(r.width(), r.height()) * 0.5;
  for (double& v : radii) v = std::fmin(v, half);
  return {r, radii};
}

namespace {

// A cursor over path data with the SVG number grammar: "1e-3", ".5.5" (two
// numbers), signs that start a new number.
class PathReader {
 public:
  explicit PathReader(std::string_view s) : s_(s) {}

  void skip_separators() {
    while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == ','))
      ++i_;
  }
  bool done() {
    skip_separators();
    return i_ >= s_.size();
  }
  // The next command letter, if one stands here.
  std::optional<char> command() {
    // The letter e is left out because it belongs to exponents. Other letters are returned even if
    // no command uses them; the parser's switch rejects those.
    skip_separators();
    if (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_])) && s_[i_] != 'e' &&
        s_[i_] != 'E')
      return s_[i_++];
    return std::nullopt;
  }
  bool at_number() {
    skip_separators();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
  }
  // Scans by hand to find where the number ends, and moves the cursor past it only on success. An
  // exponent mark without digits is left unread: "3e" gives 3 and stops before the e.
  std::optional<double> number() {
    skip_separators();
    const std::size_t b = i_;
    std::size_t j = i_;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
    std::size_t digits = 0;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      std::size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      std::size_t exp_digits = 0;
      while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k, ++exp_digits;
      if (exp_digits > 0) j = k;
    }
    // strtod needs a terminated string, which a view into the path data is not.
    const std::string text(s_.substr(b, j - b));
    const double v = std::strtod(text.c_str(), nullptr);
    // A value too large for a double, such as 1e999, fails here instead of putting infinity into
    // the path.
    if (!std::isfinite(v)) return std::nullopt;
    i_ = j;
    return v;
  }
  // An arc flag: a single 0 or 1, which needs no separator after it.
  std::optional<bool> flag() {
    skip_separators();
    if (i_ < s_.size() && (s_[i_] == '0' || s_[i_] == '1')) return s_[i_++] == '1';
    return std::nullopt;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

using scene::Point;

// The endpoint arc as cubics, one per quarter turn at most.
void arc_to(scene::BezPath& p, Point from, double rx, double ry, double angle_deg, bool large,
            bool sweep, Point to) {
  if (from == to) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0.0 || ry == 0.0) {
    p.line_to(to.x, to.y);
    return;
  }
  const double phi = angle_deg * std::numbers::pi / 180.0;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
  const double x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
  // Above 1, the radii are too small to span the endpoints and both grow by the same factor. From
  // (0,0) to (10,0) with radii 3, lambda is 25/9, so the radii become 5 and the arc a half circle.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1.0) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // Rounding after the scaling above can leave the numerator slightly negative; fmax keeps the
  // root from becoming NaN.
  double k = den == 0.0 ? 0.0 : std::sqrt(std::fmax(num / den, 0.0));
  // Two ellipses of this size pass through both endpoints. The sign picks the centre that agrees
  // with the two flags.
  if (large == sweep) k = -k;
  const double cxp = k * rx * y1 / ry, cyp = -k * ry * x1 / rx;
  const double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2.0;
  const double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2.0;
  const auto ang = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double t1 = ang(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double dt = ang((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  // atan2 gives the shorter way round, so a full turn is added or removed when its direction
  // disagrees with the sweep flag.
  if (!sweep && dt > 0) dt -= 2 * std::numbers::pi;
  if (sweep && dt < 0) dt += 2 * std::numbers::pi;
  // A turn of 135 degrees gives two pieces of 67.5. At least one piece keeps the division below
  // defined when the angle rounds to 0.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (std::numbers::pi / 2))));
  const double step = dt / n;
  // Handle length as a fraction of the tangent, about 0.552 for a quarter turn. It takes the sign
  // of the step, so the handles also point the right way on a backward sweep.
  const double alpha = 4.0 / 3.0 * std::tan(step / 4.0);
  const auto at = [&](double t, double ox, double oy) {
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    return Point{cx + cs * ex - sn * ey + ox, cy + sn * ex + cs * ey + oy};
  };
  double t = t1;
  for (int s = 0; s < n; ++s) {
    const double ta = t, tb = t + step;
    const Point a = at(ta, 0, 0), b = at(tb, 0, 0);
    // Tangents of the ellipse at both ends.
    const double dax = -rx * std::sin(ta), day = ry * std::cos(ta);
    const double dbx = -rx * std::sin(tb), dby = ry * std::cos(tb);
    const Point c1{a.x + alpha * (cs * dax - sn * day), a.y + alpha * (sn * dax + cs * day)};
    const Point c2{b.x - alpha * (cs * dbx - sn * dby), b.y - alpha * (sn * dbx + cs * dby)};
    // The last piece ends on the given endpoint, not the computed one, so rounding leaves no gap
    // before the next segment.
    const Point end = s + 1 == n ? to : b;
    p.curve_to(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    t = tb;
  }
}

}  // namespace

std::optional<scene::BezPath> parse_svg_path(std::string_view data) {
  scene::BezPath p;
  PathReader in(data);
  Point cur{}, start{}, last_ctrl{};
  char prev = 0;
  std::size_t segments = 0;
  std::optional<char> cmd = in.command();
  // Empty data, or data of separators alone, is a valid empty path.
  if (!cmd || (*cmd != 'M' && *cmd != 'm')) return in.done() ? std::optional(p) : std::nullopt;
  while (cmd) {
    const char c = *cmd;
    const bool rel = std::islower(static_cast<unsigned char>(c));
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool first = true;
    // Each command repeats while numbers follow; Z takes none.
    do {
      // Each repeat counts, as do moves and closes: "M0 0 1 1 2 2" uses three. An arc counts once
      // even when it adds several cubics.
      if (++segments > kMaxSvgSegments) return std::nullopt;
      // Taken afresh for each repeat, so relative coordinates start from where the previous repeat
      // ended, while all points of one curve share the same base.
      const Point base = rel ? cur : Point{};
      const auto pt = [&]() -> std::optional<Point> {
        auto x = in.number();
        if (!x) return std::nullopt;
        auto y = in.number();
        if (!y) return std::nullopt;
        return Point{base.x + *x, base.y + *y};
      };
      switch (up) {
        case 'M': {
          auto q = pt();
          if (!q) return std::nullopt;
          // Only the first pair moves; later pairs draw lines and leave the subpath start alone.
          // "m10 10 5 5" moves to (10,10), then draws to (15,15).
          if (first) {
            p.move_to(q->x, q->y);
            start = *q;
          } else {
            p.line_to(q->x, q->y);
          }
          cur = last_ctrl = *q;
          break;
        }
        case 'L': {
          auto q = pt();
          if (!q) return std::nullopt;
          p.line_to(q->x, q->y);
          cur = last_ctrl = *q;
          break;
        }
        case 'H': {
          auto x = in.number();
          if (!x) return std::nullopt;
          cur.x = base.x + *x;
          p.line_to(cur.x, cur.y);
          last_ctrl = cur;
          break;
        }
        case 'V': {
          auto y = in.number();
          if (!y) return std::nullopt;
          cur.y = (rel ? cur.y : 0.0) + *y;
          p.line_to(cur.x, cur.y);
          last_ctrl = cur;
          break;
        }
        case 'C':
        case 'S': {
          Point c1{};
          if (up == 'C') {
            auto q = pt();
            if (!q) return std::nullopt;
            c1 = *q;
          } else {
            // Only a preceding cubic has a control point to mirror through the current point;
            // otherwise the current point itself serves. After a control at (8,4) and an end at
            // (10,0), the mirrored one is (12,-4).
            const bool smooth = prev == 'C' || prev == 'S';
            c1 = smooth ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
          }
          auto c2 = pt();
          if (!c2) return std::nullopt;
          auto e = pt();
          if (!e) return std::nullopt;
          p.curve_to(c1.x, c1.y, c2->x, c2->y, e->x, e->y);
          last_ctrl = *c2;
          cur = *e;
          break;
        }
        case 'Q':
        case 'T': {
          Point c1{};
          if (up == 'Q') {
            auto q = pt();
            if (!q) return std::nullopt;
            c1 = *q;
          } else {
            const bool smooth = prev == 'Q' || prev == 'T';
            c1 = smooth ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y} : cur;
          }
          auto e = pt();
          if (!e) return std::nullopt;
          p.quad_to(c1.x, c1.y, e->x, e->y);
          // T stores its mirrored control, so a run of T commands keeps alternating: after control
          // (5,10) and end (10,0) it uses (15,-10), and if that ends at (20,0), the next uses
          // (25,10).
          last_ctrl = c1;
          cur = *e;
          break;
        }
        case 'A': {
          auto rx = in.number();
          // Each read depends on the one before, so testing the last flag covers all five values.
          auto ry = rx ? in.number() : std::nullopt;
          auto rot = ry ? in.number() : std::nullopt;
          auto large = rot ? in.flag() : std::nullopt;
          auto sweep = large ? in.flag() : std::nullopt;
          if (!sweep) return std::nullopt;
          auto e = pt();
          if (!e) return std::nullopt;
          arc_to(p, cur, *rx, *ry, *rot, *large, *sweep, *e);
          cur = last_ctrl = *e;
          break;
        }
        case 'Z':
          p.close_path();
          // A relative command after Z counts from the subpath start, not from the last point
          // drawn.
          cur = last_ctrl = start;
          break;
        default:
          return std::nullopt;
      }
      prev = up;
      first = false;
    } while (up != 'Z' && in.at_number());
    // After the repeats, either the data ends or a letter must follow; a number after Z therefore
    // fails the path.
    if (in.done()) return p;
    cmd = in.command();
    if (!cmd) return std::nullopt;
  }
  return p;
}

namespace {

// c is the centre's coordinate on this radius's axis and extent the box size on that axis. The
// axis kinds use these two alone, while closest and farthest were taken over all four sides.
double shape_radius(const view::ShapeRadius& r, double bw, double bh, double c, double extent,
                    double closest, double farthest) {
  switch (kind_of(r)) {
    case view::ShapeRadiusKind::Length:
      // The diagonal is divided by the square root of 2, so on a square box it equals the side. On
      // a 30 by 40 box, 10 percent of it is about 3.54.
      return r.px + r.pct_width / 100.0 * bw + r.pct_height / 100.0 * bh +
             r.pct_diagonal / 100.0 * std::sqrt(bw * bw + bh * bh) / std::numbers::sqrt2;
    case view::ShapeRadiusKind::ClosestSide:
      return closest;
    case view::ShapeRadiusKind::FarthestSide:
      return farthest;
    case view::ShapeRadiusKind::ClosestSideAxis:
      return std::min(c, extent - c);
    case view::ShapeRadiusKind::FarthestSideAxis:
      return std::max(c, extent - c);
  }
  return 0.0;
}

}  // namespace

// Applies the adjustment first, since every shape below is placed in the adjusted box. Then path,
// polygon, ellipse and inset are tried in that order, and the rest are ignored once one is set.
// Only a path that fails to parse gives nullopt.
std::optional<ClipShape> clip_shape(const layout::Rect& r, const ClipFields& f) {
  double bx = r.x, by = r.y, bw = r.w, bh = r.h;
  if (*f.adjust) {
    const view::Insets& a = **f.adjust;
    bx += a.left;
    by += a.top;
    // Insets of 10 left and 20 right turn a width of 100 into 70. Insets wider than the box leave
    // a width of 0, not a negative one.
    bw = std::fmax(double{r.w} - a.left - a.right, 0.0);
    bh = std::fmax(double{r.h} - a.top - a.bottom, 0.0);
  }
  if (*f.path) {
    auto p = parse_svg_path((*f.path)->data);
    if (!p) return std::nullopt;
    // Path coordinates are moved to the box's origin but not scaled to its size.
    return ClipShape{p->transformed(scene::Affine::translate(bx, by)), (*f.path)->rule};
  }
  if (*f.polygon) {
    scene::BezPath p;
    bool first = true;
    for (const view::ClipPoint& q : (*f.polygon)->points) {
      // Pixels and percent add up: 4 px plus 50 percent of a 200 wide box is 104 from its left
      // edge.
      const double x = bx + q.x.px + q.x.pct / 100.0 * bw;
      const double y = by + q.y.px + q.y.pct / 100.0 * bh;
      first ? p.move_to(x, y) : p.line_to(x, y);
      first = false;
    }
    p.close_path();
    return ClipShape{std::move(p), (*f.polygon)->rule};
  }
  if (*f.ellipse) {
    const view::ClipEllipse& e = **f.ellipse;
    const double cx = e.cx.px + e.cx.pct / 100.0 * bw;
    const double cy = e.cy.px + e.cy.pct / 100.0 * bh;
    // Measured relative to the box, before its origin is added. A centre at (30,50) in a 100 by 80
    // box has side distances 30, 70, 50 and 30, so closest is 30 and farthest 70.
    const double closest = std::min({cx, bw - cx, cy, bh - cy});
    const double farthest = std::max(std::max(cx, bw - cx), std::max(cy, bh - cy));
    const double rx = std::fabs(shape_radius(e.rx, bw, bh, cx, bw, closest, farthest));
    const double ry = std::fabs(shape_radius(e.ry, bw, bh, cy, bh, closest, farthest));
    return ClipShape{scene::Ellipse{{bx + cx, by + cy}, rx, ry}, scene::Fill::NonZero};
  }
  scene::Rect rect = scene::Rect::xywh(bx, by, bw, bh);
  if (*f.inset) {
    const view::Insets& i = **f.inset;
    // Counted from the adjusted box, so the two add up: an adjustment of 10 and an inset of 5 on
    // the left cut 15.
    rect = {bx + i.left, by + i.top, bx + bw - i.right, by + bh - i.bottom};
  }
  return ClipShape{rect, scene::Fill::NonZero};
}

}  // namespace mirvane::mount::shapes
