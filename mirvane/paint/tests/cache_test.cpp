/*
 * Checks that painting through a repaint cache gives what painting directly gives, and that
 * recordings are reused just when they may be. Small hand-built lists pin down single rules by
 * counting the hits and misses of one frame at a time. A randomized test then edits a generated
 * tree step by step and compares a long-lived cache with an empty one on every frame. Boundaries
 * are matched by key between frames, so a test that needs a hit paints at least twice with the
 * same cache, or repeats a key within one frame.
 */
#include "mirvane/paint/cache.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::paint::cache {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using testing::count_kind;
using testing::no_typesetter;
using testing::NodeList;

const view::Color kRed{1, 0, 0, 1};
const view::Color kBlue{0, 0, 1, 1};

// Root, then a boundary (key 7) at (x, 10) holding one text leaf.
NodeList boundary_list(float x, const std::function<void(NodeList&)>& tweak = {}) {
  // Node 0 is the root, node 1 the boundary and node 2 its text; both containers end at 3. The
  // tests address nodes by these indices.
  NodeList l;
  l.add({0, 0, 400, 100}, 3).background = kRed;
  l.add({x, 10, 100, 40}, 3).background = kBlue;
  l.rare(1).repaint_boundary = 7;
  view::TextSpec t;
  t.text = "hola";
  t.size = 12;
  l.add({x, 10, 100, 20}).text = t;
  // The tweak runs last, so it can override anything above. An empty function is skipped, which
  // the unchanged case relies on.
  if (tweak) tweak(l);
  return l;
}

// One painted scene with the hits and misses of that frame alone.
struct Frame {
  scene::Scene scene;
  std::uint64_t hits, misses;
};

Frame frame(RepaintCache& c, const NodeList& l, std::optional<std::size_t> hovered = std::nullopt) {
  Frame f;
  // The cache's counters run on from frame to frame, so the values before painting are subtracted
  // to get this frame's share.
  const auto h0 = c.hits(), m0 = c.misses();
  paint_cached(f.scene, l.nodes, l.layout, no_typesetter(), hovered, std::nullopt, c);
  f.hits = c.hits() - h0;
  f.misses = c.misses() - m0;
  return f;
}

TEST(RepaintCache, NoBoundariesPaintsLikeOneRange) {
  NodeList l = boundary_list(10);
  // Without a key nothing may be recorded, and the scene must have the same fingerprint as one
  // direct paint of the full range.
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
  // The recording was made at x = 10 and is replayed for a boundary at 60, so a hit is right only
  // if the drawing is shifted by 50.
  const Frame moved = frame(c, boundary_list(60));
  EXPECT_EQ(moved.hits, 1u);
  scene::Scene direct;
  const NodeList l = boundary_list(60);
  paint::range::paint_range(direct, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size());
  scene::Replayer a, b;
  ASSERT_TRUE(a.render(moved.scene, 400, 100, {1, 1, 1, 1}).has_value());
  ASSERT_TRUE(b.render(direct, 400, 100, {1, 1, 1, 1}).has_value());
  // Both points lie at y = 45, below the text. (65, 45) is inside the moved box; (15, 45) was
  // inside the old one, so it shows whether anything was left behind there.
  EXPECT_EQ(a.rgba(65, 45), b.rgba(65, 45));
  EXPECT_EQ(a.rgba(15, 45), b.rgba(15, 45));
}

struct ChangeCase {
  const char* what;
  std::function<void(NodeList&)> change;
  bool hit;
};

