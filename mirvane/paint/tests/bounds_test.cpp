// Passing over subtrees outside the window draws the same pixels: nodes that
// reach into the window from outside are painted, and random trees over
// random pans and zooms read back byte for byte as they do unculled.
#include "mirvane/paint/bounds.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mirvane/paint/cache.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::paint {
namespace {

using paint::bounds::SubtreeBounds;
using paint::range::paint_range;
using paint::range::PaintOptions;
using testing::kinds;
using testing::no_typesetter;
using testing::NodeList;

// These also size kWindow, so the rendered picture and the culling window cover the same pixels; a
// window smaller than the picture would make culled scenes lose visible pixels.
constexpr std::uint32_t W = 100, H = 100;
const view::Color kBoxRed{1, 0, 0, 1};
const view::Color kBoxBlue{0, 0, 1, 1};
const view::Color kShade{0, 0, 0, 0.8f};
const scene::Rect kWindow{0, 0, W, H};

// Both variants go through the same call and differ in the window alone, so a pixel difference
// comes from culling. The window is in scene coordinates, so it stays put while base pans and
// zooms the nodes under it. No subtree boxes are passed, so paint_range works them out itself.
scene::Scene paint(const NodeList& l, bool culled, scene::Affine base = scene::Affine::identity()) {
  scene::Scene s;
  PaintOptions o;
  o.base = base;
  if (culled) o.window = kWindow;
  paint_range(s, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size(), o);
  return s;
}

// Renders over opaque white, the background that blank() looks for. The bytes are copied into a
// vector because the replayer ends with this function. A failed render is reported but does not
// stop the test.
std::vector<std::uint8_t> pixels(const scene::Scene& s, std::uint32_t w = W, std::uint32_t h = H) {
  scene::Replayer r;
  EXPECT_TRUE(r.render(s, w, h, {1, 1, 1, 1}).has_value());
  const auto px = r.pixels();
  return {px.begin(), px.end()};
}

// On the white background an untouched pixel reads 0xFF in every channel, so one other byte means
// something was drawn. White drawn on white would still count as blank.
bool blank(const std::vector<std::uint8_t>& px) {
  for (std::uint8_t b : px)
    if (b != 0xFF) return false;
  return true;
}

view::TextSpec text(std::string s, float size) {
  view::TextSpec t;
  t.text = std::move(s);
  t.size = size;
  t.color = kBoxRed;
  return t;
}

struct ReachCase {
  const char* what;
  std::function<void(NodeList&)> build;
};

// Each node stands outside the window and draws into it.
TEST(Culling, WhatReachesIntoTheWindowIsPainted) {
  const ReachCase cases[] = {
      {"shadow blur",
       [](NodeList& l) {
         // The box ends at x = -10 and its shadow has neither offset nor spread, so only the
         // blurred edge can cross x = 0.
         l.add({-60, 20, 50, 50}).background = kBoxRed;
         l.rare(0).shadow = view::Shadow{kShade, 8, {}, 0};
       }},
      {"shadow offset",
       [](NodeList& l) {
         l.add({-60, 20, 50, 50}).background = kBoxRed;
         // Offset alone: the shadow runs from -60 + 40 = -20 to x = 30.
         l.rare(0).shadow = view::Shadow{kShade, 0, {40, 0}, 0};
       }},
      {"shadow spread",
       [](NodeList& l) {
         l.add({-60, 20, 50, 50}).background = kBoxRed;
         // Spread alone: the shadow's right edge moves to -60 + 50 + 30 = 20.
         l.rare(0).shadow = view::Shadow{kShade, 0, {}, 30};
       }},
      {"drop shadow",
       [](NodeList& l) {
         l.add({20, -60, 50, 50}).background = kBoxRed;
         // The box at y = -60..-10 casts its shadow 40 lower, at -20..30 before the blur widens
         // it.
         l.rare(0).filters.push_back(view::DropShadow{view::Shadow{kShade, 2, {0, 40}, 0}});
       }},
      {"border wider than the box",
       [](NodeList& l) {
         l.add({-10, 20, 4, 40});
         // The box ends at x = -6; what shows is the part of a 24-wide stroke that a 4-wide box
         // cannot hold.
         l.rare(0).border = view::Border{kBoxBlue, 24};
       }},
      {"transform",
       [](NodeList& l) {
         l.add({-80, 20, 50, 50}).background = kBoxRed;
         // Moves the box from x = -80..-30 to 20..70.
         l.rare(0).transform = scene::Affine::translate(100, 0);
       }},
      {"scale about the centre",
       [](NodeList& l) {
         l.add({-40, 20, 30, 30}).background = kBoxRed;
         // About its centre, x = -25, the half width of 15 becomes 60 and the box spans -85..35.
         // Scaled about the scene origin it would land at -160..-40 and show nothing.
         l.rare(0).transform = scene::Affine::scale(4, 4);
       }},
      {"translate_frac",
       [](NodeList& l) {
         l.add({-60, 20, 50, 50}).background = kBoxRed;
         // The fraction counts in box widths: 2 * 50 = 100, which takes x = -60..-10 to 40..90.
         l.rare(0).translate_frac = view::Vec2{2, 0};
       }},
      {"transformed parent",
       [](NodeList& l) {
         l.add({-200, 0, 50, 50}, 2);
         // The child's own rectangle is outside too; the parent's transform carries it from x =
         // -190 to 30, so bounds must apply inherited transforms.
         l.rare(0).transform = scene::Affine::translate(220, 0);
         l.add({-190, 10, 20, 20}).background = kBoxRed;
       }},
      {"sticky",
       [](NodeList& l) {
         l.add({20, -40, 50, 30}).background = kBoxRed;
         // The laid out box is at y = -40..-10, and the sticky limit of 0 has to bring it down
         // into view.
         l.rare(0).sticky = view::Sticky{0.0f, std::nullopt, std::nullopt, std::nullopt};
       }},
      {"absolute child",
       [](NodeList& l) {
         // Rectangles are absolute, so a child can stand far from its parent; the parent's own box
         // must not decide for the subtree.
         l.add({-300, -300, 50, 50}, 2).background = kBoxBlue;
         l.add({10, 10, 30, 30}).background = kBoxRed;
       }},
      {"child past a parent without a rectangle",
       [](NodeList& l) {
         // The negative width makes this a node without a rectangle. It is passed over alone, and
         // its child still has to be painted.
         l.add({-1, 0, -1, 0}, 2);
         l.add({10, 10, 30, 30}).background = kBoxRed;
       }},
      {"overflowing text",
       [](NodeList& l) {
         // The box ends at x = -150 and wrapping is off, so the single line has to run more than
         // 150 past its box to be seen.
         l.add({-200, 20, 50, 30}).text = text("MMMMMMMMMMMMMMMMMMMMMMMMM", 20);
         l.nodes[0].text->no_wrap = true;
       }},
      {"covering image inside three clips",
       [](NodeList& l) {
         // Each clip spans -500..500 and so contains the whole window: none of them may hide the
         // image.
         for (int k = 0; k < 3; ++k) l.add({-500, -500, 1000, 1000}, 4).clip = true;
         std::vector<std::uint8_t> black(4u * 4 * 2, 0);
         for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
         l.add({-30, 10, 20, 60});
         l.rare(3).image = scene::ImageBrush{scene::Image{scene::make_blob(std::move(black)),
                                                          scene::ImageFormat::Rgba8,
                                                          scene::ImageAlphaType::Alpha, 4, 2}};
         // Covering takes the larger scale, max(20 / 4, 60 / 2) = 30, so the 4 by 2 image becomes
         // 120 by 60. Centred on x = -20 it spans -80..40, well past its box and into the window.
         l.rare(3).image_fit = view::ImageFit::Cover;
       }},
      {"painter",
       [](NodeList& l) {
         // The painter ignores the rectangle it is given and fills 10..40 of the scene, so a
         // node's box says nothing about where its painter draws.
         l.add({-200, -200, 10, 10}).paint_with = view::make_callback<view::PainterSig>(
             [](scene::Scene& s, text::TypesetterParley&, view::PaintRect) {
               s.fill(scene::Fill::NonZero, scene::Affine::identity(), kBoxRed, std::nullopt,
                      scene::Rect{10, 10, 40, 40});
             });
       }},
      {"underlay",
       [](NodeList& l) {
         scene::Scene u;
         u.fill(scene::Fill::NonZero, scene::Affine::identity(), kBoxRed, std::nullopt,
                scene::Rect{10, 10, 40, 40});
         // The recorded scene draws at 10..40 although the node sits at -200, so the underlay's
         // reach also differs from the box.
         l.add({-200, -200, 10, 10}).underlay = std::move(u);
       }},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.what);
    NodeList l;
    c.build(l);
    // The unculled picture must show something first; otherwise two blank pictures would compare
    // equal and the case would prove nothing.
    const auto whole = pixels(paint(l, false));
    EXPECT_FALSE(blank(whole));
    EXPECT_EQ(pixels(paint(l, true)), whole);
  }
}

