// The walk over an `HitIndex` against the walk that looks every rectangle up:
// random trees with clips, transforms, sticky nodes, rect-less and
// non-finite nodes, over-layer subtrees and broken subtree ends, probed at
// random points and on rectangle edges, must give the same answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"

namespace mirvane::hit::testing {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::paint::testing;

using namespace hit;
using Idx = std::optional<std::size_t>;
constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinite = std::numeric_limits<float>::infinity();

class TreeGen {
 public:
  explicit TreeGen(unsigned seed) : rng_(seed) {}

  NodeList tree(std::size_t max_nodes) {
    NodeList l;
    max_ = max_nodes;
    node(l, {0, 0, 200, 200}, 0);
    // Now and then a few subtree ends that do not nest, or point outside.
    if (one_in(3))
      for (int k = 0; k < 3; ++k) {
        const std::size_t len = l.nodes.size();
        const std::size_t i = integer(0, len - 1);
        l.nodes[i].subtree_end = one_in(4) ? integer(0, len + 2) : integer(i + 1, len);
      }
    return l;
  }

  // A point over the tree: anywhere, or on or beside a rectangle's edge.
  std::pair<float, float> point(const NodeList& l) {
    if (one_in(40)) return {one_in(2) ? kNotANumber : kInfinite, 10.0f};
    if (one_in(2)) return {real(-30, 230), real(-30, 230)};
    const auto r = l.layout.get(l.nodes[integer(0, l.nodes.size() - 1)].id);
    if (!r) return {real(-30, 230), real(-30, 230)};
    const float edges_x[] = {r->x, r->x + r->w, std::nextafter(r->x + r->w, -kInfinite),
                             r->x + r->w / 2};
    const float edges_y[] = {r->y, r->y + r->h, std::nextafter(r->y, -kInfinite), r->y + r->h / 2};
    return {edges_x[integer(0, 3)], edges_y[integer(0, 3)]};
  }

 private:
  bool one_in(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_) == 0; }
  std::size_t integer(std::size_t a, std::size_t b) {
    return std::uniform_int_distribution<std::size_t>(a, b)(rng_);
  }
  float real(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }

  layout::Rect rect_in(const layout::Rect& p) {
    // Mostly inside the parent, sometimes spilling over it.
    const float x = p.x + real(-10, std::max(p.w, 1.0f));
    const float y = p.y + real(-10, std::max(p.h, 1.0f));
    return {x, y, real(0, std::max(p.w, 20.0f)), real(0, std::max(p.h, 20.0f))};
  }

  scene::Affine transformation() {
    switch (integer(0, 4)) {
      case 0:
        return scene::Affine::rotate(real(-std::numbers::pi_v<float>, std::numbers::pi_v<float>));
      case 1:
        return scene::Affine::scale(real(0.3f, 2.0f), real(0.3f, 2.0f));
      case 2:
        return scene::Affine::scale(0, 1);  // singular
      case 3:
        return scene::Affine::translate(real(-40, 40), real(-40, 40));
      default:
        return {real(-1, 1), real(-1, 1), real(-1, 1), real(-1, 1), real(-20, 20), real(-20, 20)};
    }
  }

  void node(NodeList& l, const layout::Rect& parent, int depth) {
    const std::size_t i = l.nodes.size();
    layout::Rect r = rect_in(parent);
    const int shape = static_cast<int>(integer(0, 99));
    PNode& n = l.add({0, 0, -1, 0});  // no rectangle yet
    if (shape < 8) {
      // none: not hit itself, its children can be
    } else if (shape < 11) {
      l.layout.insert(n.id, {kNotANumber, r.y, r.w, r.h});
    } else if (shape < 14) {
      l.layout.insert(n.id, {r.x, r.y, 0, r.h});
    } else if (shape < 16) {
      l.layout.insert(n.id, {r.x, r.y, -r.w, r.h});
    } else {
      l.layout.insert(n.id, r);
    }
    if (one_in(4)) l.nodes[i].clip = true;
    if (one_in(12)) l.nodes[i].over_layer = true;
    if (one_in(10)) l.rare(i).transform = transformation();
    if (one_in(20)) l.rare(i).translate_frac = view::Vec2{real(-1, 1), real(-1, 1)};
    if (one_in(10)) l.rare(i).transform_origin = view::TransformOrigin{{real(-5, 5), 0}, {0, 0}};
    if (one_in(20))
      l.rare(i).sticky = view::Sticky{0.0f, {}, {}, one_in(2) ? std::optional(0.0f) : std::nullopt};
    if (one_in(2)) l.nodes[i].hover_fill = view::Color{};
    if (one_in(3)) l.nodes[i].on_click = static_cast<int>(i);
    if (one_in(5)) l.rare(i).cursor = static_cast<view::CursorKind>(integer(0, 20));
    if (one_in(6))
      l.rare(i).on_scroll = make_callback<std::optional<int>(float, float)>(
          [](float, float) -> std::optional<int> { return {}; });
    if (depth < 6) {
      const std::size_t children = integer(0, depth == 0 ? 6 : 4);
      for (std::size_t k = 0; k < children && l.nodes.size() < max_; ++k) node(l, r, depth + 1);
    }
    l.nodes[i].subtree_end = l.nodes.size();
  }

