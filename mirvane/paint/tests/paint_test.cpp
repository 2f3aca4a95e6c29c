/*
 * Checks the geometry behind node transforms and image masks by reading what the scene recorded,
 * without rendering it. Transforms are resolved against the node's rectangle; mask tiles are read
 * back as horizontal offsets, and mask composition as the order of draw tags. The limits that keep
 * extreme or non-finite placements from flooding the scene are tested too.
 */
#include "mirvane/paint/paint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mirvane/paint/tests/paint_fixture.hpp"

namespace mirvane::paint {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

namespace dt = scene::draw_tag;

TEST(ResolveNodeTransform, OriginAloneAndFractionalTranslation) {
  // An origin with nothing to turn or scale about it yields no transform at all.
  EXPECT_FALSE(
      resolve_node_transform(std::nullopt, std::nullopt, view::TransformOrigin{}, 0, 0, 10, 10));
  const auto t =
      resolve_node_transform(std::nullopt, view::Vec2{0.5, 0}, std::nullopt, 0, 0, 100, 40);
  // The translation is a fraction of the node's size: 0.5 of 100 is 50.
  EXPECT_EQ(*t, scene::Affine::translate(50, 0));
}

TEST(ResolveNodeTransform, RotationTurnsAboutTheCentre) {
  const auto t = resolve_node_transform(scene::Affine::rotate(std::numbers::pi / 2), std::nullopt,
                                        std::nullopt, 10, 10, 100, 40);
  // The centre is (10 + 50, 10 + 20) = (60, 30), the one point a rotation about it leaves in
  // place.
  const auto p = t->apply({60, 30});
  EXPECT_NEAR(p.x, 60, 1e-9);
  EXPECT_NEAR(p.y, 30, 1e-9);
}

scene::ImageBrush brush(std::uint32_t w, std::uint32_t h) {
  return {scene::Image{scene::make_blob(std::vector<std::uint8_t>(4u * w * h, 255)),
                       scene::ImageFormat::Rgba8, scene::ImageAlphaType::Alpha, w, h}};
}

std::vector<double> image_columns(const scene::Scene& s) {
  std::vector<double> xs;
  // m[4] is the horizontal translation, so the list gives the left edge of each tile in drawing
  // order.
  for (const auto& t : s.encoding().transforms) xs.push_back(t.m[4]);
  return xs;
}

TEST(DrawMaskLayer, RepeatedTileStartsAtOrBeforeZero) {
  view::MaskPlacement pl;
  pl.size.kind =
      view::MaskSize::Explicit{{view::MaskLengthKind::Px, 30}, {view::MaskLengthKind::Px, 100}};
  pl.position_x = {view::MaskLengthKind::Px, 50};
  pl.repeat_x = true;
  scene::Scene s;
  draw_mask_layer(s, brush(10, 10), 0, 0, 100, 100, scene::Affine::identity(), pl);
  // From 50 the start steps back by 30 until it is at or before 0: 20, then -10. The next tile
  // after 80 would start at 110, past the width of 100. The tile is as tall as the area, so there
  // is one row.
  EXPECT_EQ(image_columns(s), (std::vector<double>{-10, 20, 50, 80}));
}

TEST(DrawMaskLayer, PercentPositionIsFlushRight) {
  view::MaskPlacement pl;
  pl.size.kind =
      view::MaskSize::Explicit{{view::MaskLengthKind::Px, 30}, {view::MaskLengthKind::Auto, 0}};
  pl.position_x = {view::MaskLengthKind::Percent, 100};
  scene::Scene s;
  draw_mask_layer(s, brush(10, 10), 0, 0, 100, 100, scene::Affine::identity(), pl);
  // A percentage applies to the free space, not the width: 100% of 100 - 30 is 70.
  EXPECT_EQ(image_columns(s), (std::vector<double>{70}));
}

TEST(DrawMaskLayer, HugeOffsetAndTinyTileAreBounded) {
  view::MaskPlacement pl;
  pl.size.kind =
      view::MaskSize::Explicit{{view::MaskLengthKind::Px, 1}, {view::MaskLengthKind::Px, 1}};
  pl.position_x = {view::MaskLengthKind::Px, 1e30f};
  pl.repeat_x = true;
  scene::Scene s;
  // Tiles of 1 px over this width would need a thousand million draws, and 1e30 is far too large
  // to step back from tile by tile.
  draw_mask_layer(s, brush(1, 1), 0, 0, 1e9, 1, scene::Affine::identity(), pl);
  EXPECT_LE(testing::count_kind(s, dt::IMAGE), static_cast<std::size_t>(kMaxMaskTiles));
  pl.position_x = {view::MaskLengthKind::Px, NAN};
  scene::Scene t;
  draw_mask_layer(t, brush(1, 1), 0, 0, 10, 10, scene::Affine::identity(), pl);
  // A position that is not a number draws nothing.
  EXPECT_EQ(testing::count_kind(t, dt::IMAGE), 0u);
}

TEST(PaintMaskClose, WithoutPlacementALuminanceMaskStretched) {
  scene::Scene s;
  paint_mask_close(s, brush(2, 2), {}, 0, 0, 40, 20, scene::Affine::identity(), std::nullopt);
  ASSERT_EQ(s.encoding().draw_tags.size(), 3u);
  EXPECT_EQ(s.encoding().draw_data[2] & scene::clip_flag::LUMINANCE_MASK,
            scene::clip_flag::LUMINANCE_MASK);
  // The 2 by 2 image is stretched over 40 by 20, so the scales are 20 and 10.
  EXPECT_EQ(s.encoding().transforms.back().m[0], 20.0f);
  EXPECT_EQ(s.encoding().transforms.back().m[3], 10.0f);
}

TEST(PaintMaskClose, LayerComposesNest) {
  view::MaskPlacement pl;
  pl.alpha_mode = true;
  pl.size.kind = view::MaskSize::Natural{};
  const std::vector<view::MaskLayer> layers{{brush(1, 1), view::MaskCompose::Add},
                                            {brush(1, 1), view::MaskCompose::Subtract},
                                            {brush(1, 1), view::MaskCompose::Exclude}};
  scene::Scene s;
  paint_mask_close(s, brush(1, 1), layers, 0, 0, 40, 20, scene::Affine::identity(), pl);
  // Inside the mask's own layer the base image and the Add layer are drawn directly; Subtract and
  // Exclude each get a nested layer, closed before the next one opens.
  EXPECT_EQ(testing::kinds(s),
            (std::vector<std::uint32_t>{dt::BEGIN_CLIP, dt::IMAGE, dt::IMAGE, dt::BEGIN_CLIP,
                                        dt::IMAGE, dt::END_CLIP, dt::BEGIN_CLIP, dt::IMAGE,
                                        dt::END_CLIP, dt::END_CLIP}));
}

}  // namespace
}  // namespace mirvane::paint