// Live nodes are never passed over, nor is anything above them, whatever
// clips them.
TEST(Culling, LiveNodesPinTheirAncestors) {
  const std::function<void(view::ViewRare<int>&)> live[] = {
      [](view::ViewRare<int>& r) { r.anim = view::AnimSpec{}; },
      [](view::ViewRare<int>& r) { r.hero = view::HeroSpec{}; },
      [](view::ViewRare<int>& r) { r.ripple = view::RippleSpec{}; },
      [](view::ViewRare<int>& r) {
        r.paint_over = view::make_callback<view::PainterSig>(
            [](scene::Scene&, text::TypesetterParley&, view::PaintRect) {});
      },
  };
  for (const auto& make_live : live) {
    NodeList l;
    // Three nested nodes, all at -500 and under a clip that is also outside, so nothing but the
    // live leaf can make may_show answer true.
    l.add({-500, -500, 10, 10}, 3).clip = true;
    l.add({-500, -500, 10, 10}, 3);
    l.add({-500, -500, 10, 10});
    make_live(l.rare(2));
    const SubtreeBounds b = SubtreeBounds::of(l.nodes, l.layout, 0, l.nodes.size());
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_TRUE(b.may_show(j, scene::Affine::identity(), kWindow)) << j;
  }
}

// Far from the window, a clipped subtree with layers is passed over whole
// and what is drawn stays balanced; a clip cuts what its descendants reach.
TEST(Culling, FarSubtreesArePassedOverWithTheirLayers) {
  NodeList l;
  l.add({0, 0, 100, 100}, 7).background = kBoxBlue;
  // This clip covers x = -400..-350, while the red box two levels below lies at 10..60. Opacity
  // here and the blend mode on the child add layers that must vanish together with the subtree.
  l.add({-400, 10, 50, 50}, 4).clip = true;
  l.nodes[1].opacity = 0.5f;
  l.add({-400, 10, 50, 50}, 4);
  l.rare(2).blend_mode = scene::BlendMode{scene::Mix::Multiply, scene::Compose::SrcOver};
  // Reaches into the window, but its clipping grandparent cuts it off.
  l.add({10, 10, 50, 50}).background = kBoxRed;
  l.add({20, 20, 30, 30}).background = kBoxRed;
  l.add({-600, 20, 30, 30}).text = text("lejos", 12);
  l.add({10, 10, 10, 10}).background = kBoxBlue;
  const scene::Scene whole = paint(l, false), culled = paint(l, true);
  EXPECT_EQ(pixels(culled), pixels(whole));
  const auto k = kinds(culled);
  // No layer is opened for the clipped subtree, and the text at x = -600 leaves no glyphs. The
  // three colours left are the root and the two boxes in view; a fourth would be the clipped
  // grandchild.
  EXPECT_EQ(std::count(k.begin(), k.end(), scene::draw_tag::BEGIN_CLIP), 0);
  EXPECT_EQ(std::count(k.begin(), k.end(), scene::draw_tag::GLYPH_RUN), 0);
  EXPECT_EQ(std::count(k.begin(), k.end(), scene::draw_tag::COLOR), 3);
}

