/*
 * Checks the walk that paints a range of mounted nodes into a scene. Some tests count the recorded
 * draw tags, which shows what was opened, skipped or left out; others replay the scene onto white
 * and read pixels, which shows how layers, fills and transforms combine. The nodes form a flat
 * list in which subtree_end marks where a node's descendants stop, and clips and masks must close
 * in step with it. Text placement and the shape helpers are tested beside the walk.
 */
#include "mirvane/paint/range.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::paint {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using paint::range::paint_range;
using paint::range::PaintOptions;
using testing::count_kind;
using testing::kinds;
using testing::no_typesetter;
using testing::NodeList;
namespace dt = scene::draw_tag;

// Red has no green and white has it in full, so many tests read only channel 1: 0 means red was
// drawn, 255 that the background shows.
const view::Color kRed{1, 0, 0, 1};
const view::Color kGreen{0, 1, 0, 1};
const view::Color kBlue{0, 0, 1, 1};
const view::Color kWhite{1, 1, 1, 1};

scene::Scene paint(const NodeList& l, const PaintOptions& o = {}) {
  scene::Scene s;
  paint_range(s, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size(), o);
  return s;
}

std::array<std::uint8_t, 4> pixel(const scene::Scene& s, std::uint32_t x, std::uint32_t y,
                                  std::uint32_t w = 100, std::uint32_t h = 100) {
  // A pixel nothing was drawn on reads as white; coordinates must lie within w by h.
  scene::Replayer r;
  EXPECT_TRUE(r.render(s, w, h, kWhite).has_value());
  return r.rgba(x, y);
}

TEST(NodeRrect, RadiusLimitedToHalfTheShorterSide) {
  const auto rr = mount::shapes::node_rrect(0, 0, 40, 20, 50, std::nullopt, 0);
  // The radius of 50 is cut to 20 / 2 = 10.
  for (double r : rr.radii) EXPECT_EQ(r, 10);
}

TEST(NodeRrect, InsetShrinksRectAndRadiiAndOrdersCorners) {
  const auto rr =
      mount::shapes::node_rrect(0, 0, 40, 20, 4, std::array<double, 4>{1, 2, 3, NAN}, 2);
  EXPECT_EQ(rr.rect, (scene::Rect{2, 2, 38, 18}));
  // The inset of 2 is taken off each radius and stops at 0: 1, 2 and 3 become 0, 0 and 1, and NaN
  // becomes 0.
  EXPECT_EQ(rr.radii, (std::array<double, 4>{0, 0, 1, 0}));
  const auto flipped = mount::shapes::node_rrect(0, 0, 2, 2, NAN, std::nullopt, 5);
  // An inset of 5 on a side of 2 puts the edges at 5 and -3; they are swapped, so the rectangle
  // never has a negative size.
  EXPECT_EQ(flipped.rect, (scene::Rect{-3, -3, 5, 5}));
  for (double r : flipped.radii) EXPECT_EQ(r, 0);
}

TEST(PaintRange, OverLayerPaintsOnlyAsTheRangeStart) {
  NodeList l;
  l.add({0, 0, 10, 10}, 3).background = kRed;
  l.add({0, 0, 10, 10}, 3).background = kGreen;
  l.nodes[1].over_layer = true;
  l.add({0, 0, 10, 10}).background = kBlue;
  // The walk from the root skips node 1 and with it node 2, which is not an over layer itself.
  EXPECT_EQ(count_kind(paint(l), dt::COLOR), 1u);
  scene::Scene s;
  // Started at node 1, the same nodes are painted: the flag does not count for the first node of
  // the range.
  paint_range(s, l.nodes, l.layout, no_typesetter(), 1, 3);
  EXPECT_EQ(count_kind(s, dt::COLOR), 2u);
}

TEST(PaintRange, BudgetSkipsBlendAndOpacityButNeverMasks) {
  NodeList l;
  // All three span to index 5, so they nest and use up the layers allowed before nodes 3 and 4 are
  // reached.
  for (int k = 0; k < 3; ++k) l.add({0, 0, 50, 50}, 5).clip = true;
  l.add({0, 0, 50, 50}, 5);
  l.rare(3).mask_image = scene::ImageBrush{};
  l.add({0, 0, 50, 50}).opacity = 0.5f;
  l.rare(4).blend_mode = scene::BlendMode{scene::Mix::Multiply, scene::Compose::SrcOver};
  l.rare(4).mask_image = scene::ImageBrush{};
  const auto s = paint(l);
  // Three clips and two masks (each closed through one nested mask layer).
  EXPECT_EQ(count_kind(s, dt::BEGIN_CLIP), 3u + 2u * 2u);
  EXPECT_EQ(count_kind(s, dt::END_CLIP), count_kind(s, dt::BEGIN_CLIP));
}

