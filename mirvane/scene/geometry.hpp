// Plain 2D values of the vector scene: affine transforms, colours, shapes and
// paths. Lengths and coordinates are 64-bit here; the scene stores 32-bit.
#pragma once

#include <array>
#include <cstdint>
#include <variant>
#include <vector>

namespace mirvane::scene {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

// x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Affine {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

  static constexpr Affine identity() { return {}; }
  static constexpr Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static constexpr Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Affine rotate(double radians);
  // this × o: `o` acts first.
  constexpr Affine operator*(const Affine& o) const {
    return {a * o.a + c * o.b, b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.e + c * o.f + e, b * o.e + d * o.f + f};
  }
  constexpr Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  double determinant() const { return a * d - b * c; }
  Affine inverse() const;
  friend bool operator==(const Affine&, const Affine&) = default;
};

// RGBA, straight alpha, components in 0..1.
struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  static constexpr Color rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, static_cast<float>(a) / 255.0f};
  }
  Color with_alpha_factor(float k) const { return {r, g, b, a * k}; }
  friend bool operator==(const Color&, const Color&) = default;
};

struct Rect {
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
  static constexpr Rect xywh(double x, double y, double w, double h) {
    return {x, y, x + w, y + h};
  }
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The rectangle holding the four corners of `r` under `t`; every coordinate
// is NaN when a corner is not finite, for the caller to decide what that
// bounds.
Rect corners_under(const Affine& t, const Rect& r);

// Radii: top-left, top-right, bottom-right, bottom-left.
struct RoundedRect {
  Rect rect;
  std::array<double, 4> radii{};
  friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

struct Ellipse {
  Point center;
  double rx = 0.0, ry = 0.0;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};

struct Line {
  Point p0, p1;
};

enum class PathVerb : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };

// A Bézier path: verbs and their points (1 for move and line, 2 for a quad,
// 3 for a cubic, none for close).
class BezPath {
 public:
  void move_to(double x, double y);
  void line_to(double x, double y);
  void quad_to(double x1, double y1, double x2, double y2);
  void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
  void close_path();
  const std::vector<PathVerb>& verbs() const { return verbs_; }
  const std::vector<Point>& points() const { return points_; }
  bool empty() const { return verbs_.empty(); }
  void clear() {
    verbs_.clear();
    points_.clear();
  }
  BezPath transformed(const Affine& t) const;

 private:
  std::vector<PathVerb> verbs_;
  std::vector<Point> points_;
};

using Shape = std::variant<Rect, RoundedRect, Ellipse, Line, BezPath>;

}  // namespace mirvane::scene