// A random tree of boxes, texts, shadows, borders, clips and transforms,
// laid anywhere around the window.
NodeList random_tree(std::mt19937& rng) {
  // Positions range far beyond the 100 by 100 window, so many nodes fall outside it, while sizes
  // up to 90 let others straddle its edges.
  std::uniform_real_distribution<float> pos(-300.0f, 600.0f), size(2.0f, 90.0f), unit(0, 1);
  NodeList l;
  // Indices of the nodes whose subtree is still growing, outermost first. A node's subtree_end is
  // written when it leaves this stack, as the index one past its last descendant.
  std::vector<std::size_t> open;
  const int count = 20 + static_cast<int>(rng() % 60);
  const auto close_to = [&](std::size_t depth) {
    while (open.size() > depth) {
      l.nodes[open.back()].subtree_end = l.nodes.size();
      open.pop_back();
    }
  };
  for (int k = 0; k < count; ++k) {
    // Picks how many open ancestors to keep. With {0, 3} open, 2 nests the new node under 3, 1
    // ends node 3 and makes it a child of 0, and 0 starts a new top-level node.
    close_to(rng() % (open.size() + 1));
    const std::size_t i = l.nodes.size();
    const layout::Rect r{pos(rng), pos(rng), size(rng), size(rng)};
    testing::PNode& n = l.add(unit(rng) < 0.05f ? layout::Rect{0, 0, -1, 0} : r);
    const view::Color c{unit(rng), unit(rng), unit(rng), 0.5f + unit(rng) * 0.5f};
    if (unit(rng) < 0.7f) n.background = c;
    n.radius = unit(rng) < 0.3f ? 8.0 : 0.0;
    if (unit(rng) < 0.25f)
      n.text = text("texto " + std::to_string(k) + " que sigue", 10 + 6 * unit(rng));
    if (n.text && unit(rng) < 0.3f) n.text->no_wrap = true;
    if (unit(rng) < 0.15f) n.clip = true;
    if (unit(rng) < 0.1f) n.opacity = unit(rng);
    if (unit(rng) < 0.25f)
      l.rare(i).shadow = view::Shadow{{0, 0, 0, 0.6f},
                                      4 * unit(rng),
                                      {40 * unit(rng) - 20, 40 * unit(rng) - 20},
                                      10 * unit(rng)};
    if (unit(rng) < 0.2f) l.rare(i).border = view::Border{c, 1 + 8 * unit(rng)};
    // The diagonal is 1..2 and the other terms lie within 0.5 of zero, so the determinant is at
    // least 1 - 0.25 = 0.75 and the transform never collapses a box.
    if (unit(rng) < 0.1f)
      l.rare(i).transform =
          scene::Affine{1 + unit(rng), unit(rng) - 0.5,       unit(rng) - 0.5,
                        1 + unit(rng), 200 * unit(rng) - 100, 200 * unit(rng) - 100};
    if (unit(rng) < 0.05f) l.rare(i).translate_frac = view::Vec2{unit(rng) * 2 - 1, unit(rng)};
    if (unit(rng) < 0.05f) l.rare(i).sticky = view::Sticky{0.0f, std::nullopt, std::nullopt, 0.0f};
    open.push_back(i);
  }
  // Nodes still open reach the end of the list; without this their subtree_end would not cover
  // their descendants.
  close_to(0);
  return l;
}