TEST(PaintRange, FourthNestedClipIsLeftOutAndImagesLoseTheirClip) {
  NodeList l;
  for (int k = 0; k < 4; ++k) l.add({0, 0, 50, 50}, 5).clip = true;
  l.add({0, 0, 50, 50});
  // 16 bytes are exactly 2 by 2 pixels of 4 bytes, so the image counts as complete and is drawn.
  l.rare(4).image = scene::ImageBrush{scene::Image{scene::make_blob(std::vector<std::uint8_t>(16)),
                                                   scene::ImageFormat::Rgba8,
                                                   scene::ImageAlphaType::Alpha, 2, 2}};
  const auto s = paint(l);
  // Neither the fourth clip nor the image's own is opened, yet the image is still drawn.
  EXPECT_EQ(count_kind(s, dt::BEGIN_CLIP), 3u);
  EXPECT_EQ(count_kind(s, dt::IMAGE), 1u);
}

TEST(PaintRange, OwnLayersCutTheShadow) {
  for (bool with_opacity : {false, true}) {
    NodeList l;
    auto& n = l.add({20, 20, 40, 40});
    n.background = kBlue;
    l.rare(0).shadow = view::Shadow{kRed, 0.0, {30, 0}, 0};
    // An opacity of 1 changes no colour, so any difference comes from the layer alone, which cuts
    // at the node's rectangle.
    if (with_opacity) n.opacity = 1.0f;
    // The node spans x 20..60 and its shadow, moved by 30, spans 50..90.
    const auto px = pixel(paint(l), 80, 40);  // right of the node, inside the shadow
    // Red shadow without the layer, white background with it.
    EXPECT_EQ(px[1], with_opacity ? 255 : 0) << with_opacity;
  }
}

// One state of a node and the colour expected in its middle. Each source has its own colour: green
// for the hover fill, red for the gradient, blue for the background.
struct FillCase {
  bool hover_fill, gradient, background, hovered, drop;
  std::array<std::uint8_t, 3> expect;
};

TEST(PaintRange, FillColourByState) {
  const std::array<std::uint8_t, 3> green{0, 255, 0}, blue{0, 0, 255}, red{255, 0, 0};
  const FillCase cases[] = {
      {true, true, false, true, false, green},  // hover fill beats the gradient
      {false, true, true, true, false, blue},   // hovered: background beats the gradient
      {false, true, true, false, false, red},   // not hovered: the gradient
      {false, false, true, false, true, blue},  // drop target without its fills
      {true, false, true, false, true, green},  // drop target falls back to the hover fill
  };
  for (const FillCase& c : cases) {
    NodeList l;
    auto& n = l.add({0, 0, 100, 100});
    if (c.hover_fill) n.hover_fill = kGreen;
    if (c.background) n.background = kBlue;
    if (c.gradient)
      l.rare(0).gradient = scene::Gradient{
          scene::LinearGradient{{0, 0}, {1, 0}}, scene::Extend::Pad, {{0.0f, kRed}, {1.0f, kRed}}};
    PaintOptions o;
    if (c.hovered) o.hovered = 0;
    if (c.drop) o.drop_target = 0;
    const auto px = pixel(paint(l, o), 50, 50);
    EXPECT_EQ((std::array<std::uint8_t, 3>{px[0], px[1], px[2]}), c.expect);
  }
}

TEST(PaintRange, StickyTopWithoutClippingAncestor) {
  NodeList l;
  l.add({0, -40, 20, 20}).background = kRed;
  l.rare(0).sticky = view::Sticky{0.0f, std::nullopt, 0.0f, std::nullopt};
  // Unstuck, the node would lie at y -40..-20, wholly out of view; the top limit of 0 moves it
  // down by 40.
  EXPECT_EQ(pixel(paint(l), 10, 10)[1], 0);  // drawn at y 0..20
}

TEST(PaintRange, ZeroPixelImageCountsButIsNotDrawn) {
  NodeList l;
  l.add({0, 0, 20, 20});
  l.rare(0).image = scene::ImageBrush{};
  EXPECT_EQ(count_kind(paint(l), dt::IMAGE), 0u);
}

TEST(PaintRange, ShortImageDataIsNotDrawn) {
  NodeList l;
  l.add({0, 0, 20, 20});
  // A 4 by 4 image needs 64 bytes and has 3, so drawing it would read past the end of the data.
  l.rare(0).image = scene::ImageBrush{scene::Image{
      scene::make_blob({1, 2, 3}), scene::ImageFormat::Rgba8, scene::ImageAlphaType::Alpha, 4, 4}};
  EXPECT_EQ(count_kind(paint(l), dt::IMAGE), 0u);
}