// Each case gets its own cache: one frame records the plain list, the next paints the changed one.
// A hit after a visible change would mean the stale drawing was reused.
TEST(RepaintCache, WhatInvalidatesARecording) {
  const ChangeCase cases[] = {
      {"nothing", {}, true},
      {"text colour", [](NodeList& l) { l.nodes[2].text->color = kRed; }, false},
      {"letter spacing", [](NodeList& l) { l.nodes[2].text->letter_spacing = 2; }, false},
      {"family", [](NodeList& l) { l.nodes[2].text->family = "Inter"; }, false},
      {"drop shadow",
       [](NodeList& l) {
         l.rare(2).filters.push_back(view::DropShadow{view::Shadow{kRed, 2, {}, 0}});
       },
       false},
      {"padding",
       [](NodeList& l) {
         // The rectangle is the same as the text's own, so the 4 of padding is the single
         // difference that can cause the miss.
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

// Node 2 is inside the boundary, so hovering it makes the boundary paint directly: no count, and
// the recording from the first frame is dropped. That is why the next plain frame is a miss and
// only the one after it a hit.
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
  // Opacity on the root puts the boundary inside an ancestor's layer, where it is not recorded.
  // Opacity on the boundary itself, tried next, is part of its recording and does allow hits.
  const auto inside_opacity = [](NodeList& l) { l.nodes[0].opacity = 0.5f; };
  frame(c, boundary_list(10, inside_opacity));
  EXPECT_EQ(c.size(), 0u);
  const auto own_opacity = [](NodeList& l) { l.nodes[1].opacity = 0.5f; };
  EXPECT_EQ(frame(c, boundary_list(10, own_opacity)).misses, 1u);
  EXPECT_EQ(frame(c, boundary_list(10, own_opacity)).hits, 1u);
  const auto painter = [](NodeList& l) {
    l.nodes[2].paint_with = make_callback<view::PainterSig>(
        [](scene::Scene&, text::TypesetterParley&, view::PaintRect) {});
  };
  // The cache still holds a recording under this key from the opacity frames, yet neither frame
  // may use it or make a new one: a painter's output can change without the node changing.
  for (int k = 0; k < 2; ++k) {
    const Frame f = frame(c, boundary_list(10, painter));
    EXPECT_EQ(f.hits + f.misses, 0u);
  }
  // A sticky descendant also keeps the boundary out of the cache, counted neither as hit nor as
  // miss.
  const auto sticky = [](NodeList& l) { l.rare(2).sticky = view::Sticky{0.0f, {}, {}, {}}; };
  const Frame s = frame(c, boundary_list(10, sticky));
  EXPECT_EQ(s.hits + s.misses, 0u);
}

// Both boxes have the same size and look, so the second replays what the first recorded earlier in
// the same frame. The two colours in the scene show that a hit still draws.
TEST(RepaintCache, TwoBoundariesOfOneKeyShareAnEntry) {
  NodeList l;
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
  NodeList l;
  // The root draws nothing, so a single colour in the scene would have leaked from an over-layer
  // subtree. One of these is also a boundary, whose key must not bring it back in.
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

// ---- a warm cache against a fresh one over random edits ----

// A node of a generated list and its children; rectangles are absolute.
struct GenNode {
  layout::Rect r;
  layout::BoxEdges e;
  std::optional<view::Color> bg, hover;
  double radius = 0;
  std::optional<float> opacity;
  bool clip = false;
  std::optional<std::string> text;
  view::Color text_color{0, 0, 0, 1};
  std::optional<view::Border> border;
  bool painter = false;
  std::optional<std::uint64_t> boundary;
  std::vector<GenNode> kids;
};

// Appends the node before its children, giving the pre-order list the painter walks. The end is
// unknown at that point, so add() gets 0 and the last line sets it.
void flatten(const GenNode& g, NodeList& l) {
  const std::size_t i = l.nodes.size();
  PNode& n = l.add(g.r, 0, g.e);
  n.background = g.bg;
  n.hover_fill = g.hover;
  n.radius = g.radius;
  n.opacity = g.opacity;
  n.clip = g.clip;
  if (g.text) {
    view::TextSpec t;
    t.text = *g.text;
    t.size = 10;
    t.color = g.text_color;
    n.text = t;
  }
  if (g.painter)
    n.paint_with = make_callback<view::PainterSig>(
        [](scene::Scene& s, text::TypesetterParley&, view::PaintRect r) {
          // The mark follows the node's rectangle, so an edit that moves the node changes what its
          // painter draws.
          s.fill(scene::Fill::NonZero, scene::Affine{}, kRed, std::nullopt,
                 scene::Rect{r.x, r.y, r.x + 2, r.y + 2});
        });
  if (g.border) l.rare(i).border = *g.border;
  if (g.boundary) l.rare(i).repaint_boundary = *g.boundary;
  for (const GenNode& k : g.kids) flatten(k, l);
  // The children and their descendants are all appended by now, so the list size is one past the
  // subtree. The node is looked up by index again because the list has grown since.
  l.nodes[i].subtree_end = l.nodes.size();
}

// Each d(rng) < k holds with a chance of k in 10. Children appear at depths 0 and 1 only, at most
// three each, so a subtree has at most 1 + 3 + 9 = 13 nodes.
GenNode gen_subtree(std::mt19937& rng, float x, float y, int depth) {
  std::uniform_int_distribution<int> d(0, 9);
  GenNode g;
  g.r = {x, y, static_cast<float>(10 + d(rng)), static_cast<float>(8 + d(rng))};
  if (d(rng) < 8) g.bg = view::Color{0.1f * static_cast<float>(d(rng)), 0.5f, 0.2f, 1};
  if (d(rng) < 2) g.hover = kBlue;
  if (d(rng) < 2) g.radius = 2;
  if (d(rng) < 1) g.opacity = 0.5f;
  if (d(rng) < 2) g.clip = true;
  if (d(rng) < 4) g.text = "t" + std::to_string(d(rng));
  if (d(rng) < 1) g.border = view::Border{kBlue, 1};
  const int kids = depth < 2 ? d(rng) % 4 : 0;
  // Siblings are 3 apart but at least 10 wide, so they overlap and the painting order matters.
  for (int k = 0; k < kids; ++k)
    g.kids.push_back(gen_subtree(rng, x + static_cast<float>(k) * 3, y + 2, depth + 1));
  return g;
}

// Every node of a subtree, pre-order.
void collect(GenNode& g, std::vector<GenNode*>& out) {
  out.push_back(&g);
  for (GenNode& k : g.kids) collect(k, out);
}

// One random change to one node of one random boundary, or none. A
// boundary's root never moves: a moved boundary is a hit with the same
// drawing, but its recording keeps the old coordinates under a new
// translation, so its bytes differ from a fresh one's (moves are checked by
// their pixels above).
void edit(std::mt19937& rng, GenNode& root) {
  // Values 0 to 14 each make one change and 15 makes none, so some frames repeat the list
  // unchanged.
  std::uniform_int_distribution<int> pick(0, 15);
  GenNode& b = root.kids[std::uniform_int_distribution<std::size_t>(0, root.kids.size() - 1)(rng)];
  std::vector<GenNode*> all;
  collect(b, all);
  GenNode& n = *all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
  switch (pick(rng)) {
    case 0:
      n.bg = n.bg ? std::nullopt : std::optional(kRed);
      break;
    case 1:
      // Alpha flips between 1 and 0.5, so picking this twice in a row for one node still changes
      // it each time.
      n.bg = view::Color{0.3f, 0.3f, 0.3f, n.bg && n.bg->a == 1 ? 0.5f : 1.0f};
      break;
    case 2:
      n.hover = n.hover ? std::nullopt : std::optional(kBlue);
      break;
    case 3:
      n.radius = n.radius == 0 ? 3 : 0;
      break;
    case 4:
      n.opacity = n.opacity ? std::nullopt : std::optional(0.25f);
      break;
    case 5:
      n.clip = !n.clip;
      break;
    case 6:
      n.r.w += 0.5f;
      break;
    // The boundary's root grows in height where other nodes shift. Rectangles are absolute, so the
    // children of a shifted node stay where they are.
    case 7:
      (&n == &b ? n.r.h : n.r.x) += 1;
      break;
    case 8:
      n.e.left = n.e.left == 0 ? 2 : 0;
      break;
    case 9:
      n.text = n.text ? std::nullopt : std::optional<std::string>("nuevo");
      break;
    case 10:
      n.text_color = n.text_color == kRed ? kBlue : kRed;
      break;
    case 11:
      n.border = n.border ? std::nullopt : std::optional(view::Border{kRed, 2});
      break;
    case 12:
      // A painter makes the enclosing boundary uncacheable; removing the last one lets it be
      // recorded again.
      n.painter = !n.painter;
      break;
    case 13:
      if (!n.kids.empty())
        n.kids.pop_back();
      else {
        GenNode k;
        k.r = {n.r.x + 1, n.r.y + 1, 3, 3};
        k.bg = kRed;
        n.kids.push_back(k);
      }
      break;
    // Picked often enough, this takes a root's height below zero, so degenerate boxes get tested
    // too.
    case 14:
      (&n == &b ? n.r.h : n.r.y) -= 3;
      break;
    default:
      break;  // nothing changed
  }
}

// Every stream of the encoding compared as bytes; the resources by their
// fingerprint.
::testing::AssertionResult same_encoding(const scene::Scene& a, const scene::Scene& b) {
  // Sizes are compared first so that memcmp stays within both buffers, and empty streams skip it
  // because their data pointer may be null. Comparing bytes is stricter than comparing floats: 0.0
  // and -0.0 differ.
  const auto bytes = [](const auto& x, const auto& y, const char* what) {
    if (x.size() == y.size() &&
        (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " differ";
  };
  const scene::Encoding &x = a.encoding(), &y = b.encoding();
  for (auto r :
       {bytes(x.path_tags, y.path_tags, "path tags"), bytes(x.path_data, y.path_data, "path data"),
        bytes(x.draw_tags, y.draw_tags, "draw tags"), bytes(x.draw_data, y.draw_data, "draw data"),
        bytes(x.transforms, y.transforms, "transforms"), bytes(x.styles, y.styles, "styles")})
    if (!r) return r;
  if (scene::huella_por_tramo(a)[5] != scene::huella_por_tramo(b)[5])
    return ::testing::AssertionFailure() << "resources differ";
  if (x.n_paths != y.n_paths || x.n_path_segments != y.n_path_segments || x.n_clips != y.n_clips ||
      x.flags != y.flags)
    return ::testing::AssertionFailure() << "counts differ";
  return ::testing::AssertionSuccess();
}

// A cache kept over frames of random edits paints every frame as a fresh
// cache does, byte for byte: a stale hit would append an old drawing.
TEST(RepaintCache, WarmCacheMatchesAFreshOneOverRandomEdits) {
  std::uint64_t hits = 0, misses = 0;
  // The seed decides the tree and its edits, so the seed and step printed on failure are enough to
  // reproduce it.
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    GenNode root;
    root.r = {0, 0, 800, 600};
    for (std::uint64_t b = 0; b < 8; ++b) {
      root.kids.push_back(
          gen_subtree(rng, static_cast<float>(b % 4) * 150, static_cast<float>(b / 4) * 120, 0));
      // Two boundaries share a key in some seeds.
      root.kids.back().boundary = seed % 2 == 0 && b == 7 ? 0 : b;
    }
    // Lives through all 200 steps of a seed, so its entries age over many edits; the cache it is
    // compared with is created anew for each step.
    RepaintCache warm = RepaintCache::new_();
    for (int step = 0; step < 200; ++step) {
      edit(rng, root);
      NodeList l;
      flatten(root, l);
      const auto h0 = warm.hits(), m0 = warm.misses();
      // On steps 3, 10, 17 and so on some node is hovered, which forces direct painting and then a
      // new recording in the midst of the edits.
      const std::optional<std::size_t> hovered =
          step % 7 == 3
              ? std::optional<std::size_t>(static_cast<std::size_t>(step) % l.nodes.size())
              : std::nullopt;
      // Every fifth step paints with a window 100 high. The second row of boundaries starts at y =
      // 120 and falls outside, so entries have to survive frames in which they are not shown.
      const std::optional<scene::Rect> window =
          step % 5 == 1 ? std::optional(scene::Rect{0, 0, 400, 100}) : std::nullopt;
      scene::Scene a, b;
      paint_cached(a, l.nodes, l.layout, no_typesetter(), hovered, std::nullopt, warm, window);
      RepaintCache fresh = RepaintCache::new_();
      paint_cached(b, l.nodes, l.layout, no_typesetter(), hovered, std::nullopt, fresh, window);
      ASSERT_TRUE(same_encoding(a, b)) << "seed " << seed << " step " << step;
      // Which boundaries are eligible must not depend on what the cache holds: one counted by the
      // fresh cache is also counted by the warm one, though perhaps as a hit instead of a miss.
      EXPECT_EQ(fresh.hits() + fresh.misses(), warm.hits() - h0 + warm.misses() - m0);
      hits += warm.hits() - h0;
      misses += warm.misses() - m0;
    }
  }
  // Most frames change at most one boundary: the rest must have been hits.
  EXPECT_GT(hits, 3 * misses);
}

TEST(HashColor, FourWordsInOrder) {
  // The two colours hold the same four numbers with the first two exchanged, so a hash that
  // ignored their order would give equal results.
  scene::Hasher a, b;
  hash_color({0.1f, 0.2f, 0.3f, 0.4f}, a);
  hash_color({0.2f, 0.1f, 0.3f, 0.4f}, b);
  EXPECT_NE(a.finish(), b.finish());
}

}  // namespace
}  // namespace mirvane::paint::cache
