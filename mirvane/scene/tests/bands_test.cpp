// The partial replay's cutting rules on their own: which rectangles share a
// pass, which paths are clipped as a box, which pieces of a stroke are left
// out. Whether what they decide draws as a whole replay does is the replay
// and damage tests' affair.
#include <gtest/gtest.h>

#include <vector>

#include "mirvane/scene/replay_bands_p.hpp"

namespace mirvane::scene::detail {
namespace {

constexpr std::uint8_t M = path_tag::MOVE_TO, L = path_tag::LINE_TO, Q = path_tag::QUAD_TO,
                       C = path_tag::CUBIC_TO, Z = path_tag::CLOSE;

PathPiece piece(std::uint8_t tag, Point a, Point b = {}, Point c = {}) { return {tag, a, b, c}; }

TEST(Bands, RectanglesNearInRowsShareABandAndTheRestAreClamped) {
  const std::vector<PixelRect> rects{
      {0, 40, 10, 50}, {0, 0, 10, 10}, {20, 12, 30, 20}, {0, 95, 200, 120}, {5, 130, 9, 140}};
  const auto bands = bands_of(rects, 100, 100, 2);
  ASSERT_EQ(bands.size(), 3u);
  EXPECT_EQ(bands[0].y0, 0u);
  EXPECT_EQ(bands[0].y1, 20u);
  EXPECT_EQ(bands[0].rects.size(), 2u);
  EXPECT_EQ(bands[1].rects, (std::vector<PixelRect>{{0, 40, 10, 50}}));
  // Cut by the image's edge; the one below it left out.
  EXPECT_EQ(bands[2].rects, (std::vector<PixelRect>{{0, 95, 100, 100}}));
}

TEST(Bands, OnlyAnUprightRectangleIsABox) {
  const std::vector<PathPiece> box{piece(M, {1, 1}), piece(L, {9, 1}), piece(L, {9, 5}),
                                   piece(L, {1, 5}), piece(Z, {})};
  const std::vector<PathPiece> slanted{piece(M, {1, 1}), piece(L, {9, 2}), piece(L, {9, 5}),
                                       piece(L, {1, 5}), piece(Z, {})};
  const std::vector<PathPiece> three_columns{piece(M, {1, 1}), piece(L, {9, 1}), piece(L, {9, 5}),
                                             piece(L, {4, 5}), piece(L, {4, 1}), piece(Z, {})};
  const std::vector<PathPiece> curved{piece(M, {1, 1}), piece(L, {9, 1}), piece(Q, {9, 5}, {1, 5}),
                                      piece(L, {1, 1}), piece(Z, {})};
  struct Case {
    const std::vector<PathPiece>& path;
    Affine under;
    bool box;
  };
  const Case cases[] = {
      {box, Affine{}, true},
      {box, Affine::translate(3.5, 2) * Affine::scale(2, 3), true},
      {box, Affine::rotate(0.1), false},
      {slanted, Affine{}, false},
      {three_columns, Affine{}, false},
      {curved, Affine{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(upright_box(c.path, c.under), c.box);
}

TEST(Bands, AThinCurvedStrokeKeepsOnlyThePiecesThatReachARectangle) {
  const StyleWords thin{style_flag::STROKE | 256, 1.0f}, wide{style_flag::STROKE | 256, 8.0f},
      fill{0, 1.0f};
  const std::vector<PixelRect> within{{20, 20, 26, 26}};
  // Into the rectangle, far from it, and back into it; far from the image's
  // edges too, which keep what crosses them.
  const std::vector<PathPiece> curves{piece(M, {22, 22}), piece(C, {30, 22}, {40, 22}, {50, 22}),
                                      piece(C, {80, 60}, {100, 80}, {110, 110}),
                                      piece(C, {80, 80}, {40, 30}, {24, 24})};
  std::vector<PathPiece> kept;
  const auto handed = pieces_to_hand(curves, true, thin, Affine{}, within, 200, 200, kept);
  ASSERT_EQ(handed.size(), 4u);
  EXPECT_EQ(handed[0].tag, M);
  EXPECT_EQ(handed[1].tag, C);
  EXPECT_EQ(handed[1].c.x, 50.0);
  // The third starts a subpath of its own where the one left out ended.
  EXPECT_EQ(handed[2].tag, M);
  EXPECT_EQ(handed[2].a.x, 110.0);
  EXPECT_EQ(handed[3].c.x, 24.0);

  // Whatever else keeps every piece as read.
  const std::vector<PathPiece> lines{piece(M, {22, 22}), piece(L, {50, 22}), piece(L, {110, 110})};
  const auto all = [&](std::span<const PathPiece> path, bool solid, const StyleWords& style) {
    const auto h = pieces_to_hand(path, solid, style, Affine{}, within, 200, 200, kept);
    return h.data() == path.data() && h.size() == path.size();
  };
  EXPECT_TRUE(all(lines, true, thin));
  EXPECT_TRUE(all(curves, false, thin));
  EXPECT_TRUE(all(curves, true, wide));
  EXPECT_TRUE(all(curves, true, fill));
}

}  // namespace
}  // namespace mirvane::scene::detail
