/*
 * Does the out-of-line work on affine transforms and builds Bézier paths as two lists, verbs and
 * points, which must grow in step because a verb alone tells how many points belong to it.
 */
#include "mirvane/scene/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace mirvane::scene {

// A positive angle turns +x towards +y.
Affine Affine::rotate(double radians) {
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  return {c, s, -s, c, 0, 0};
}

Rect corners_under(const Affine& t, const Rect& r) {
  Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Point p :
       {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x0, r.y1}, Point{r.x1, r.y1}}) {
    const Point q = t.apply(p);
    // Must come before the min and max below, which would drop a NaN and leave a plausible but
    // wrong box.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return {NAN, NAN, NAN, NAN};
    out.x0 = std::min(out.x0, q.x);
    out.y0 = std::min(out.y0, q.y);
    out.x1 = std::max(out.x1, q.x);
    out.y1 = std::max(out.y1, q.y);
  }
  return out;
}

// A singular or non-finite matrix gives all zeros, which sends every finite point to the origin.
// For {2, 0, 0, 4, 6, 8} the determinant is 8 and the result {0.5, 0, 0, 0.25, -3, -2}.
Affine Affine::inverse() const {
  const double det = determinant();
  if (det == 0.0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
  const double k = 1.0 / det;
  return {d * k, -b * k, -c * k, a * k, (c * f - d * e) * k, (b * e - a * f) * k};
}

void BezPath::move_to(double x, double y) {
  verbs_.push_back(PathVerb::MoveTo);
  points_.push_back({x, y});
}
void BezPath::line_to(double x, double y) {
  verbs_.push_back(PathVerb::LineTo);
  points_.push_back({x, y});
}
void BezPath::quad_to(double x1, double y1, double x2, double y2) {
  verbs_.push_back(PathVerb::QuadTo);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
}
void BezPath::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
  verbs_.push_back(PathVerb::CubicTo);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x3, y3});
}
void BezPath::close_path() { verbs_.push_back(PathVerb::Close); }

// Moving the control points is enough, as an affine map of a Bézier curve is the curve of the
// mapped points.
BezPath BezPath::transformed(const Affine& t) const {
  BezPath r = *this;
  for (auto& p : r.points_) p = t.apply(p);
  return r;
}

}  // namespace mirvane::scene
