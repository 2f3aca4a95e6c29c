/*
 * Checks the content that is painted over the rest: the box that bounds it, the scene recorded for
 * it, and the painters called for it. The box is in the coordinates of the layout, while painting
 * subtracts an origin, so that content lands relative to its own surface. Over subtrees are left
 * out of the normal range walk and drawn by the over pass instead.
 */
#include "mirvane/paint/layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "mirvane/paint/tests/paint_fixture.hpp"

namespace mirvane::paint::layers {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint::testing;

using testing::count_kind;
using testing::no_typesetter;
using testing::NodeList;

const view::Color kRed{1, 0, 0, 1};

TEST(OverBbox, NoOverContentIsNone) {
  NodeList l;
  l.add({0, 0, 10, 10}).background = kRed;
  EXPECT_FALSE(over_bbox(l.nodes, l.layout));
}

TEST(OverBbox, SubtreeOnceWithShadowAndPainterPlusMargin) {
  NodeList l;
  l.add({0, 0, 100, 100}, 4);
  l.add({10, 10, 20, 20}, 3).over_layer = true;
  l.rare(1).paint_over = make_callback<view::PainterSig>(
      [](scene::Scene&, text::TypesetterParley&, view::PaintRect) {});
  l.rare(1).shadow = view::Shadow{kRed, 1, {2, 0}, 1};  // e = 4
  l.add({15, 15, 5, 5});
  l.add({50, 50, 10, 10});
  l.rare(3).paint_over = l.rare(1).paint_over;
  const auto b = over_bbox(l.nodes, l.layout);
  ASSERT_TRUE(b);
  // Left is 10 + 2 - 4 = 8 and top 10 - 4 = 6, both from the shadow; right and bottom are 60, from
  // node 3. A margin of 8 then gives the edges 0, -2, 68, 68.
  EXPECT_EQ(*b, (Bbox{8 - 8, 6 - 8, 60 + 8, 60 + 8}));
}

TEST(OverLayers, NestedSubtreePaintsInsideItsOuterOneAndTraces) {
  NodeList l;
  l.add({0, 0, 100, 100}, 4).background = kRed;
  l.add({10, 10, 20, 20}, 4).over_layer = true;
  l.nodes[1].background = kRed;
  l.add({10, 10, 5, 5}, 4).over_layer = true;
  l.nodes[2].background = kRed;
  l.add({-1, 0, -1, 0});  // no rectangle
  scene::Scene main;
  paint::range::paint_range(main, l.nodes, l.layout, no_typesetter(), 0, 4);
  // Only the root is drawn here; both over nodes wait for the over pass.
  EXPECT_EQ(count_kind(main, scene::draw_tag::COLOR), 1u);
  scene::Scene over;
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* trace = open_memstream(&buf, &len);
  EXPECT_TRUE(paint_over_layers_traced(over, l.nodes, l.layout, no_typesetter(), std::nullopt,
                                       std::nullopt, 10, 10, trace));
  // Closing the stream brings buf and len up to date, so it must come before they are read; the
  // buffer is then freed by hand.
  std::fclose(trace);
  const std::string out(buf, len);
  std::free(buf);
  // Both over nodes are drawn, yet the trace counts one layer, because node 2 is painted as part
  // of node 1.
  EXPECT_EQ(count_kind(over, scene::draw_tag::COLOR), 2u);
  EXPECT_EQ(out,
            "[over] capa #0 idx=1 subtree_end=4 rect=Rect { x: 10, y: 10, w: 20, h: 20 }\n"
            "[over] total capas over pintadas: 1 (nodos=4)\n");
  EXPECT_EQ(over.encoding().transforms.front().m[4], -10.0f);
}

TEST(OverLayers, PaintersAndGpuLoops) {
  NodeList l;
  std::vector<view::PaintRect> seen;
  l.add({30, 40, 5, 5});
  l.rare(0).paint_over = make_callback<view::PainterSig>(
      [&](scene::Scene&, text::TypesetterParley&, view::PaintRect r) { seen.push_back(r); });
  l.add({-1, 0, -1, 0});
  l.rare(1).paint_over = l.rare(0).paint_over;
  // A rectangle that is not finite counts as none, as in the paint walk.
  l.add({std::nanf(""), 0, 5, 5});
  l.rare(2).paint_over = l.rare(0).paint_over;
  // This rectangle and the one before have a width that passes NodeList::add, so they do enter the
  // layout and paint_over_at itself must turn them away.
  l.add({0, 0, INFINITY, 5});
  l.rare(3).paint_over = l.rare(0).paint_over;
  scene::Scene s;
  EXPECT_TRUE(paint_over_at(s, l.nodes, l.layout, no_typesetter(), 10, 20));
  ASSERT_EQ(seen.size(), 1u);
  // The origin (10, 20) is taken off (30, 40), and the size is unchanged.
  EXPECT_EQ(seen[0], (view::PaintRect{20, 20, 5, 5}));
  EXPECT_TRUE(has_over_painter(l.nodes));
  EXPECT_FALSE(has_gpu_painter(l.nodes));
  NodeList plain;
  plain.add({0, 0, 1, 1});
  EXPECT_FALSE(has_over_painter(plain.nodes));
}

}  // namespace
}  // namespace mirvane::paint::layers