  std::mt19937 rng_;
  std::size_t max_ = 0;
};

// Counts the nodes a walk asks about.
struct Counter {
  std::size_t* n;
  bool operator()(const PNode& node) const {
    ++*n;
    return node.hover_fill.has_value();
  }
};

TEST(HitIndex, AnswersAsTheLookUpWalkOverRandomTrees) {
  std::size_t asked_without = 0, asked_with = 0, skippables = 0, nodes_seen = 0;
  for (unsigned seed = 1; seed <= 160; ++seed) {
    TreeGen g(seed);
    const NodeList l = g.tree(seed % 3 == 0 ? 120 : 40);
    const HitIndex ix = HitIndex::from(l.nodes, l.layout);
    ASSERT_EQ(ix.size(), l.nodes.size());
    nodes_seen += l.nodes.size();
    for (std::size_t i = 0; i < ix.size(); ++i) skippables += ix[i].skippable;
    for (int k = 0; k < 30; ++k) {
      const auto [x, y] = g.point(l);
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " at " << x << ", " << y);
      EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, x, y, pred::hover<int>),
                hit_test_hover(l.nodes, l.layout, x, y));
      EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, x, y, pred::click<int>),
                hit_test_click(l.nodes, l.layout, x, y));
      EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, ix, x, y),
                hit_test_cursor(l.nodes, l.layout, x, y));
      EXPECT_EQ(hit_test_scroll_chain(l.nodes, l.layout, ix, x, y),
                hit_test_scroll_chain(l.nodes, l.layout, x, y));
      EXPECT_EQ(hit_test_each(l.nodes, l.layout, ix, x, y, pred::hover<int>, pred::click<int>),
                hit_test_each(l.nodes, l.layout, x, y, pred::hover<int>, pred::click<int>));
      hit_test_pred(l.nodes, l.layout, x, y, Counter{&asked_without});
      hit_test_pred(l.nodes, l.layout, ix, x, y, Counter{&asked_with});
    }
  }
  // The trees exercise the boxes: many subtrees get one, and the walk over
  // the index asks about fewer nodes.
  EXPECT_GT(skippables * 4, nodes_seen) << skippables << " of " << nodes_seen;
  EXPECT_LT(asked_with * 3, asked_without * 2) << asked_with << " of " << asked_without;
}

// A flat grid of hover cells under a clipping panel, as a window of buttons:
// only the cells whose boxes hold the point are asked about.
TEST(HitIndex, PassesOverSubtreesWhoseBoxMissesThePoint) {
  NodeList l;
  l.add({0, 0, 400, 400}, 1 + 1 + 100);
  l.add({0, 0, 400, 400}, 1 + 1 + 100).clip = true;
  for (int k = 0; k < 100; ++k) {
    const float x = static_cast<float>(k % 10) * 40, y = static_cast<float>(k / 10) * 40;
    l.add({x, y, 40, 40}).hover_fill = view::Color{};
  }
  const HitIndex ix = HitIndex::from(l.nodes, l.layout);
  std::size_t asked = 0;
  EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, 85, 125, Counter{&asked}), Idx{2 + 32});
  EXPECT_LE(asked, 3u);  // the two containers and the cell
  asked = 0;
  EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, 450, 10, Counter{&asked}), std::nullopt);
  EXPECT_EQ(asked, 0u);
}