TEST(Culling, RandomTreesOverRandomViewsDrawTheSamePixels) {
  // The fixed seed makes a failing tree and view repeatable.
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<double> pan(-500, 300), zoom(0.3, 1.6);
  // Equal pixels would also result from culling nothing, so draw tags are summed over all trees
  // and views, and the culled total must stay below three quarters of the whole.
  std::size_t whole_tags = 0, culled_tags = 0;
  for (int tree = 0; tree < 40; ++tree) {
    const NodeList l = random_tree(rng);
    for (int view = 0; view < 4; ++view) {
      SCOPED_TRACE("tree " + std::to_string(tree) + ", view " + std::to_string(view));
      const double z = zoom(rng);
      const scene::Affine base =
          scene::Affine::translate(pan(rng), pan(rng)) * scene::Affine::scale(z, z);
      const scene::Scene whole = paint(l, false, base), culled = paint(l, true, base);
      ASSERT_EQ(pixels(culled), pixels(whole));
      whole_tags += whole.encoding().draw_tags.size();
      culled_tags += culled.encoding().draw_tags.size();
    }
  }
  // Something was passed over.
  EXPECT_LT(culled_tags, whole_tags * 3 / 4);
}

// Root, then a boundary (key 7) at (x, 10) holding one box.
NodeList boundary_at(float x) {
  NodeList l;
  l.add({-1000, 0, 2000, 100}, 3).background = kBoxBlue;
  l.add({x, 10, 50, 40}, 3).background = kBoxRed;
  l.rare(1).repaint_boundary = 7;
  l.add({x + 5, 15, 20, 20}).text = text("hola", 12);
  return l;
}

// A boundary outside the window is neither painted nor counted; its
// recording is kept, so it is a hit when it shows again.
TEST(Culling, ABoundaryOutsideKeepsItsRecording) {
  auto c = cache::RepaintCache::new_();
  // Paints through the shared cache with the window and compares against a direct, unculled paint,
  // so each step checks the picture as well as the counters.
  const auto frame = [&](const NodeList& l) {
    scene::Scene s;
    cache::paint_cached(s, l.nodes, l.layout, no_typesetter(), std::nullopt, std::nullopt, c,
                        kWindow);
    scene::Scene whole;
    paint_range(whole, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size());
    EXPECT_EQ(pixels(s), pixels(whole));
  };
  frame(boundary_at(10));
  EXPECT_EQ(c.misses(), 1u);
  // At x = -500..-450 the boundary is outside: the total stays at the one earlier miss, and the
  // entry is still held.
  frame(boundary_at(-500));
  EXPECT_EQ(c.hits() + c.misses(), 1u);
  EXPECT_EQ(c.size(), 1u);
  // Back in view 20 to the right of where it was recorded, it is replayed from the kept entry
  // instead of painted again.
  frame(boundary_at(30));
  EXPECT_EQ(c.hits(), 1u);
  EXPECT_EQ(c.misses(), 1u);
  // Never shown, a boundary is not recorded.
  auto fresh = cache::RepaintCache::new_();
  const NodeList far = boundary_at(-500);
  scene::Scene s;
  cache::paint_cached(s, far.nodes, far.layout, no_typesetter(), std::nullopt, std::nullopt, fresh,
                      kWindow);
  EXPECT_EQ(fresh.size(), 0u);
  EXPECT_EQ(fresh.misses(), 0u);
}

}  // namespace
}  // namespace mirvane::paint
