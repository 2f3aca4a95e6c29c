/*
 * Checks the conversions between position-and-size rectangles and corner-based ones, plus the
 * point, size and offset helpers, comparing exactly rather than within a tolerance.
 */
#include "mirvane/geometry/rects.hpp"

#include <gtest/gtest.h>

namespace g = mirvane::geometry;

TEST(Rects, LayoutToSceneKeepsCornersExactly) {
  const g::SceneRect s = g::to_scene(g::LayoutRect{1.5f, -2.0f, 10.25f, 0.0f});
  EXPECT_EQ(s, (g::SceneRect{1.5, -2.0, 11.75, -2.0}));
  EXPECT_EQ(s.width(), 10.25);
  EXPECT_EQ(s.height(), 0.0);
}

TEST(Rects, RoundTripsThroughTheScene) {
  const g::LayoutRect cases[] = {{0, 0, 0, 0}, {3, 4, 100, 20}, {-7.5f, 1e6f, 0.125f, 3}};
  for (const auto& r : cases) EXPECT_EQ(g::to_layout(g::to_scene(r)), r);
}

// Width is right less left, so edges 10 and 4 give -6; the sign is kept rather than clamped to
// zero.
TEST(Rects, SceneToLayoutNarrowsAndKeepsInvertedSizes) {
  EXPECT_EQ(g::to_layout(g::SceneRect{10, 10, 4, 30}), (g::LayoutRect{10, 10, -6, 20}));
  const g::LayoutRect r = g::to_layout(g::SceneRect{0.1, 0, 0.3, 1});
  EXPECT_EQ(r.x, 0.1f);
  // The subtraction is done in double and narrowed once; subtracting two values already narrowed
  // to float could round differently.
  EXPECT_EQ(r.w, static_cast<float>(0.3 - 0.1));
}

TEST(Rects, EngineSizeAndPoint) {
  const g::LayoutRect r{5, 6, 7, 8};
  EXPECT_EQ(g::origin(r), (g::EnginePoint{5, 6}));
  EXPECT_EQ(g::size(r), (g::EngineSize{7, 8}));
  EXPECT_EQ(g::rect_at(g::origin(r), g::size(r)), r);
  EXPECT_EQ(g::to_scene(g::EnginePoint{1.5f, 2}), (g::ScenePoint{1.5, 2}));
}

TEST(Rects, TranslateAndRelative) {
  const g::LayoutRect r{10, 20, 30, 40};
  EXPECT_EQ(g::translated(r, 1, -2), (g::LayoutRect{11, 18, 30, 40}));
  EXPECT_EQ(g::relative_to(r, g::LayoutRect{4, 5, 99, 99}), (g::LayoutRect{6, 15, 30, 40}));
}