TEST(PaintRange, ZeroHeightDrawsNoShadowBorderOrImage) {
  NodeList l;
  l.add({0, 0, 20, 0});
  auto& r = l.rare(0);
  r.shadow = view::Shadow{kRed, 2, {}, 0};
  r.border = view::Border{kRed, 2};
  // The image is complete at 4 bytes for one pixel, so the zero height alone keeps it out.
  r.image = scene::ImageBrush{scene::Image{scene::make_blob(std::vector<std::uint8_t>(4)),
                                           scene::ImageFormat::Rgba8, scene::ImageAlphaType::Alpha,
                                           1, 1}};
  EXPECT_TRUE(kinds(paint(l)).empty());
}

TEST(PaintRange, OpacityIsClamped) {
  // 1.7 acts as 1 and leaves solid red; -0.2 acts as 0 and leaves the white background.
  for (auto [o, expect_g] : {std::pair{1.7f, 0}, std::pair{-0.2f, 255}}) {
    NodeList l;
    auto& n = l.add({0, 0, 100, 100});
    n.background = kRed;
    n.opacity = o;
    EXPECT_EQ(pixel(paint(l), 50, 50)[1], expect_g) << o;
  }
}

TEST(PaintRange, NodeWithoutRectangleStillPaintsItsDescendants) {
  NodeList l;
  // With opacity 0 an opened layer would hide the child. Having no rectangle, the node opens none,
  // and the child shows.
  l.add({-1, -1, -1, -1}, 2).opacity = 0.0f;
  l.add({0, 0, 100, 100}).background = kRed;
  l.add({0, 0, NAN, 10}).background = kBlue;  // not finite: no rectangle
  const auto s = paint(l);
  EXPECT_EQ(count_kind(s, dt::BEGIN_CLIP), 0u);
  EXPECT_EQ(pixel(s, 50, 50)[1], 0);
}

TEST(PaintRange, ClipOpensAfterTheNodesContentWithSquareCorners) {
  NodeList l;
  auto& n = l.add({0, 0, 50, 50}, 2);
  n.clip = true;
  n.radius = 20;
  n.background = kBlue;
  l.add({0, 0, 100, 100}).background = kRed;
  const auto s = paint(l);
  // The node's own fill comes before the clip opens, so the clip holds only the descendants.
  EXPECT_EQ(kinds(s),
            (std::vector<std::uint32_t>{dt::COLOR, dt::BEGIN_CLIP, dt::COLOR, dt::END_CLIP}));
  EXPECT_EQ(pixel(s, 1, 1)[0], 255);    // square corner: red inside
  // The child reaches 100 but the clip ends at 50, so this pixel stays white.
  EXPECT_EQ(pixel(s, 60, 60)[1], 255);  // outside the clip
}

TEST(PaintRange, BadClipPathOpensNoClip) {
  NodeList l;
  l.add({0, 0, 50, 50}, 2).clip = true;
  // The path ends in a line command without coordinates. It cannot be parsed, and the walk does
  // not fall back to clipping by the rectangle.
  l.rare(0).clip_path = view::ClipPath{"M 0 0 L", scene::Fill::NonZero};
  l.add({0, 0, 10, 10}).background = kRed;
  EXPECT_EQ(count_kind(paint(l), dt::BEGIN_CLIP), 0u);
}

TEST(PaintRange, PaintersGetTheirRectangleInTheBaseTranslation) {
  NodeList l;
  std::vector<view::PaintRect> seen;
  auto& n = l.add({30, 40, 10, 10});
  n.paint_with = make_callback<view::PainterSig>(
      [&](scene::Scene&, text::TypesetterParley&, view::PaintRect r) { seen.push_back(r); });
  l.rare(0).transform = scene::Affine::scale(2, 2);
  PaintOptions o;
  o.base = scene::Affine::translate(-20, -30);
  paint(l, o);
  ASSERT_EQ(seen.size(), 1u);
  // The base takes (30, 40) to (10, 10). The node's own scale of 2 is not worked into the
  // rectangle, whose size stays 10.
  EXPECT_EQ(seen[0], (view::PaintRect{10, 10, 10, 10}));
}

