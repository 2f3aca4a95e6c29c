/*
 * Checks the SVG path parser and the clip shape builder against results worked out by hand. The
 * path tests run strings through parse_svg_path and compare the verb count and the last point, or
 * expect no value for bad input. The clip tests hand clip_shape a node rectangle and pointers to
 * five optional fields, then read the resulting shape in absolute coordinates.
 */
#include "mirvane/mount/shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mirvane::mount::shapes {
namespace {

using namespace mirvane::view;

using scene::PathVerb;

struct PathCase {
  const char* data;
  std::size_t verbs;  // 0 with ok=false
  bool ok;
  scene::Point last;  // last point when ok
};

TEST(SvgPath, Table) {
  // In "a5 5 0 1020 0" the rotation is 0, then "1" and "0" are the two flags and "20 0" is the end
  // point. The refused rows cover a verb without numbers, a path that does not start with a move,
  // an unknown letter, a number too large for a double and a flag of 2.
  const PathCase cases[] = {
      {"M0 0L10 0", 2, true, {10, 0}},
      {"m1 1l2 2", 2, true, {3, 3}},
      {"M0,0 10,10 20,0", 3, true, {20, 0}},  // implicit line-to after move
      {"M.5.5l.5.5", 2, true, {1, 1}},        // ".5.5" is two numbers
      {"M1e-3 0 L1e2,0", 2, true, {100, 0}},
      {"M0 0H5V7h1v1", 5, true, {6, 8}},
      {"M0 0C1 1 2 2 3 3S5 5 6 6", 3, true, {6, 6}},
      {"M0 0Q1 1 2 0T4 0", 3, true, {4, 0}},
      {"M0 0 A10 10 0 0 1 20 0", 3, true, {20, 0}},  // a half circle: two cubics
      {"M0 0a5 5 0 1020 0", 3, true, {20, 0}},       // flags without separators
      {"M0 0 L10 0 Z m1 1 l1 0", 5, true, {2, 1}},   // relative to the closed start
      {"", 0, true, {}},
      {"M 0 0 L", 0, false, {}},
      {"L 0 0", 0, false, {}},
      {"M 0 0 X 1 1", 0, false, {}},
      {"M 1e999 0", 0, false, {}},
      {"M 0 0 A 1 1 0 2 0 1 1", 0, false, {}},
  };
  for (const PathCase& c : cases) {
    const auto p = parse_svg_path(c.data);
    // An ASSERT leaves the test at the first mismatch, so p is not dereferenced below when it
    // holds nothing.
    ASSERT_EQ(p.has_value(), c.ok) << c.data;
    if (!c.ok) continue;
    EXPECT_EQ(p->verbs().size(), c.verbs) << c.data;
    if (!p->points().empty()) {
      EXPECT_NEAR(p->points().back().x, c.last.x, 1e-9) << c.data;
      EXPECT_NEAR(p->points().back().y, c.last.y, 1e-9) << c.data;
    }
  }
}

TEST(SvgPath, HugeDataIsRefused) {
  std::string s = "M0 0";
  // The loop runs kMaxSvgSegments + 1 times, so the line-tos alone pass the limit by one.
  for (std::size_t i = 0; i <= kMaxSvgSegments; ++i) s += " L1 1";
  EXPECT_FALSE(parse_svg_path(s));
}

TEST(ClipShape, ClosestSideEllipseIsACircle) {
  const std::optional<view::Insets> none;
  const std::optional<view::ClipPolygon> no_poly;
  const std::optional<view::ClipPath> no_path;
  view::ClipEllipse e;
  e.cx = {10, 0};
  e.cy = {0, 50};
  e.rx.kind = e.ry.kind = 1.9f;  // truncated: ClosestSide
  const std::optional<view::ClipEllipse> el = e;
  const auto c = clip_shape({100, 100, 80, 40}, {&none, &none, &el, &no_poly, &no_path});
  ASSERT_TRUE(c);
  const auto& ell = std::get<scene::Ellipse>(c->shape);
  // The centre is 100 + 10 px across and 100 + 50% of 40 down. The sides lie 10, 70, 20 and 20
  // away, and the nearest of the four gives both radii.
  EXPECT_EQ(ell.center, (scene::Point{110, 120}));
  EXPECT_EQ(ell.rx, 10);
  EXPECT_EQ(ell.ry, 10);
}

TEST(ClipShape, AdjustThenInsetAndPolygonPercentages) {
  const std::optional<view::Insets> adjust = view::Insets{1, 2, 3, 4};
  const std::optional<view::Insets> inset = view::Insets{1, 1, 1, 1};
  const std::optional<view::ClipEllipse> no_el;
  const std::optional<view::ClipPolygon> no_poly;
  const std::optional<view::ClipPath> no_path;
  const auto c = clip_shape({0, 0, 20, 20}, {&adjust, &inset, &no_el, &no_poly, &no_path});
  // The two insets add up: left 4 + 1 = 5, top 1 + 1 = 2, right 20 - 2 - 1 = 17, bottom 20 - 3 - 1
  // = 16.
  EXPECT_EQ(std::get<scene::Rect>(c->shape), (scene::Rect{5, 2, 17, 16}));
  const std::optional<view::ClipPolygon> poly = view::ClipPolygon{
      {{{0, 0}, {0, 0}}, {{0, 100}, {0, 0}}, {{0, 0}, {5, 100}}}, scene::Fill::EvenOdd};
  const std::optional<view::Insets> none;
  const auto p = clip_shape({10, 10, 20, 20}, {&none, &none, &no_el, &poly, &no_path});
  const auto& path = std::get<scene::BezPath>(p->shape);
  EXPECT_EQ(p->rule, scene::Fill::EvenOdd);
  // The third point mixes units: y is 10 + 5 px + 100% of 20 = 35. Close adds no point, so this
  // one stays last.
  EXPECT_EQ(path.points().back(), (scene::Point{10, 35}));
  EXPECT_EQ(path.verbs().back(), PathVerb::Close);
}

}  // namespace
}  // namespace mirvane::mount::shapes
