/*
 * Checks layout passes on small trees whose rectangles can be added up by hand, and the map with
 * entry counts that cross its growth, shrink and batch limits. Trees are built from the leaves up,
 * because a node takes its children's ids. Tests of recycling move the map of one pass into the
 * next, so leftovers from the earlier pass would show up as extra entries.
 */
#include "mirvane/layout/layout_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ml = mirvane::layout;
using platform::flexlayout::Length;

namespace {

ml::Style sized(float w, float h) {
  ml::Style s;
  s.size = {Length::px(w), Length::px(h)};
  return s;
}

// Absolute position takes the box out of the flex flow, so left and top place it against its
// parent whatever its siblings do.
ml::Style at(float left, float top, float w, float h) {
  ml::Style s = sized(w, h);
  s.position = platform::flexlayout::Position::Absolute;
  s.inset.left = Length::px(left);
  s.inset.top = Length::px(top);
  return s;
}

TEST(LayoutTree, FlattenAddsParentOrigins) {
  ml::LayoutTree t;
  const ml::NodeId child = *t.leaf(at(5, 7, 10, 10));
  const ml::NodeId parent = *t.node(at(10, 20, 50, 50), std::vector<ml::NodeId>{child});
  ml::Style root_style = sized(200, 200);
  // Moves the root off the origin, so a flatten that ignored the root's own location would fail
  // here.
  root_style.margin.left = Length::px(3);
  const ml::NodeId root = *t.node(root_style, std::vector<ml::NodeId>{parent});
  auto map = t.compute(root, 800, 600);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 3u);
  // The root's own location is added to (0, 0).
  EXPECT_EQ(*map->get(root), (ml::Rect{3, 0, 200, 200}));
  // Origins add up on the way down: 3 + 10 = 13 and 0 + 20 = 20 here, then 13 + 5 = 18 and 20 + 7
  // = 27 for the child.
  EXPECT_EQ(*map->get(parent), (ml::Rect{13, 20, 50, 50}));
  EXPECT_EQ(*map->get(child), (ml::Rect{18, 27, 10, 10}));
}

TEST(LayoutTree, LoneRootYieldsOneEntry) {
  ml::LayoutTree t;
  const ml::NodeId root = *t.node(ml::Style{}, {});
  auto map = t.compute(root, 640, 480);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 1u);
  // Leaves measure as empty without a callback: the root is as big as its content.
  EXPECT_EQ(*map->get(root), (ml::Rect{0, 0, 0, 0}));
}

TEST(LayoutTree, RecycledMapHoldsOnlyTheLastPass) {
  ml::LayoutTree t;
  const ml::NodeId a = *t.leaf(sized(10, 10));
  const ml::NodeId b = *t.leaf(sized(10, 10));
  const ml::NodeId root = *t.node(ml::Style{}, std::vector<ml::NodeId>{a, b});
  auto none = [](ml::Size<std::optional<float>>, ml::Size<ml::AvailableSpace>, ml::NodeId) {
    return ml::Size<float>{0, 0};
  };
  auto first = t.compute_with_measure_reciclando(root, 100, 100, none);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->get(b));

  // b is no longer reached from the pass's root.
  const ml::NodeId root2 = *t.node(ml::Style{}, std::vector<ml::NodeId>{a});
  // The map handed over still holds root and b; they are gone afterwards because the pass empties
  // it before flattening, which leaves root2 and a.
  auto second = t.compute_with_measure_reciclando(root2, 100, 100, none, std::move(*first));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), 2u);
  EXPECT_FALSE(second->get(b));
  EXPECT_FALSE(second->get(root));
  EXPECT_EQ(*second->get(a), (ml::Rect{0, 0, 10, 10}));
}

TEST(ComputedLayout, LimpiarShrinksOnlyWhenFourTimesTooBig) {
  ml::ComputedLayout map;
  for (std::uint64_t i = 0; i < 10000; ++i) map.insert(i, {});
  // 10,000 entries take 16,384 buckets with a capacity of 14,336, which is not above 4 × 10,000,
  // so nothing shrinks.
  map.limpiar();  // the big pass itself keeps its storage
  EXPECT_GE(map.capacity(), 10000u);
  for (std::uint64_t i = 0; i < 10; ++i) map.insert(i, {1, 2, 3, 4});
  EXPECT_EQ(map.size(), 10u);

  // Now 14,336 is above 4 × 10, and the table drops to 32 buckets, whose capacity of 28 is the
  // first to cover 20.
  map.limpiar();  // 10 entries in room for 10,000: down to storage for 20
  EXPECT_EQ(map.capacity(), ml::ComputedLayout::capacity_for(20));
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(map.get(3));
  for (std::uint64_t i = 100; i < 110; ++i) map.insert(i, {});
  EXPECT_EQ(map.size(), 10u);
  EXPECT_TRUE(map.get(105));

  // At most four times the entry count: kept as is.
  const std::size_t kept = map.capacity();
  ASSERT_LE(kept, 4 * map.size());
  map.limpiar();
  EXPECT_EQ(map.capacity(), kept);

  ml::ComputedLayout empty;
  // A map without storage must not allocate here: its capacity of 0 is not above 4 × 1.
  empty.limpiar();
  EXPECT_EQ(empty.capacity(), 0u);
  empty.insert(7, {1, 1, 1, 1});
  empty.insert(7, {2, 2, 2, 2});
  EXPECT_EQ(empty.size(), 1u);
  EXPECT_EQ(*empty.get(7), (ml::Rect{2, 2, 2, 2}));
}