TEST(PaintRange, NonFiniteValuesRecordNothingWild) {
  NodeList l;
  auto& n = l.add({0, 0, 50, 50});
  n.background = kRed;
  n.radius = NAN;
  n.opacity = NAN;
  auto& r = l.rare(0);
  r.shadow = view::Shadow{kRed, INFINITY, {NAN, 0}, 0};
  r.transform = scene::Affine{NAN, 0, 0, 1, 0, 0};
  r.sticky = view::Sticky{INFINITY, std::nullopt, std::nullopt, NAN};
  const auto s = paint(l);
  EXPECT_EQ(count_kind(s, dt::BLUR_RRECT), 0u);
  // The node is still drawn solid and in place, so the bad opacity, transform and sticky limits
  // are dropped one by one, not the node with them.
  EXPECT_EQ(pixel(s, 25, 25)[1], 0);
}

TEST(PaintRange, TextStandsInTheContentBox) {
  NodeList l;
  // The edges are left 20, right 5, top 6, bottom 0. The content box is then x 10 + 20 = 30, y 6,
  // width 300 - 25 = 275 and height 40 - 6 = 34.
  auto& n = l.add({10, 0, 300, 40}, 0, {20, 5, 6, 0});
  view::TextSpec t;
  t.text = "Hola";
  t.size = 14;
  t.align = 0;
  n.text = t;
  const auto s = paint(l);
  const auto& runs = s.encoding().resources.glyph_runs;
  ASSERT_FALSE(runs.empty());
  // Left-aligned text starts at the content box's left edge, not at the node's x of 10.
  EXPECT_FLOAT_EQ(runs[0].transform.m[4], 30.0f);
  // Centred, the text sits in the middle of the content box's height.
  const view::TextSpec centred = [&] {
    view::TextSpec c = t;
    c.align = 1;
    return c;
  }();
  const auto l2 = paint::layout_node_text(no_typesetter(), centred, 275);
  const auto at = paint::text_placement(centred, {30, 6, 275, 34}, l2.height());
  // f is the vertical offset: the top of the box plus half the height the text leaves free.
  EXPECT_NEAR(at.f, 6 + (34 - l2.height()) * 0.5, 1e-4);
}

TEST(PaintRange, PaddedTextWrapsAtTheContentWidth) {
  view::TextSpec t;
  t.text = "uno dos tres cuatro";
  t.size = 14;
  auto& ts = no_typesetter();
  // A width of 1000 is ample for one line, so this measures the text unwrapped. At that width it
  // still fits; 30 less forces a second line.
  const float one_line = paint::layout_node_text(ts, t, 1000).width();
  const auto fits = paint::layout_node_text(ts, t, one_line);
  const auto cramped = paint::layout_node_text(ts, t, one_line - 30);
  EXPECT_LT(fits.height(), cramped.height());
}

TEST(PaintRangeDeath, CorruptSubtreeEndEndsTheProcess) {
  NodeList l;
  l.add({0, 0, 10, 10}, 7);
  // EXPECT_DEATH runs the call in a child process, so the test itself goes on. Here the end of 7
  // lies beyond a list of one node.
  EXPECT_DEATH(paint(l), "paint_range: subtree_end 7 of node 0");
  NodeList m;
  m.add({0, 0, 10, 10});
  scene::Scene s;
  // The nodes are sound this time; it is the requested range that runs past the list.
  EXPECT_DEATH(paint_range(s, m.nodes, m.layout, no_typesetter(), 0, 2), "paint_range: index 2");
}

TEST(TextBox, ContentBoxFromTheEnginesPaddingAndBorder) {
  layout::LayoutTree tree;
  layout::Style st;
  st.size = {platform::flexlayout::Length::px(200), platform::flexlayout::Length::px(50)};
  st.padding = {platform::flexlayout::Length::px(10), platform::flexlayout::Length::percent(10),
                platform::flexlayout::Length::px(4), platform::flexlayout::Length::px(6)};
  st.border.left = platform::flexlayout::Length::px(2);
  const auto id = *tree.leaf(st);
  const auto computed = *tree.compute(id, 400, 300);
  const auto edges = computed.edges(id);
  ASSERT_TRUE(edges);
  // Padding and border add up on each side: left is 10 + 2 = 12. The 10 percent gives 20, taken
  // from the width of 200 and not from the 400 on offer.
  EXPECT_EQ(*edges, (layout::BoxEdges{12, 20, 4, 6}));
  const auto box = paint::text_box(*computed.get(id), *edges);
  // Width is 200 - 12 - 20 = 168 and height 50 - 4 - 6 = 40, as the style's size includes padding
  // and border.
  EXPECT_EQ(box, (layout::Rect{12, 4, 168, 40}));
}

}  // namespace
}  // namespace mirvane::paint