// Under a clipping node the subtree's transforms and sticky nodes do not keep
// its box from passing it over; an over-layer node inside it does, because
// it escapes the clip.
TEST(HitIndex, ClippingBoxesAndWhatEscapesThem) {
  NodeList l;
  l.add({0, 0, 300, 300}, 4);
  l.add({0, 0, 50, 50}, 4).clip = true;  // 1
  l.add({0, 0, 50, 50}, 4);              // 2: turned
  l.rare(2).transform = scene::Affine::rotate(0.3);
  l.add({0, 0, 40, 40}).hover_fill = view::Color{};  // 3
  HitIndex ix = HitIndex::from(l.nodes, l.layout);
  EXPECT_TRUE(ix[1].skippable);
  EXPECT_FALSE(ix[2].skippable);
  EXPECT_TRUE(ix[0].skippable);
  EXPECT_EQ(ix[0].x1, 300.0f);
  l.nodes[3].over_layer = true;
  ix = HitIndex::from(l.nodes, l.layout);
  EXPECT_FALSE(ix[1].skippable);
  EXPECT_FALSE(ix[0].skippable);
  EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, 30, 30, pred::hover<int>),
            hit_test_hover(l.nodes, l.layout, 30, 30));
}

// Subtree ends that do not nest: a walk over the index must not pass over
// more than the walk that follows the ends node by node.
TEST(HitIndex, EndsThatDoNotNestAreFollowedAsTheWalkFollowsThem) {
  // A transform whose end falls inside a subtree with a box: beyond that
  // end the point is back in window coordinates, where node 3 lies.
  NodeList a;
  a.add({0, 0, 200, 200}, 2);
  a.rare(0).transform = scene::Affine::translate(-100, 0);
  a.add({0, 0, -1, 0}, 4);                            // 1: no rectangle
  a.add({0, 0, 10, 10}).hover_fill = view::Color{};   // 2
  a.add({60, 0, 10, 10}).hover_fill = view::Color{};  // 3
  // A clipping child whose end reaches past its parent's: when it misses,
  // the nodes up to its end are clipped away, node 3 among them.
  NodeList b;
  b.add({0, 0, 200, 200}, 4);
  b.add({0, 0, 10, 10}, 3);
  b.add({0, 0, 10, 10}, 4).clip = true;
  b.add({100, 100, 10, 10}).hover_fill = view::Color{};
  // A clipping node that the walk passes over, clipped away by a node whose
  // end falls inside its subtree: node 3, past that end, is hit.
  NodeList c;
  c.add({0, 0, 200, 200}, 4);
  c.add({100, 0, 10, 10}, 3).clip = true;
  c.add({100, 0, 10, 10}, 4).clip = true;
  c.add({0, 0, 10, 10}).hover_fill = view::Color{};
  const struct {
    const NodeList& l;
    float x, y;
    Idx hit;
  } cases[] = {{a, 65, 5, 3}, {b, 105, 105, std::nullopt}, {c, 5, 5, 3}};
  for (const auto& tc : cases) {
    const NodeList& l = tc.l;
    const HitIndex ix = HitIndex::from(l.nodes, l.layout);
    EXPECT_EQ(hit_test_hover(l.nodes, l.layout, tc.x, tc.y), tc.hit);
    EXPECT_EQ(hit_test_pred(l.nodes, l.layout, ix, tc.x, tc.y, pred::hover<int>), tc.hit);
  }
}

// An index of another list is not used: the walk looks rectangles up.
TEST(HitIndex, IndexOfAnotherListIsLeftAside) {
  NodeList a;
  a.add({0, 0, 100, 100}).hover_fill = view::Color{};
  NodeList b;
  b.add({200, 200, 10, 10}, 2);
  b.add({200, 200, 10, 10});
  const HitIndex of_b = HitIndex::from(b.nodes, b.layout);
  EXPECT_EQ(hit_test_pred(a.nodes, a.layout, of_b, 50, 50, pred::hover<int>), Idx{0});
  EXPECT_EQ(hit_test_pred(a.nodes, a.layout, HitIndex{}, 50, 50, pred::hover<int>), Idx{0});
}

}  // namespace
}  // namespace mirvane::hit::testing
