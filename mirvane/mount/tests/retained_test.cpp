/*
 * Checks the mount that carries a layout tree from frame to frame. While the shape, a pre-order
 * list of child counts, stays equal, nodes keep their ids and only those whose style or measured
 * content changed become dirty, along with their ancestors. A different shape clears the tree and
 * mounts afresh. The tests follow one rhythm: mount a frame, lay it out so that the flags are
 * cleared, mount the next frame, then read the flags before laying out again.
 */
#include "mirvane/mount/retained.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mirvane/view/tests/test_msg.hpp"

namespace mirvane::mount {
namespace {

using namespace mirvane::view;
using namespace mirvane::view::testing;

using mount::retained::mount_incremental_reciclando;
using testing::list;
using testing::TestMsg;
using testing::V;
namespace fl = platform::flexlayout;

const view::Color kInk{0, 0, 0, 1};

// Runs frames through the retained mount and lays each one out, as the
// redraw does, so that dirty flags read afterwards are the next frame's.
struct Frames {
  // The tree must stay the same object between frames, because the ids in the retained record are
  // valid only in it.
  layout::LayoutTree tree;
  std::optional<RetainedLayout<TestMsg>> retained;
  std::optional<Mounted<TestMsg>> mounted;
  bool recycled = false;

  // The previous record and mounted list are moved in and replaced by the returned ones. On the
  // first call both are empty, which means there is nothing to reuse.
  void frame(V v) {
    auto r =
        mount_incremental_reciclando(tree, std::move(v), std::move(retained), std::move(mounted));
    retained = std::move(r.retained);
    mounted = std::move(r.mounted);
    recycled = r.recycled;
  }
  void lay_out() { ASSERT_TRUE(tree.compute(mounted->root, 400, 300)); }
  std::vector<NodeId> ids() const { return retained->node_ids; }
  // Flags come in list order. For canvas() that is root, row, label, value, footer.
  std::vector<bool> dirty() const {
    std::vector<bool> out;
    for (const auto& e : mounted->nodes) out.push_back(*tree.engine().dirty(e.id));
    return out;
  }
};

// root → (row → (label, value), footer)
V canvas(const std::string& value, view::Color ink = kInk,
         std::function<void(view::TextSpec&)> tweak = {}) {
  // Only the value text, at index 3, is tweaked. A change that affects its size must therefore
  // dirty 3, the row at 1 and the root at 0, and leave 2 and 4 alone.
  V val = V().text(value, 12, ink);
  if (tweak) tweak(*val.fields.text);
  return V().children(list(V().children(list(V().text("peso", 12, kInk), std::move(val))),
                           V().text("pie", 10, kInk)));
}

TEST(Retained, FirstFrameMountsAfreshIntoAClearedTree) {
  Frames f;
  // A leftover node from before. The count of exactly five below shows that the first mount
  // cleared it.
  ASSERT_TRUE(f.tree.leaf({}));  // stale
  f.frame(canvas("1"));
  EXPECT_FALSE(f.recycled);
  EXPECT_EQ(f.tree.engine().node_count(), 5u);
  // Root and row have two children each, and the three texts have none.
  EXPECT_EQ(f.retained->shape, (std::vector<std::uint32_t>{2, 2, 0, 0, 0}));
  EXPECT_EQ(f.retained->root, f.mounted->root);
  EXPECT_EQ(f.ids().size(), 5u);
  EXPECT_TRUE(f.retained->stack.ids.empty());
}

TEST(Retained, IdenticalFrameMarksNothing) {
  Frames f;
  f.frame(canvas("1"));
  f.lay_out();
  const auto ids = f.ids();
  f.frame(canvas("1"));
  EXPECT_TRUE(f.recycled);
  EXPECT_EQ(f.ids(), ids);
  EXPECT_EQ(f.dirty(), std::vector<bool>(5, false));
  // The measure table is filled again even though no node is dirty, so a later layout can still
  // look up all three texts.
  EXPECT_EQ(f.mounted->text_measures.size(), 3u);
  // The record's buffers swap instead of growing anew.
  EXPECT_EQ(f.retained->spare_shape, f.retained->shape);
}

TEST(Retained, ChangedCharactersMarkTheLeafAndItsAncestors) {
  Frames f;
  f.frame(canvas("1"));
  f.lay_out();
  f.frame(canvas("2"));
  EXPECT_TRUE(f.recycled);
  EXPECT_EQ(f.dirty(), (std::vector<bool>{true, true, false, true, false}));
  // The id is the same as before, but the table already holds the new characters for the coming
  // layout.
  EXPECT_EQ(f.mounted->text_measures.find(f.mounted->nodes[3].id)->text, "2");
}

// Colour, underline and strikethrough don't alter a text's size, so changing them must not cost a
// new layout.
TEST(Retained, WhatMeasuringIgnoresMarksNothing) {
  const std::function<void(view::TextSpec&)> tweaks[] = {
      [](view::TextSpec& t) {
        t.color = {1, 0, 0, 1};
      },
      [](view::TextSpec& t) { t.underline = true; },
      [](view::TextSpec& t) { t.strikethrough = true; },
  };
  for (const auto& tweak : tweaks) {
    Frames f;
    f.frame(canvas("1"));
    f.lay_out();
    f.frame(canvas("1", kInk, tweak));
    EXPECT_EQ(f.dirty(), std::vector<bool>(5, false));
  }
}

// Each of these fields can change the size or the line breaks, so missing one would leave the leaf
// with an outdated size.
TEST(Retained, WhatMeasuringReadsMarksTheLeaf) {
  const std::function<void(view::TextSpec&)> tweaks[] = {
      [](view::TextSpec& t) { t.size = 13; },         [](view::TextSpec& t) { t.weight = 700; },
      [](view::TextSpec& t) { t.max_lines = 2; },     [](view::TextSpec& t) { t.family = "Inter"; },
      [](view::TextSpec& t) { t.features = "tnum"; }, [](view::TextSpec& t) { t.font_width = 90; },
      [](view::TextSpec& t) { t.no_wrap = true; },    [](view::TextSpec& t) { t.align = 0; },
  };
  for (const auto& tweak : tweaks) {
    Frames f;
    f.frame(canvas("1"));
    f.lay_out();
    f.frame(canvas("1", kInk, tweak));
    EXPECT_EQ(f.dirty(), (std::vector<bool>{true, true, false, true, false}));
  }
}

TEST(Retained, SpansAreMeasuredEveryFrame) {
  // Even an empty span list counts. The texts are identical in each frame, yet the leaf is marked
  // because spans are present.
  const auto spans = [](view::TextSpec& t) { t.spans = std::vector<text::TextSpan>{}; };
  Frames f;
  f.frame(canvas("1", kInk, spans));
  f.lay_out();
  f.frame(canvas("1", kInk, spans));
  EXPECT_TRUE(f.recycled);
  EXPECT_EQ(f.dirty(), (std::vector<bool>{true, true, false, true, false}));
  // A third equal frame shows that the marking repeats and is not just an effect of the first
  // remount.
  f.lay_out();
  f.frame(canvas("1", kInk, spans));
  EXPECT_EQ(f.dirty(), (std::vector<bool>{true, true, false, true, false}));
}

TEST(Retained, AChangedIntrinsicSizeIsMeasuredAgain) {
  const auto tree = [](float w) { return V().children(list(V().intrinsic_size(w, 50), V())); };
  Frames f;
  f.frame(tree(100));
  f.lay_out();
  f.frame(tree(100));
  // Equal sizes are compared and mark nothing. The 120 below differs from the stored 100, so the
  // leaf and its parent are marked.
  EXPECT_EQ(f.dirty(), (std::vector<bool>{false, false, false}));
  f.lay_out();
  f.frame(tree(120));
  EXPECT_EQ(f.dirty(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(*f.mounted->intrinsic_sizes.find(f.mounted->nodes[1].id), (IntrinsicSize{120, 50}));
}

TEST(Retained, AChangedStyleMarksThatNode) {
  fl::Style s;
  s.padding.top = fl::Length::px(4);
  Frames f;
  f.frame(canvas("1"));
  f.lay_out();
  V v = canvas("1");
  // The text is the same as before and only the style differs, so the marking comes from the style
  // comparison. The footer hangs directly under the root, so the row stays unmarked.
  v.fields.children[1] = V().text("pie", 10, kInk).style(s);
  f.frame(std::move(v));
  EXPECT_EQ(f.dirty(), (std::vector<bool>{true, false, false, false, true}));
}

TEST(Retained, ADifferentShapeRebuilds) {
  const auto counts = [](std::vector<std::vector<int>> kids) {
    // kids[i]: indices of the children of view i; view 0 is the root.
    std::vector<V> views(kids.size());
    // Going from the back, a child with a higher index is complete before its parent takes it.
    // View 3 takes view 2 too early, which works because view 2 is a leaf and an unfilled slot is
    // already a plain V().
    for (std::size_t i = kids.size(); i-- > 0;) {
      std::vector<V> c;
      for (int k : kids[i]) c.push_back(std::move(views[static_cast<std::size_t>(k)]));
      views[i] = V().children(std::move(c));
    }
    return std::move(views[0]);
  };
  Frames f;
  f.frame(counts({{1, 3}, {}, {}, {2}}));  // 2, 0, 1, 0
  const auto ids = f.ids();
  f.lay_out();
  // Both trees have four views, so comparing the number of nodes would not notice the change. The
  // child counts do.
  f.frame(counts({{1}, {2, 3}, {}, {}}));  // 1, 2, 0, 0: as many views, moved between parents
  EXPECT_FALSE(f.recycled);
  // Ids are not handed out again after the clear, so an id kept from the old tree can't match a
  // new node by accident.
  for (NodeId id : f.ids())
    for (NodeId old : ids) EXPECT_NE(id, old);
  f.frame(counts({{1}, {2, 3}, {}, {}}));
  EXPECT_TRUE(f.recycled);
  f.frame(canvas("1"));
  f.frame(canvas("1").children(list(V(), V(), V())));  // one more child
  EXPECT_FALSE(f.recycled);
}

TEST(Retained, AViewGainingAMemoRebuilds) {
  const auto tree = [](bool memo) {
    V inner = V().children(list(V(), V()));
    if (memo) inner = std::move(inner).memo(1, 1, [] { return V(); });
    return V().children(list(std::move(inner)));
  };
  Frames f;
  f.frame(tree(false));
  EXPECT_EQ(f.mounted->nodes.size(), 4u);
  f.frame(tree(true));
  EXPECT_FALSE(f.recycled);
  // A memo view counts as having no children, just as the mount treats it, so gaining a memo turns
  // the shape {1, 2, 0, 0} into {1, 0}.
  EXPECT_EQ(f.retained->shape, (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(f.mounted->nodes.size(), 2u);
  f.frame(tree(true));
  EXPECT_TRUE(f.recycled);
  // Losing the memo brings the two children back into the shape, which forces a rebuild in this
  // direction as well.
  f.frame(tree(false));
  EXPECT_FALSE(f.recycled);
  EXPECT_EQ(f.mounted->nodes.size(), 4u);
}

TEST(Retained, AnOversizedListShrinks) {
  Frames f;
  f.frame(V());
  f.mounted->nodes.reserve(100);
  f.frame(V());
  // One node in room for 100 shrinks the buffer to 2, while the room for 4 below is left as it is,
  // so small surpluses don't cause reallocation.
  EXPECT_EQ(f.mounted->nodes.capacity(), 2u);
  f.mounted->nodes.reserve(4);
  f.frame(V());
  EXPECT_EQ(f.mounted->nodes.capacity(), 4u);
}

TEST(RetainedDeathTest, ARecordFromAnotherTreeEndsTheProcess) {
  Frames a, b;
  a.frame(canvas("1"));
  // Both trees were mounted from the same view, so the shapes agree and the remount tries to reuse
  // ids. What stops it is that the ids in a's record are not valid in b's tree.
  b.frame(canvas("1"));
  EXPECT_DEATH(
      {
        auto r =
            mount_incremental_reciclando(b.tree, canvas("1"), std::move(a.retained), std::nullopt);
        (void)r;
      },
      "layout node: flexlayout: invalid node id");
}

TEST(Retained, TenThousandDeepChainCountsAndRemounts) {
  Frames f;
  f.frame(testing::chain(10000));
  std::vector<std::uint32_t> counts;
  mount::retained::view_child_counts(testing::chain(10000), counts);
  EXPECT_EQ(counts.size(), 10000u);
  // The innermost view comes last in pre-order and has no children.
  EXPECT_EQ(counts.back(), 0u);
  f.frame(testing::chain(10000));
  // The counts from both frames match across all 10000 levels, so the remount reuses the nodes and
  // goes down the full depth again.
  EXPECT_TRUE(f.recycled);
  EXPECT_EQ(f.mounted->nodes.size(), 10000u);
}

}  // namespace
}  // namespace mirvane::mount
