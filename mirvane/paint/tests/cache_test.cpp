#include "mirvane/paint/cache.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::paint::cache {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using testing::count_kind;
using testing::Lista;
using testing::no_typesetter;

const view::Color kRed{1, 0, 0, 1};
const view::Color kBlue{0, 0, 1, 1};

// Root, then a boundary (key 7) at (x, 10) holding one text leaf.
Lista boundary_list(float x, const std::function<void(Lista&)>& tweak = {}) {
  Lista l;
  l.add({0, 0, 400, 100}, 3).background = kRed;
  l.add({x, 10, 100, 40}, 3).background = kBlue;
  l.rare(1).repaint_boundary = 7;
  view::TextSpec t;
  t.text = "hola";
  t.size = 12;
  l.add({x, 10, 100, 20}).text = t;
  if (tweak) tweak(l);
  return l;
}

struct Frame {
  scene::Scene scene;
  std::uint64_t hits, misses;
};

Frame frame(RepaintCache& c, const Lista& l, std::optional<std::size_t> hovered = std::nullopt) {
  Frame f;
  const auto h0 = c.hits(), m0 = c.misses();
  paint_cached(f.scene, l.nodes, l.layout, no_typesetter(), hovered, std::nullopt, c);
  f.hits = c.hits() - h0;
  f.misses = c.misses() - m0;
  return f;
}

TEST(RepaintCache, NoBoundariesPaintsLikeOneRange) {
  Lista l = boundary_list(10);
  l.rare(1).repaint_boundary.reset();
  RepaintCache c = RepaintCache::new_();
  const Frame f = frame(c, l);
  scene::Scene direct;
  paint::range::paint_range(direct, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size());
  EXPECT_EQ(scene::huella_escena(f.scene), scene::huella_escena(direct));
  EXPECT_EQ(c.size(), 0u);
}

TEST(RepaintCache, MovedBoundaryIsAHitAtItsNewOrigin) {
  RepaintCache c = RepaintCache::new_();
  EXPECT_EQ(frame(c, boundary_list(10)).misses, 1u);
  const Frame moved = frame(c, boundary_list(60));
  EXPECT_EQ(moved.hits, 1u);
  scene::Scene direct;
  const Lista l = boundary_list(60);
  paint::range::paint_range(direct, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size());
  scene::Replayer a, b;
  ASSERT_TRUE(a.render(moved.scene, 400, 100, {1, 1, 1, 1}).has_value());
  ASSERT_TRUE(b.render(direct, 400, 100, {1, 1, 1, 1}).has_value());
  EXPECT_EQ(a.rgba(65, 45), b.rgba(65, 45));
  EXPECT_EQ(a.rgba(15, 45), b.rgba(15, 45));
}

struct ChangeCase {
  const char* what;
  std::function<void(Lista&)> change;
  bool hit;
};

TEST(RepaintCache, WhatInvalidatesARecording) {
  const ChangeCase cases[] = {
      {"nothing", {}, true},
      {"text colour", [](Lista& l) { l.nodes[2].text->color = kRed; }, false},
      {"letter spacing", [](Lista& l) { l.nodes[2].text->letter_spacing = 2; }, false},
      {"family", [](Lista& l) { l.nodes[2].text->family = "Inter"; }, false},
      {"drop shadow",
       [](Lista& l) {
         l.rare(2).filters.push_back(view::DropShadow{view::Shadow{kRed, 2, {}, 0}});
       },
       false},
      {"padding",
       [](Lista& l) {
         l.layout.insert(3, {10, 10, 100, 20}, {4, 0, 0, 0});
       },
       false},
  };
  for (const ChangeCase& c : cases) {
    RepaintCache cache = RepaintCache::new_();
    frame(cache, boundary_list(10));
    EXPECT_EQ(frame(cache, boundary_list(10, c.change)).hits, c.hit ? 1u : 0u) << c.what;
  }
}

TEST(RepaintCache, HoverPaintsDirectlyThenMissThenHit) {
  RepaintCache c = RepaintCache::new_();
  frame(c, boundary_list(10));
  const Frame hovered = frame(c, boundary_list(10), 2);
  EXPECT_EQ(hovered.hits + hovered.misses, 0u);
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(frame(c, boundary_list(10)).misses, 1u);
  EXPECT_EQ(frame(c, boundary_list(10)).hits, 1u);
}

TEST(RepaintCache, LayeredAncestorsAndLiveNodes) {
  RepaintCache c = RepaintCache::new_();
  const auto inside_opacity = [](Lista& l) { l.nodes[0].opacity = 0.5f; };
  frame(c, boundary_list(10, inside_opacity));
  EXPECT_EQ(c.size(), 0u);
  const auto own_opacity = [](Lista& l) { l.nodes[1].opacity = 0.5f; };
  EXPECT_EQ(frame(c, boundary_list(10, own_opacity)).misses, 1u);
  EXPECT_EQ(frame(c, boundary_list(10, own_opacity)).hits, 1u);
  const auto painter = [](Lista& l) {
    l.nodes[2].paint_with = make_callback<view::PainterSig>(
        [](scene::Scene&, text::TypesetterParley&, view::PaintRect) {});
  };
  for (int k = 0; k < 2; ++k) {
    const Frame f = frame(c, boundary_list(10, painter));
    EXPECT_EQ(f.hits + f.misses, 0u);
  }
  const auto sticky = [](Lista& l) { l.rare(2).sticky = view::Sticky{0.0f, {}, {}, {}}; };
  const Frame s = frame(c, boundary_list(10, sticky));
  EXPECT_EQ(s.hits + s.misses, 0u);
}

TEST(RepaintCache, TwoBoundariesOfOneKeyShareAnEntry) {
  Lista l;
  l.add({0, 0, 400, 100}, 3);
  l.add({10, 10, 50, 50}).background = kBlue;
  l.rare(1).repaint_boundary = 9;
  l.add({100, 10, 50, 50}).background = kBlue;
  l.rare(2).repaint_boundary = 9;
  RepaintCache c = RepaintCache::new_();
  const Frame f = frame(c, l);
  EXPECT_EQ(f.misses, 1u);
  EXPECT_EQ(f.hits, 1u);
  EXPECT_EQ(count_kind(f.scene, scene::draw_tag::COLOR), 2u);
}

TEST(RepaintCache, OverLayerSubtreesStayOutOfTheMainScene) {
  Lista l;
  l.add({0, 0, 400, 100}, 4);
  l.add({10, 10, 50, 50}, 3).over_layer = true;
  l.nodes[1].background = kBlue;
  l.rare(1).repaint_boundary = 3;
  l.add({10, 10, 5, 5}).background = kBlue;
  l.add({100, 10, 50, 50}).over_layer = true;
  l.nodes[3].background = kRed;
  RepaintCache c = RepaintCache::new_();
  const Frame f = frame(c, l);
  EXPECT_EQ(count_kind(f.scene, scene::draw_tag::COLOR), 0u);
  c.clear();
  EXPECT_EQ(c.size(), 0u);
}

TEST(HashColor, FourWordsInOrder) {
  scene::Hasher a, b;
  hash_color({0.1f, 0.2f, 0.3f, 0.4f}, a);
  hash_color({0.2f, 0.1f, 0.3f, 0.4f}, b);
  EXPECT_NE(a.finish(), b.finish());
}

}  // namespace
}  // namespace mirvane::paint::cache