TEST(ComputedLayout, PlacementReadsRectangleAndEdgesTogether) {
  ml::ComputedLayout map;
  EXPECT_FALSE(map.placement(1));
  // Filling to 100 grows the table from 4 to 128 buckets, so the reads below also prove that
  // rehashing carries rectangles and edges along.
  for (std::uint64_t i = 1; i <= 100; ++i)
    map.insert(i, {static_cast<float>(i), 0, 1, 1}, {static_cast<float>(i), 1, 2, 3});
  for (std::uint64_t i = 1; i <= 100; ++i) {
    const auto p = map.placement(i);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rect, *map.get(i));
    EXPECT_EQ(p->edges, *map.edges(i));
  }
  EXPECT_FALSE(map.placement(101));
  // In batches, over a batch's end, with absent ids among them.
  std::vector<std::uint64_t> ids;
  // 7 and 130 share no factor, so these are 90 different ids between 0 and 129; 0 and those above
  // 100 are absent. They make batches of 32, 32 and 26.
  for (std::uint64_t i = 0; i < 90; ++i) ids.push_back(i * 7 % 130);
  // Every result starts filled, so an absent id passes only if placements clears it.
  std::vector<std::optional<ml::Placement>> out(ids.size(), ml::Placement{});
  map.placements(ids, out);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const auto one = map.placement(ids[k]);
    ASSERT_EQ(out[k].has_value(), one.has_value()) << ids[k];
    if (one) {
      EXPECT_EQ(out[k]->rect, one->rect);
      EXPECT_EQ(out[k]->edges, one->edges);
    }
  }
  ml::ComputedLayout empty;
  // The results of the previous call are still in `out`, and the path for a map without storage
  // has to clear them too.
  empty.placements(ids, out);
  for (const auto& o : out) EXPECT_FALSE(o);
  // Replaces an entry without naming edges: the default zeros must overwrite the old {5, 1, 2, 3}.
  map.insert(5, {9, 9, 9, 9});
  EXPECT_EQ(map.placement(5)->rect, (ml::Rect{9, 9, 9, 9}));
  EXPECT_EQ(map.placement(5)->edges, ml::BoxEdges{});
}

TEST(LayoutTree, SteadyFramesMeasureNothing) {
  ml::LayoutTree t;
  std::vector<ml::NodeId> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(*t.leaf(ml::Style{}));
  const ml::NodeId root = *t.node(ml::Style{}, kids);
  int calls = 0;
  auto text = [&calls](ml::Size<std::optional<float>> known, ml::Size<ml::AvailableSpace>,
                       ml::NodeId) {
    ++calls;
    return ml::Size<float>{known.width.value_or(30.5f), 12};
  };
  auto map = t.compute_with_measure_reciclando(root, 400, 300, text);
  ASSERT_TRUE(map);
  EXPECT_GT(calls, 0);
  calls = 0;
  // Same tree, same space: the engine must answer from its cached results without calling back.
  map = t.compute_with_measure_reciclando(root, 400, 300, text, std::move(*map));
  ASSERT_TRUE(map);
  EXPECT_EQ(calls, 0);
  // Rounded: 30.5-wide leaves leave no seams between them.
  EXPECT_EQ(map->get(kids[1])->x, map->get(kids[0])->x + map->get(kids[0])->w);
  EXPECT_EQ(map->get(kids[1])->w, std::floor(map->get(kids[1])->w));

  // The style is unchanged, so only the dropped cache can bring the callback back.
  ASSERT_TRUE(t.mark_dirty(kids[2]));
  map = t.compute_with_measure_reciclando(root, 400, 300, text, std::move(*map));
  ASSERT_TRUE(map);
  EXPECT_GT(calls, 0);

  ml::Style wider = *t.style(kids[2]);
  // There is no mark_dirty after this edit: set_style alone has to make the next pass see the new
  // width.
  wider.size.width = Length::px(100);
  ASSERT_TRUE(t.set_style(kids[2], wider));
  map = t.compute_with_measure_reciclando(root, 400, 300, text, std::move(*map));
  EXPECT_EQ(map->get(kids[2])->w, 100);
}

TEST(LayoutTree, ErrorsCarryTheEngineMessage) {
  ml::LayoutTree t;
  ml::LayoutTree other;
  // `t` has no nodes yet, so an id from another tree names nothing in it.
  const ml::NodeId foreign = *other.leaf(ml::Style{});
  auto bad = t.node(ml::Style{}, std::vector<ml::NodeId>{foreign});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().texto(), "flexlayout: invalid node id");
  EXPECT_EQ(bad.error().debug(), "Engine(\"invalid node id\")");

  const ml::NodeId mine = *t.leaf(ml::Style{});
  // The id was valid until this call; afterwards a pass from it fails with an error, while style
  // answers with null.
  t.clear();
  auto pass = t.compute(mine, 100, 100);
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().texto(), "flexlayout: invalid node id");
  EXPECT_EQ(t.style(mine), nullptr);
}

}  // namespace
