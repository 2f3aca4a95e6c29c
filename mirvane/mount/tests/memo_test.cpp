/*
 * Covers two kinds of view whose content comes from a callback: memo views, built again only when
 * their key's hash or size changes, and layout builders, called with the size a first layout gave
 * them. For memos, the builders are taken out of the view, the rest is mounted and laid out, and
 * the cached or rebuilt nodes are spliced in after each placeholder. For layout builders,
 * constraints are collected from a first pass and handed out in tree order while a second view is
 * expanded. Both depend on their walks visiting views in the same order as the mount.
 */
#include "mirvane/mount/memo.hpp"

#include <gtest/gtest.h>

#include "mirvane/mount/layout_builder.hpp"
#include "mirvane/view/tests/test_msg.hpp"

namespace mirvane::mount {
namespace {

using namespace mirvane::view;
using namespace mirvane::view::testing;

using testing::list;
using testing::TestMsg;
using testing::V;
namespace fl = platform::flexlayout;

// Spliced memo nodes get their ids by counting down from this value.
constexpr NodeId kMax = ~NodeId{0};
const view::Color kInk{0, 0, 0, 1};

fl::Style box(float w, float h) {
  fl::Style s;
  s.size = {fl::Length::px(w), fl::Length::px(h)};
  return s;
}

// The caller's text measure: every text is 8 px per byte and 10 px tall.
layout::Size<float> stub_measure(const view::TextMeasure& t, std::optional<float>,
                                 layout::AvailableSpace) {
  // The constraints are ignored, so text never wraps here and "abc" is 24×10 whatever space is
  // offered.
  return {8.0f * static_cast<float>(t.text.size()), 10.0f};
}

// One frame of the main tree: take the builders, mount, lay out, splice.
struct MemoFrames {
  // The registry has to outlive the frames, since it holds the built entries that a later frame
  // can hit. The other two fields are replaced on each frame.
  MemoRegistry<TestMsg> registry;
  Mounted<TestMsg> mounted;
  layout::ComputedLayout computed;

