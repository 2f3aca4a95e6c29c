/*
 * Checks how a view tree becomes a flat pre-order list of entries plus a matching tree of layout
 * nodes. Each entry stores the index just past its subtree, which lets the walks at the end work
 * on plain index ranges. Texts and intrinsic sizes that need measuring go into side tables keyed
 * by node id, while styles go to the layout tree. A remount can be given the previous ids, which
 * it takes in list order, so the tests also check which nodes become dirty and what happens when
 * those ids don't fit.
 */
#include "mirvane/mount/mount.hpp"

#include <gtest/gtest.h>

#include "mirvane/view/tests/test_msg.hpp"

namespace mirvane::mount {
namespace {

using namespace mirvane::view;
using namespace mirvane::view::testing;

using mount::mount;
using testing::list;
using testing::Tally;
using testing::TestMsg;
using testing::V;
namespace fl = platform::flexlayout;

const view::Color kInk{0, 0, 0, 1};

// The id must belong to this tree, because the engine's answer is dereferenced unchecked.
std::size_t child_count(layout::LayoutTree& t, NodeId id) { return *t.engine().child_count(id); }

TEST(Mount, SingleViewIsOneLeaf) {
  layout::LayoutTree tree;
  const auto m = mount(tree, V());
  ASSERT_EQ(m.nodes.size(), 1u);
  EXPECT_EQ(m.nodes[0].subtree_end, 1u);
  EXPECT_EQ(m.root, m.nodes[0].id);
  EXPECT_EQ(child_count(tree, m.root), 0u);
  EXPECT_EQ(tree.engine().node_count(), 1u);
}

TEST(Mount, PreOrderWithSubtreeEnds) {
  layout::LayoutTree tree;
  const auto m =
      mount(tree, V().children(list(V().children(list(V().radius(2))).radius(1), V().radius(3))));
  ASSERT_EQ(m.nodes.size(), 4u);
  // Each radius equals the node's expected index. Node 1 ends at 3, which is also the index of its
  // next sibling, so skipping a subtree is a jump to its end.
  const std::size_t ends[] = {4, 3, 3, 4};
  const double radii[] = {0, 1, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(m.nodes[i].subtree_end, ends[i]) << i;
    EXPECT_EQ(m.nodes[i].radius, radii[i]) << i;
  }
  // The engine's child links must describe the same tree as the flat list: nodes 1 and 3 under the
  // root, and node 2 under node 1.
  EXPECT_EQ(child_count(tree, m.nodes[0].id), 2u);
  EXPECT_EQ(*tree.engine().child_at(m.nodes[0].id, 0), m.nodes[1].id);
  EXPECT_EQ(*tree.engine().child_at(m.nodes[0].id, 1), m.nodes[3].id);
  EXPECT_EQ(*tree.engine().child_at(m.nodes[1].id, 0), m.nodes[2].id);
}

TEST(Mount, OnlyTextLeavesWithoutRunsAreMeasured) {
  layout::LayoutTree tree;
  V with_runs = V().text("rojo", 12, kInk);
  // The run covers the four bytes of "rojo". Having runs is enough to keep the leaf out of the
  // measure table.
  with_runs.fields.text->runs = std::vector<view::TextRun>{{0, 4, {1, 0, 0, 1}}};
  const auto m = mount(tree, V().children(list(V().text("hoja", 12, kInk),
                                               V().text("padre", 12, kInk).children(list(V())),
                                               std::move(with_runs))));
  // The order is root, "hoja", "padre", its child and "rojo", so of the three texts only index 1
  // is measured.
  ASSERT_EQ(m.nodes.size(), 5u);
  EXPECT_EQ(m.text_measures.size(), 1u);
  const view::TextMeasure* tm = m.text_measures.find(m.nodes[1].id);
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->text, "hoja");
  EXPECT_EQ(tm->size, 12.0f);
  // The view set no alignment, so 1 is the default that text() gives.
  EXPECT_EQ(tm->align, 1);
  EXPECT_FALSE(m.text_measures.contains(m.nodes[2].id));
  EXPECT_FALSE(m.text_measures.contains(m.nodes[4].id));
  EXPECT_TRUE(m.nodes[4].text->runs);  // drawn, never measured
}

TEST(Mount, MemoViewIsALeafPlaceholder) {
  layout::LayoutTree tree;
  // The tally is captured by the builder and counts its destruction, which shows whether a builder
  // is still held somewhere after the mount.
  int destroyed = 0;
  const auto m = mount(
      tree, V().memo(42, 7, [t = Tally(&destroyed)] { return V(); }).children(list(V(), V())));
  ASSERT_EQ(m.nodes.size(), 1u);
  EXPECT_EQ(m.nodes[0].memo_key, 42u);
  // The entry keeps the key alone. The memo record is gone, and the view's two children were not
  // mounted.
  EXPECT_FALSE(m.nodes[0].rare().memo);
  EXPECT_EQ(child_count(tree, m.root), 0u);
  EXPECT_EQ(destroyed, 1);  // the builder never reaches the list
}

TEST(Mount, IntrinsicSizeOnlyForLeaves) {
  layout::LayoutTree tree;
  const auto m = mount(tree, V().intrinsic_size(5, 6).children(list(V().intrinsic_size(200, 100))));
  // The root's 5×6 is dropped because it has a child. Only the childless node gets a table entry.
  EXPECT_EQ(m.intrinsic_sizes.size(), 1u);
  EXPECT_FALSE(m.intrinsic_sizes.contains(m.nodes[0].id));
  ASSERT_TRUE(m.intrinsic_sizes.contains(m.nodes[1].id));
  EXPECT_EQ(*m.intrinsic_sizes.find(m.nodes[1].id), (IntrinsicSize{200, 100}));
  // The entry itself carries the defaults.
  EXPECT_FALSE(m.nodes[1].rare().intrinsic_size);
  // With the size moved to the table, the entry reads back default values for its rarely used
  // fields.
  EXPECT_EQ(m.nodes[1].rare().cursor, view::CursorKind::None);
}

TEST(Mount, LayoutBuilderLeavesOnlyItsFlag) {
  layout::LayoutTree tree;
  int destroyed = 0;
  const auto m = mount(
      tree,
      V().children(list(
          V().layout_builder([t = Tally(&destroyed)](view::Constraints) { return V(); }), V())));
  // The entry remembers that there was a builder, which is enough to collect its constraints
  // later. The callback itself is already destroyed while the result is still alive.
  EXPECT_TRUE(m.nodes[1].has_layout_builder);
  EXPECT_FALSE(m.nodes[1].rare().layout_builder);
  EXPECT_FALSE(m.nodes[2].has_layout_builder);
  EXPECT_EQ(destroyed, 1);
}

TEST(Mount, FieldsMoveIntoTheEntry) {
  layout::LayoutTree tree;
  fl::Style s;
  s.size.width = fl::Length::px(30);
  const auto m = mount(tree, V().style(s)
                                 .on_click(TestMsg{"clic"})
                                 .background(kInk)
                                 .opacity(0.5f)
                                 .aria_label("nodo")
                                 .clip(true)
                                 .over_layer(true)
                                 .cursor(view::CursorKind::Text)
                                 .on_hover_leave(TestMsg{"fuera"}));
  const auto& e = m.nodes[0];
  EXPECT_EQ(e.on_click, (TestMsg{"clic"}));
  EXPECT_EQ(e.background, kInk);
  EXPECT_EQ(e.opacity, 0.5f);
  EXPECT_EQ(e.semantics->label->view(), "nodo");
  EXPECT_TRUE(e.clip);
  EXPECT_TRUE(e.over_layer);
  EXPECT_EQ(e.rare().cursor, view::CursorKind::Text);
  EXPECT_EQ(e.rare().on_hover_leave, (TestMsg{"fuera"}));
  EXPECT_FALSE(e.underlay);
  // The style is stored in the layout tree and is read back through the node's id, not from the
  // entry.
  EXPECT_EQ(*tree.style(e.id), s);
}

TEST(Mount, CopyingAnEntryIsDeepForMessagesAndTextsAndSharesCallbacks) {
  layout::LayoutTree tree;
  auto m = mount(
      tree, V().text("texto", 10, kInk)
                .on_click(TestMsg{"a"})
                .on_double_tap(TestMsg{"b"})
                .on_scroll([](float, float) -> std::optional<TestMsg> { return std::nullopt; }));
  // Edits to this copy must not reach the original, whether they touch direct fields or those in
  // the separately allocated rare block. The scroll callback still compares equal in both, even
  // though the blocks differ.
  MountedNode<TestMsg> copy = m.nodes[0];
  copy.on_click->name = "changed";
  copy.text->text = "otro";
  copy.rare_ptr()->on_double_tap->name = "changed";
  EXPECT_EQ(m.nodes[0].on_click->name, "a");
  EXPECT_EQ(m.nodes[0].text->text, "texto");
  EXPECT_EQ(m.nodes[0].rare().on_double_tap->name, "b");
  EXPECT_EQ(copy.rare().on_scroll, m.nodes[0].rare().on_scroll);
  EXPECT_NE(copy.rare_block.get(), m.nodes[0].rare_block.get());
}

// Collects the ids in list order, the form in which a remount takes the previous frame's ids.
std::vector<NodeId> ids_of(const Mounted<TestMsg>& m) {
  std::vector<NodeId> out;
  mount::node_ids(m.nodes, out);
  return out;
}

// Four views in pre-order: root, middle, the padded leaf at index 2, and a second child of the
// root at index 3.
V padded_tree(float pad) {
  fl::Style s;
  s.padding.left = fl::Length::px(pad);
  return V().children(list(V().children(list(V().style(s))), V()));
}

TEST(Mount, ReuseMarksOnlyRestyledNodesAndTheirAncestors) {
  layout::LayoutTree tree;
  auto first = mount(tree, padded_tree(1));
  // Laying out clears the dirty flags, so flags read later come from the remount alone.
  ASSERT_TRUE(tree.compute(first.root, 100, 100));
  const std::vector<NodeId> prev = ids_of(first);

  const auto again = [&](float pad) {
    Mounted<TestMsg> m;
    MountStack<TestMsg> stack;
    V v = padded_tree(pad);
    m.root =
        mount::mount_recursive(tree, v, m.nodes, m.text_measures, m.intrinsic_sizes, &prev, stack);
    // The work stack must come back empty, since the caller may reuse it for the next mount.
    EXPECT_TRUE(stack.ids.empty());
    return m;
  };
  const auto same = again(1);
  EXPECT_EQ(ids_of(same), prev);
  for (NodeId id : prev) EXPECT_FALSE(*tree.engine().dirty(id));

  const auto changed = again(5);
  EXPECT_EQ(ids_of(changed), prev);
  // The padding changed on node 2, so nodes 1 and 0 above it need layout again too, while the
  // sibling at 3 keeps its cached result.
  const bool want[] = {true, true, true, false};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(*tree.engine().dirty(prev[i]), want[i]) << i;
}

TEST(MountDeathTest, ForeignIdsEndTheProcess) {
  // The ids come from `other`, while `mine` has no nodes. Carrying on would tie entries to nodes
  // that the tree doesn't have, so the mount ends the process.
  layout::LayoutTree mine, other;
  const auto m = mount(other, V());
  const std::vector<NodeId> foreign = ids_of(m);
  EXPECT_DEATH(
      {
        Mounted<TestMsg> out;
        MountStack<TestMsg> stack;
        V v;
        mount::mount_recursive(mine, v, out.nodes, out.text_measures, out.intrinsic_sizes, &foreign,
                               stack);
      },
      "layout node: flexlayout: invalid node id");
}

TEST(MountDeathTest, TooFewPreviousIdsEndTheProcess) {
  layout::LayoutTree tree;
  const auto m = mount(tree, V());
  // One id is recorded, but the view below needs two, so its child has no id to reuse.
  const std::vector<NodeId> prev = ids_of(m);
  EXPECT_DEATH(
      {
        Mounted<TestMsg> out;
        MountStack<TestMsg> stack;
        V v = V().children(list(V()));
        mount::mount_recursive(tree, v, out.nodes, out.text_measures, out.intrinsic_sizes, &prev,
                               stack);
      },
      "layout node: ");
}

TEST(Mount, Walks) {
  layout::LayoutTree tree;
  // The three specs differ in what makes them count as exit nodes: the first sets `exit`, the
  // second a swap key, and the third neither.
  view::AnimSpec exits;
  exits.key = 11;
  exits.exit = true;
  view::AnimSpec swaps;
  swaps.key = 12;
  swaps.swap_key = 1;
  view::AnimSpec plain;
  plain.key = 13;
  fl::Style box;
  box.size = {fl::Length::px(10), fl::Length::px(10)};
  auto m = mount(
      tree, V().children(list(V().style(box).focus_key(1).anim(exits), V().style(box).anim(swaps),
                              V().style(box).focus_key(3).anim(plain))));
  auto computed = *tree.compute(m.root, 100, 50);
  // The node without a focus key is left out, and the others follow in tree order.
  EXPECT_EQ(mount::focus_order(m.nodes, computed), (std::vector<std::uint64_t>{1, 3}));

  const auto rects = mount::rects_relative(m.nodes, 1, 3, computed, 5, 1);
  // The boxes lie at x 0 and 10. Relative to the origin (5, 1) they start at -5 and 5, both at y
  // -1.
  EXPECT_EQ(rects, (std::vector<layout::Rect>{{-5, -1, 10, 10}, {5, -1, 10, 10}}));

  layout::ComputedLayout empty;
  // Nodes without a rectangle are left out of the focus order, but still get a zero rectangle
  // below, so that result keeps one element per node in the range.
  EXPECT_TRUE(mount::focus_order(m.nodes, empty).empty());
  EXPECT_EQ(mount::rects_relative(m.nodes, 0, 1, empty, 0, 0), (std::vector<layout::Rect>{{}}));

  const auto due = mount::live_exit_nodes(m.nodes, [](std::uint64_t k) { return k != 12; });
  // The predicate rejects key 12, which leaves node 1, whose subtree ends at 2, with key 11.
  EXPECT_EQ(due, (std::vector<mount::LiveExitNode>{{1, 2, 11}}));
  // With a predicate that accepts everything, the swap node counts as well. The plain animation
  // with key 13 still does not.
  EXPECT_EQ(mount::live_exit_nodes(m.nodes, [](std::uint64_t) { return true; }).size(), 2u);
}

TEST(Mount, TenThousandDeepChain) {
  layout::LayoutTree tree;
  auto m = mount(tree, testing::chain(10000));
  // In a chain, each subtree reaches to the end of the list, so first, middle and last entries
  // share the end 10000.
  ASSERT_EQ(m.nodes.size(), 10000u);
  EXPECT_EQ(m.nodes[0].subtree_end, 10000u);
  EXPECT_EQ(m.nodes[9999].subtree_end, 10000u);
  EXPECT_EQ(m.nodes[5000].subtree_end, 10000u);
  EXPECT_EQ(*tree.engine().parent(m.nodes[9999].id), m.nodes[9998].id);
}

}  // namespace
}  // namespace mirvane::mount