  // The order matters. Builders must be taken before the mount consumes the view and drops them,
  // and the layout must come before the splice, which needs each placeholder's rectangle.
  void frame(V v) {
    std::vector<MemoBuilderRecord<TestMsg>> records;
    mount::memo::take_memo_builders(v, records);
    layout::LayoutTree tree;
    mounted = mount::mount(tree, std::move(v));
    computed = *tree.compute(mounted.root, 400, 300);
    mount::memo::splice_memos(mounted.nodes, computed, records, registry, stub_measure);
  }
  std::vector<std::size_t> ends() const {
    std::vector<std::size_t> out;
    for (const auto& n : mounted.nodes) out.push_back(n.subtree_end);
    return out;
  }
};

// A memo of a row: a 20×10 box and a text.
V memo_view(std::uint64_t key, std::uint64_t hash, float width, int* calls) {
  fl::Style row = box(width, 30);
  // The placeholder takes this style, so `width` sets the size the memo is cached under. The
  // builder counts its calls through `calls`, which must outlive the view.
  return V().style(row).memo(key, hash, [calls] {
    ++*calls;
    return V().children(list(V().style(box(20, 10)).radius(1).on_click(TestMsg{"caja"}),
                             V().text("abc", 10, kInk)));
  });
}

TEST(Memo, TakeBuildersLeavesKeyAndHash) {
  int calls = 0;
  V v =
      V().children(list(memo_view(1, 2, 100, &calls).children(list(memo_view(3, 4, 10, &calls)))));
  std::vector<MemoBuilderRecord<TestMsg>> records;
  // Records come in pre-order, the outer memo before the one among its children.
  mount::memo::take_memo_builders(v, records);
  ASSERT_EQ(records.size(), 2u);  // the memo view's own child too
  EXPECT_EQ(records[0].key, 1u);
  EXPECT_EQ(records[0].input_hash, 2u);
  EXPECT_EQ(records[0].style, box(100, 30));
  EXPECT_EQ(records[1].key, 3u);
  EXPECT_TRUE(records[0].builder);
  // The key stays behind in the view so that the mount can still make a placeholder for it. Only
  // the builder has moved into the record.
  const auto& memo = v.fields.children[0].fields.rare->memo;
  EXPECT_EQ(memo->key, 1u);
  EXPECT_FALSE(memo->builder);
}

TEST(Memo, SplicesAfterThePlaceholderUnderSyntheticIds) {
  int calls = 0;
  MemoFrames f;
  f.frame(V().children(list(memo_view(7, 1, 100, &calls), V().style(box(5, 5)))));
  EXPECT_EQ(calls, 1);
  // root, placeholder, its row, box, text, the sibling.
  ASSERT_EQ(f.mounted.nodes.size(), 6u);
  // Before the splice the list is root, placeholder and sibling, with ends 3, 2 and 3. Three nodes
  // go in at index 2, so the root's end grows to 6, the placeholder's to 5, and the sibling moves
  // to index 5 with end 6.
  EXPECT_EQ(f.ends(), (std::vector<std::size_t>{6, 5, 5, 4, 5, 6}));
  EXPECT_EQ(f.mounted.nodes[2].id, kMax);
  EXPECT_EQ(f.mounted.nodes[3].id, kMax - 1);
  EXPECT_EQ(f.mounted.nodes[4].id, kMax - 2);
  EXPECT_EQ(f.mounted.nodes[3].on_click, (TestMsg{"caja"}));
  EXPECT_EQ(f.mounted.nodes[4].text->text, "abc");
  // Rectangles, moved to the placeholder: the text is as wide as the caller's
  // function measures it, and stretched to the row's height.
  const layout::Rect placeholder = *f.computed.get(f.mounted.nodes[1].id);
  // The width of 44 is the box's 20 plus 3 bytes at 8, not the placeholder's 100. The height is
  // the placeholder's 30.
  EXPECT_EQ(*f.computed.get(kMax), (layout::Rect{placeholder.x, placeholder.y, 44, 30}));
  EXPECT_EQ(*f.computed.get(kMax - 1), (layout::Rect{placeholder.x, placeholder.y, 20, 10}));
  EXPECT_EQ(*f.computed.get(kMax - 2), (layout::Rect{placeholder.x + 20, placeholder.y, 24, 30}));
}

TEST(Memo, AHitCallsNoBuilderAndSplicesEqualEntries) {
  int calls = 0;
  MemoFrames f;
  f.frame(V().children(list(memo_view(7, 1, 100, &calls))));
  // This must be a copy, because the next frame replaces the mounted list.
  const auto first = f.mounted.nodes;
  f.frame(V().children(list(memo_view(7, 1, 100, &calls))));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(f.mounted.nodes.size(), first.size());
  // Entries 0 and 1 are the root and the placeholder from the main tree. The spliced copies start
  // at 2.
  for (std::size_t i = 2; i < first.size(); ++i) {
    EXPECT_EQ(f.mounted.nodes[i].id, first[i].id);
    EXPECT_EQ(f.mounted.nodes[i].subtree_end, first[i].subtree_end);
    EXPECT_EQ(f.mounted.nodes[i].text, first[i].text);
    EXPECT_EQ(f.mounted.nodes[i].on_click, first[i].on_click);
  }
}

TEST(Memo, AnyChangeOfHashOrSizeRebuildsInTheSameLayoutTree) {
  int calls = 0;
  MemoFrames f;
  f.frame(V().children(list(memo_view(7, 1, 100, &calls))));
  // The hash is unchanged, but the placeholder is one pixel wider, and that alone makes the cached
  // layout unusable.
  f.frame(V().children(list(memo_view(7, 1, 101, &calls))));
  EXPECT_EQ(calls, 2);
  f.frame(V().children(list(memo_view(7, 2, 101, &calls))));
  EXPECT_EQ(calls, 3);
  const auto& entries = *f.registry.entries.find(7);
  // The rebuilds replace the key's single entry instead of adding one for each size or hash seen.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].tree.engine().node_count(), 4u);  // cleared, not grown
  EXPECT_EQ(entries[0].size, (std::array<float, 2>{101, 30}));
}

TEST(Memo, ALeafMemoGrowsEveryEnclosingSubtreeByOne) {
  MemoFrames f;
  V leaf_memo = V().style(box(10, 10)).memo(5, 0, [] { return V().style(box(4, 4)); });
  f.frame(V().children(list(V().children(list(std::move(leaf_memo))), V())));
  // root, wrapper, placeholder, spliced leaf, sibling.
  EXPECT_EQ(f.ends(), (std::vector<std::size_t>{5, 4, 4, 4, 5}));
  EXPECT_EQ(f.mounted.nodes[3].id, kMax);
}

TEST(Memo, TwoMemosShareOneCountdown) {
  int calls = 0;
  MemoFrames f;
  f.frame(V().children(list(memo_view(1, 0, 50, &calls), memo_view(2, 0, 50, &calls))));
  ASSERT_EQ(f.mounted.nodes.size(), 9u);
  const NodeId want[] = {kMax, kMax - 1, kMax - 2};
  for (std::size_t j = 0; j < 3; ++j) {
    // The first memo's nodes sit at 2 to 4 and the second's at 6 to 8, after its placeholder at 5.
    // The second continues at kMax - 3, so no two spliced nodes in a frame share an id in the
    // computed layout.
    EXPECT_EQ(f.mounted.nodes[2 + j].id, want[j]);
    EXPECT_EQ(f.mounted.nodes[6 + j].id, want[j] - 3);
  }
  EXPECT_EQ(f.ends(), (std::vector<std::size_t>{9, 5, 5, 4, 5, 9, 9, 8, 9}));
}

// Entries under one key are matched by order of occurrence, so two views with the same key and
// different sizes don't keep evicting each other.
TEST(Memo, OneKeyTwiceGivesEachPlaceholderItsOwnCopies) {
  int calls = 0;
  MemoFrames f;
  const auto frame = [&](float second_width) {
    f.frame(V().children(list(memo_view(9, 0, 50, &calls), memo_view(9, 0, second_width, &calls))));
  };
  frame(60);
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(f.mounted.nodes.size(), 9u);
  EXPECT_EQ(f.ends(), (std::vector<std::size_t>{9, 5, 5, 4, 5, 9, 9, 8, 9}));
  // Indices 1 and 5 are the placeholders. Each one's first spliced node must start at that
  // placeholder's own x, which fails if both are given the same rectangles.
  for (std::size_t p : {1u, 5u})
    EXPECT_EQ(f.computed.get(f.mounted.nodes[p + 1].id)->x,
              f.computed.get(f.mounted.nodes[p].id)->x)
        << p;
  // The entries stand in the order of the views, 50 wide and then 60 wide.
  ASSERT_EQ(f.registry.entries.find(9)->size(), 2u);
  EXPECT_EQ((*f.registry.entries.find(9))[0].size, (std::array<float, 2>{50, 30}));
  EXPECT_EQ((*f.registry.entries.find(9))[1].size, (std::array<float, 2>{60, 30}));
  // Both occurrences hit: neither rebuilds the other.
  frame(60);
  EXPECT_EQ(calls, 2);
  // One occurrence fewer: its entry goes.
  f.frame(V().children(list(memo_view(9, 0, 50, &calls))));
  // The view that remains is the first occurrence and matches the first entry, so dropping the
  // second causes no rebuild.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(f.registry.entries.find(9)->size(), 1u);
}

TEST(Memo, UnusedKeysAreForgottenAndAMissingPlaceholderKeepsItsEntry) {
  int calls = 0;
  MemoFrames f;
  // This frame gives key 1 an entry. In the next one the key is still found when builders are
  // taken, but the mount does not enter a memo view's children.
  f.frame(V().children(list(memo_view(1, 0, 50, &calls))));
  ASSERT_TRUE(f.registry.entries.contains(1));
  // Key 1 only as a memo view's unmounted child: no placeholder, still used.
  f.frame(
      V().children(list(memo_view(2, 0, 50, &calls).children(list(memo_view(1, 0, 50, &calls))))));
  EXPECT_TRUE(f.registry.entries.contains(1));
  EXPECT_TRUE(f.registry.entries.contains(2));
  // A frame without memo records leaves no key in use, so the registry empties.
  f.frame(V());
  EXPECT_TRUE(f.registry.entries.empty());
}

// ---- layout builders ----

V builder_view(std::vector<view::Constraints>* seen) {
  // The builder stores the width it was given as the radius of its result, so tests can read from
  // the finished tree which constraints arrived. `seen` must outlive the view.
  return V().layout_builder([seen](view::Constraints c) {
    seen->push_back(c);
    return V().radius(c.width);
  });
}

TEST(LayoutBuilder, HasLayoutBuilderFindsDescendants) {
  std::vector<view::Constraints> seen;
  EXPECT_FALSE(mount::layout_builder::has_layout_builder(V().children(list(V(), V()))));
  EXPECT_TRUE(mount::layout_builder::has_layout_builder(
      V().children(list(V(), V().children(list(builder_view(&seen)))))));
  // The long chain holds no builder, so the search has to go down through its 10000 levels before
  // it can answer.
  EXPECT_FALSE(mount::layout_builder::has_layout_builder(testing::chain(10000)));
}

TEST(LayoutBuilder, ExpandGivesEachBuilderItsConstraintsAndZeroPastTheEnd) {
  std::vector<view::Constraints> seen;
  std::size_t counter = 0;
  V v = mount::layout_builder::expand_rec(
      V().children(list(builder_view(&seen).children(list(V(), V())), builder_view(&seen))),
      {{30, 40}}, counter);
  // The counter advances for each builder called, including the second one, for which the list had
  // no constraints left.
  EXPECT_EQ(counter, 2u);
  EXPECT_EQ(seen, (std::vector<view::Constraints>{{30, 40}, {0, 0}}));
  ASSERT_EQ(v.fields.children[0].fields.children.size(), 1u);  // the old children are gone
  EXPECT_EQ(v.fields.children[0].fields.children[0].fields.radius, 30.0);
  // The builder is removed once it has been called, so expanding the result again would not run it
  // a second time.
  EXPECT_FALSE(v.fields.children[0].fields.rare->layout_builder);
}

TEST(LayoutBuilder, ABuilderInsideABuildersResultStaysUnexpanded) {
  std::vector<view::Constraints> seen;
  std::size_t counter = 0;
  V v = mount::layout_builder::expand_rec(
      V().layout_builder([&seen](view::Constraints) { return builder_view(&seen); }),
      {{1, 1}, {2, 2}}, counter);
  // The pair {2, 2} goes unused, because the walk does not enter what a builder returned. Nothing
  // is therefore recorded in `seen`.
  EXPECT_EQ(counter, 1u);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(v.fields.children[0].fields.rare->layout_builder);
}

// The mount makes a memo view a leaf, so the builder among its children yields no constraints. The
// expansion has to skip that builder too: otherwise it would take the single pair, and the visible
// builder would get (0, 0).
TEST(LayoutBuilder, MemoViewsOwnChildrenTakeNoConstraints) {
  std::vector<view::Constraints> hidden, shown;
  const auto make = [&] {
    return V().children(
        list(V().memo(1, 0, [] { return V(); }).children(list(builder_view(&hidden))),
             builder_view(&shown)));
  };
  layout::LayoutTree tree;
  auto first = mount::mount(tree, make());
  ASSERT_TRUE(tree.compute(first.root, 100, 100));
  const auto constraints = mount::layout_builder::collect_builder_constraints(
      first.nodes, *tree.compute(first.root, 100, 100));
  ASSERT_EQ(constraints.size(), 1u);
  std::size_t counter = 0;
  mount::layout_builder::expand_rec(make(), constraints, counter);
  EXPECT_TRUE(hidden.empty());
  EXPECT_EQ(shown, constraints);
}

// The redraw's two passes: lay the first tree out at the window's size, then
// expand a second tree from the same view function.
TEST(LayoutBuilder, TwoPassProtocol) {
  std::vector<view::Constraints> seen;
  const auto view = [&](int builders) {
    fl::Style column;
    column.flex_direction = fl::FlexDirection::Column;
    std::vector<V> kids;
    kids.push_back(V().text("título", 10, kInk));
    // Builder i is 100 + 10·i wide, so constraints handed out in the wrong order would show.
    for (int i = 0; i < builders; ++i)
      kids.push_back(builder_view(&seen).style(box(100.0f + 10.0f * static_cast<float>(i), 20)));
    return V().style(column).children(std::move(kids));
  };
  V first = view(2);
  ASSERT_TRUE(mount::layout_builder::has_layout_builder(first));
  layout::LayoutTree pass_one;
  auto mounted = mount::mount(pass_one, std::move(first));
  // Looks up the text by node id in the mounted result, so the mount must come first. Nodes
  // without an entry measure as zero.
  auto measure = [&](fl::Size<std::optional<float>> known, fl::Size<layout::AvailableSpace> avail,
                     NodeId id) {
    const view::TextMeasure* t = mounted.text_measures.find(id);
    return t ? stub_measure(*t, known.width, avail.width) : fl::Size<float>{};
  };
  auto laid = pass_one.compute_with_measure_reciclando(mounted.root, 1200, 800, measure);
  ASSERT_TRUE(laid);
  const auto constraints = mount::layout_builder::collect_builder_constraints(mounted.nodes, *laid);
  EXPECT_EQ(constraints, (std::vector<view::Constraints>{{100, 20}, {110, 20}}));

  // The second view has one builder more than the first: it gets (0, 0).
  std::size_t counter = 0;
  V expanded = mount::layout_builder::expand_rec(view(3), constraints, counter);
  EXPECT_EQ(seen, (std::vector<view::Constraints>{{100, 20}, {110, 20}, {0, 0}}));
  layout::LayoutTree main;
  const auto final_tree = mount::mount(main, std::move(expanded));
  // Root and title make two, and three builders with one result child each make six more.
  EXPECT_EQ(final_tree.nodes.size(), 8u);
  // Index 2 is the first builder and index 3 its result, whose radius is the width of 100
  // collected in the first pass.
  EXPECT_EQ(final_tree.nodes[3].radius, 100.0);
  EXPECT_TRUE(final_tree.nodes[2].has_layout_builder == false);

  // One fewer: the last constraints go unused.
  seen.clear();
  counter = 0;
  // The expanded view is discarded here. The calls recorded in `seen` are what counts.
  mount::layout_builder::expand_rec(view(1), constraints, counter);
  EXPECT_EQ(seen, (std::vector<view::Constraints>{{100, 20}}));
}

TEST(LayoutBuilder, TenThousandDeepChainIsExpandedAndMemoWalked) {
  // The builder starts as the innermost view and is then wrapped 9999 times, so each walk must
  // reach the deepest level. A walk that recursed once per level could run out of stack.
  V deep = V().layout_builder([](view::Constraints c) { return V().radius(c.height); });
  for (int i = 1; i < 10000; ++i) deep = V().children(list(std::move(deep)));
  EXPECT_TRUE(mount::layout_builder::has_layout_builder(deep));
  std::vector<MemoBuilderRecord<TestMsg>> records;
  mount::memo::take_memo_builders(deep, records);
  EXPECT_TRUE(records.empty());
  std::size_t counter = 0;
  V out = mount::layout_builder::expand_rec(std::move(deep), {{1, 2}}, counter);
  EXPECT_EQ(counter, 1u);
  const V* v = &out;
  while (!v->fields.children.empty()) v = &v->fields.children[0];
  // The radius is the height from the constraints {1, 2}, read from the child that the builder
  // added below the chain.
  EXPECT_EQ(v->fields.radius, 2.0);
}

}  // namespace
}  // namespace mirvane::mount
