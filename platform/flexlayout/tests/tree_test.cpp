// The tree's bookkeeping: ids, children, dirty marking and caches, rounding,
// hostile measurements, baselines, order and deep trees.
#include "platform/flexlayout/tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace fl = platform::flexlayout;

namespace {

using fl::AvailableSpace;
using fl::Length;

fl::Style sized(float w, float h) {
  fl::Style s;
  s.size = {Length::px(w), Length::px(h)};
  return s;
}

fl::Style grow(float g) {
  fl::Style s;
  s.flex_grow = g;
  return s;
}

const fl::Size<AvailableSpace> kScreen{AvailableSpace::definite(800),
                                       AvailableSpace::definite(600)};

TEST(FlexTree, IdsFromElsewhereAreRefused) {
  fl::Tree a, b;
  const fl::NodeId in_a = *a.new_leaf({});
  EXPECT_EQ(b.style(in_a).error(), fl::Error::InvalidNode);
  EXPECT_EQ(b.new_node({}, std::vector<fl::NodeId>{in_a}).error(), fl::Error::InvalidNode);

  a.clear();
  EXPECT_EQ(a.node_count(), 0u);
  EXPECT_EQ(a.layout(in_a).error(), fl::Error::InvalidNode);
  // A slot taken again after clear or remove gets a different id.
  const fl::NodeId again = *a.new_leaf({});
  EXPECT_NE(again, in_a);
  ASSERT_TRUE(a.remove(again));
  const fl::NodeId reused = *a.new_leaf({});
  EXPECT_NE(reused, again);
  EXPECT_EQ(a.style(again).error(), fl::Error::InvalidNode);
  EXPECT_TRUE(a.style(reused));
}

TEST(FlexTree, ASlotReusedManyTimesNeverTakesAnOldIdBack) {
  // Freed slots are reused last in, first out, so one short-lived node a
  // frame keeps taking the same slot: its ids must stay apart for far longer
  // than 2^16 reuses.
  fl::Tree t;
  const fl::NodeId root = *t.new_leaf({});
  const fl::NodeId first = *t.new_leaf({});
  fl::NodeId id = first;
  bool repeated = false;
  for (int i = 0; i < 70000; ++i) {
    ASSERT_TRUE(t.remove(id));
    id = *t.new_leaf({});
    repeated = repeated || id == first || id == root;
  }
  EXPECT_FALSE(repeated);
  EXPECT_EQ(t.node_count(), 2u);
  EXPECT_EQ(t.style(first).error(), fl::Error::InvalidNode);
  EXPECT_EQ(t.remove(first).error(), fl::Error::InvalidNode);
  EXPECT_TRUE(t.style(id));

  // After clear, new slots start past every generation handed out before.
  t.clear();
  const fl::NodeId a = *t.new_leaf({});
  const fl::NodeId b = *t.new_leaf({});
  for (fl::NodeId old : {root, first, id}) {
    EXPECT_NE(a, old);
    EXPECT_NE(b, old);
    EXPECT_EQ(t.style(old).error(), fl::Error::InvalidNode);
  }
}

TEST(FlexTree, ChildrenAndCycles) {
  fl::Tree t;
  const fl::NodeId leaf = *t.new_leaf({});
  const fl::NodeId mid = *t.new_node({}, std::vector<fl::NodeId>{leaf});
  const fl::NodeId top = *t.new_node({}, std::vector<fl::NodeId>{mid});
  EXPECT_EQ(*t.child_count(top), 1u);
  EXPECT_EQ(*t.child_at(top, 0), mid);
  EXPECT_EQ(t.child_at(top, 1).error(), fl::Error::ChildOutOfRange);
  EXPECT_EQ(**t.parent(leaf), mid);
  EXPECT_FALSE(t.parent(top)->has_value());

  EXPECT_EQ(t.add_child(leaf, top).error(), fl::Error::CycleInChildren);
  EXPECT_EQ(t.add_child(mid, mid).error(), fl::Error::CycleInChildren);
  EXPECT_EQ(t.set_children(top, std::vector<fl::NodeId>{leaf, leaf}).error(),
            fl::Error::CycleInChildren);

  // Moving a child detaches it from its old parent.
  ASSERT_TRUE(t.add_child(top, leaf));
  EXPECT_EQ(*t.child_count(mid), 0u);
  EXPECT_EQ(*t.child_count(top), 2u);
  EXPECT_EQ(fl::texto(fl::Error::InvalidNode), "invalid node id");
}

struct CountingMeasure {
  int calls = 0;
  std::vector<fl::Size<AvailableSpace>> spaces;
  std::vector<fl::NodeId> nodes;
  fl::Size<float> operator()(fl::Size<std::optional<float>> known, fl::Size<AvailableSpace> avail,
                             fl::NodeId node) {
    ++calls;
    spaces.push_back(avail);
    nodes.push_back(node);
    // A text-ish leaf: 100 wide on one line, or two lines of 50.
    const float limit = known.width                                            ? *known.width
                        : avail.width.is_definite()                            ? avail.width.value
                        : avail.width.kind == AvailableSpace::Kind::MinContent ? 0.0f
                                                                               : 1e9f;
    return limit >= 100 ? fl::Size<float>{100, 10} : fl::Size<float>{50, 20};
  }
};

TEST(FlexTree, SteadyPassMeasuresNothingAndDirtyMarksAncestors) {
  fl::Tree t;
  std::vector<fl::NodeId> rows;
  std::vector<fl::NodeId> leaves;
  for (int r = 0; r < 3; ++r) {
    std::vector<fl::NodeId> kids;
    for (int i = 0; i < 3; ++i) kids.push_back(*t.new_leaf({}));
    leaves.insert(leaves.end(), kids.begin(), kids.end());
    rows.push_back(*t.new_node({}, kids));
  }
  fl::Style col;
  col.flex_direction = fl::FlexDirection::Column;
  const fl::NodeId root = *t.new_node(col, rows);

  CountingMeasure m;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  EXPECT_GT(m.calls, 0);
  const fl::Layout before = *t.layout(leaves[4]);

  m.calls = 0;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  EXPECT_EQ(m.calls, 0);
  EXPECT_EQ(t.measure_calls(), 0u);

  ASSERT_TRUE(t.mark_dirty(leaves[4]));
  EXPECT_TRUE(*t.dirty(leaves[4]));
  EXPECT_TRUE(*t.dirty(rows[1]));
  EXPECT_TRUE(*t.dirty(root));
  EXPECT_FALSE(*t.dirty(rows[0]));
  EXPECT_FALSE(*t.dirty(leaves[3]));
  m.calls = 0;
  m.nodes.clear();
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  EXPECT_GT(m.calls, 0);
  for (fl::NodeId n : m.nodes) EXPECT_EQ(n, leaves[4]);  // only the dirty leaf is asked again
  EXPECT_EQ(*t.layout(leaves[4]), before);

  // A new style takes effect and dirties the path to the root.
  ASSERT_TRUE(t.set_style(leaves[4], sized(40, 40)));
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  EXPECT_EQ(t.layout(leaves[4])->size, (fl::Size<float>{40, 40}));
  EXPECT_EQ(t.style(leaves[4]).value()->size.width, Length::px(40));
}

TEST(FlexTree, MeasureSeesAvailableSpaceKinds) {
  // Two shrinkable text leaves in 120 units: the base size asks max-content,
  // shrinking asks for the automatic minimum (min-content), the final
  // height is asked with the width known.
  fl::Tree t;
  const fl::NodeId a = *t.new_leaf({});
  const fl::NodeId b = *t.new_leaf({});
  const fl::NodeId root = *t.new_node(sized(120, 50), std::vector<fl::NodeId>{a, b});
  CountingMeasure m;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  bool saw_max = false, saw_min = false;
  for (const auto& s : m.spaces) {
    saw_max |= s.width.kind == AvailableSpace::Kind::MaxContent;
    saw_min |= s.width.kind == AvailableSpace::Kind::MinContent;
  }
  EXPECT_TRUE(saw_max);
  EXPECT_TRUE(saw_min);
  EXPECT_EQ(t.layout(a)->size.width, 60);
  EXPECT_EQ(t.layout(b)->location.x, 60);
}

TEST(FlexTree, TheBlockAxisOffersNoRoomToGrowInto) {
  // Content heights never depend on the height offered: leaves under a
  // content-height box are asked with an indefinite height whatever the
  // root was given, and a different offer is answered from the caches.
  fl::Tree t;
  fl::Style column;
  column.flex_direction = fl::FlexDirection::Column;
  const fl::NodeId a = *t.new_leaf({});
  const fl::NodeId b = *t.new_leaf({});
  const fl::NodeId row = *t.new_node({}, std::vector<fl::NodeId>{a});
  const fl::NodeId root = *t.new_node(column, std::vector<fl::NodeId>{row, b});
  CountingMeasure m;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  ASSERT_GT(m.calls, 0);
  for (const auto& s : m.spaces) EXPECT_EQ(s.height.kind, AvailableSpace::Kind::MaxContent);
  const fl::Layout first = *t.layout(b);

  m.calls = 0;
  for (float h : {300.0f, 0.0f}) {
    ASSERT_TRUE(
        t.compute_layout(root, {AvailableSpace::definite(800), AvailableSpace::definite(h)}, m));
    EXPECT_EQ(*t.layout(b), first);
  }
  ASSERT_TRUE(
      t.compute_layout(root, {AvailableSpace::definite(800), AvailableSpace::min_content()}, m));
  EXPECT_EQ(*t.layout(b), first);
  EXPECT_EQ(m.calls, 0);

  // A definite height is still a base for percentages and for stretching.
  fl::Style half;
  half.size.height = Length::percent(50);
  ASSERT_TRUE(t.set_style(b, half));
  ASSERT_TRUE(t.set_style(root, sized(800, 200)));
  ASSERT_TRUE(t.compute_layout(root, kScreen, m));
  EXPECT_EQ(t.layout(b)->size.height, 100);
}

TEST(FlexTree, ContentSizedBoxesLayTheirContentOutWithinTheirCrossLimits) {
  // A column of a column of five 20-wide words in 10-high lines (a block
  // that takes the width offered), the middle one limited to 50 wide: the words wrap at the limit
  // before the width is known, whatever the root is offered. Under a min-content width every word
  // is a line.
  struct Case {
    AvailableSpace width;
    fl::Size<float> item;
  };
  const Case cases[] = {{AvailableSpace::definite(800), {50, 30}},
                        {AvailableSpace::max_content(), {50, 30}},
                        {AvailableSpace::min_content(), {20, 50}}};
  auto words = [](fl::Size<std::optional<float>> known, fl::Size<AvailableSpace> available,
                  fl::NodeId) {
    float limit =
        known.width.value_or(available.width.is_definite() ? available.width.value
                             : available.width.kind == AvailableSpace::Kind::MinContent ? 0.0f
                                                                                        : 100.0f);
    limit = std::clamp(limit, 20.0f, 100.0f);
    const float per_line = std::floor(limit / 20.0f);
    return fl::Size<float>{known.width.value_or(limit), std::ceil(5.0f / per_line) * 10.0f};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.width.kind));
    fl::Tree t;
    fl::Style column;
    column.flex_direction = fl::FlexDirection::Column;
    column.align_items = fl::Align::FlexStart;
    fl::Style limited = column;
    limited.max_size.width = Length::px(50);
    const fl::NodeId text = *t.new_leaf({});
    const fl::NodeId item = *t.new_node(limited, std::vector<fl::NodeId>{text});
    const fl::NodeId root = *t.new_node(column, std::vector<fl::NodeId>{item});
    ASSERT_TRUE(t.compute_layout(root, {c.width, AvailableSpace::max_content()}, words));
    EXPECT_EQ(t.layout(item)->size, c.item);
    EXPECT_EQ(t.layout(text)->size, c.item);
    EXPECT_EQ(t.layout(root)->size.height, c.item.height);
  }
}

TEST(FlexTree, NonFiniteInputBecomesZeroOrUnbounded) {
  fl::Tree t;
  fl::Style nan_width;
  nan_width.size.width = Length::px(std::numeric_limits<float>::quiet_NaN());
  const fl::NodeId a = *t.new_leaf({});
  const fl::NodeId b = *t.new_leaf(nan_width);
  const fl::NodeId root = *t.new_node({}, std::vector<fl::NodeId>{a, b});
  auto hostile = [](fl::Size<std::optional<float>>, fl::Size<AvailableSpace>, fl::NodeId) {
    return fl::Size<float>{std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
  };
  const fl::Size<AvailableSpace> odd{AvailableSpace::definite(INFINITY),
                                     AvailableSpace::definite(std::nanf(""))};
  ASSERT_TRUE(t.compute_layout(root, odd, hostile));
  for (fl::NodeId n : {a, b, root}) {
    const fl::Layout l = *t.layout(n);
    EXPECT_TRUE(std::isfinite(l.location.x) && std::isfinite(l.location.y));
    EXPECT_EQ(l.size.width, 0);
    EXPECT_EQ(l.size.height, 0);
  }
}

TEST(FlexTree, RoundingKeepsNeighboursTouching) {
  fl::Tree t;
  std::vector<fl::NodeId> kids;
  for (int i = 0; i < 3; ++i) kids.push_back(*t.new_leaf(grow(1)));
  fl::Style inner = sized(100, 10);
  inner.margin.left = Length::px(0.5f);
  const fl::NodeId row = *t.new_node(inner, kids);
  const fl::NodeId root = *t.new_node({}, std::vector<fl::NodeId>{row});
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  // Unrounded thirds from 0.5: edges 0.5, 33.83, 67.17, 100.5 snap to 1, 34, 67, 101.
  EXPECT_EQ(t.layout(row)->location.x, 1);
  float edge = t.layout(row)->location.x;
  for (fl::NodeId k : kids) {
    const fl::Layout l = *t.layout(k);
    EXPECT_EQ(l.size.width, std::floor(l.size.width));
    EXPECT_EQ(t.layout(row)->location.x + l.location.x, edge);
    edge += l.size.width;
  }
  EXPECT_EQ(edge, 101);
  EXPECT_NEAR(t.unrounded_layout(kids[1])->size.width, 100.0f / 3.0f, 1e-4);

  t.set_rounding(false);
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  EXPECT_NEAR(t.layout(kids[1])->location.x, 100.0f / 3.0f, 1e-4);
}

TEST(FlexTree, RoundingAfterSmallChangesMatchesRoundingEverything) {
  // Later passes round only what changed; every box must still be what
  // rounding the whole tree from its unrounded boxes gives.
  fl::Tree t;
  std::vector<fl::NodeId> all;
  std::vector<fl::NodeId> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<fl::NodeId> kids;
    for (int i = 0; i < 5; ++i) {
      fl::Style s = grow(static_cast<float>(i % 2));
      s.margin.left = Length::px(0.3f * static_cast<float>(i));
      kids.push_back(*t.new_leaf(s));
    }
    all.insert(all.end(), kids.begin(), kids.end());
    fl::Style row;
    row.padding.top = Length::px(0.4f);
    rows.push_back(*t.new_node(row, kids));
  }
  all.insert(all.end(), rows.begin(), rows.end());
  fl::Style col;
  col.flex_direction = fl::FlexDirection::Column;
  col.padding.left = Length::px(0.25f);
  col.size.width = Length::px(300.4f);
  const fl::NodeId root = *t.new_node(col, rows);
  all.push_back(root);

  float width = 17.3f;  // what the measure gives the changing leaf
  auto measure = [&](fl::Size<std::optional<float>> known, fl::Size<AvailableSpace>,
                     fl::NodeId node) {
    const float w = node == all[7] ? width : 10.5f;
    return fl::Size<float>{known.width.value_or(w), 9.6f};
  };
  auto snap = [](float v) { return std::floor(v + 0.5f); };
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    for (fl::NodeId n : all) {
      float x = 0, y = 0, px = 0, py = 0;
      for (std::optional<fl::NodeId> a = n; a; a = *t.parent(*a)) {
        const fl::Layout u = *t.unrounded_layout(*a);
        x += u.location.x;
        y += u.location.y;
        if (*a != n) px += u.location.x, py += u.location.y;
        if (*a == root) break;
      }
      const fl::Layout u = *t.unrounded_layout(n);
      const fl::Layout want{{snap(x) - snap(px), snap(y) - snap(py)},
                            {snap(x + u.size.width) - snap(x), snap(y + u.size.height) - snap(y)}};
      EXPECT_EQ(*t.layout(n), want);
    }
  };

  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  check("first pass");
  width = 31.9f;
  ASSERT_TRUE(t.mark_dirty(all[7]));
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  check("one leaf wider");
  fl::Style taller;
  taller.size.height = Length::px(20.2f);
  ASSERT_TRUE(t.set_style(rows[0], taller));
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  check("first row taller, the others moved down as they were");
  ASSERT_TRUE(t.compute_layout(root, {AvailableSpace::definite(333), AvailableSpace::definite(90)},
                               measure));
  check("new space");
  t.set_rounding(false);
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  for (fl::NodeId n : all) EXPECT_EQ(*t.layout(n), *t.unrounded_layout(n));
  t.set_rounding(true);
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  check("rounding back on");
}

TEST(FlexTree, RootResolvesPercentagesAgainstTheGivenSpace) {
  fl::Tree t;
  fl::Style s;
  s.size = {Length::percent(50), Length::percent(25)};
  s.margin.left = Length::px(7);
  const fl::NodeId root = *t.new_leaf(s);
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  EXPECT_EQ(*t.layout(root), (fl::Layout{{7, 0}, {400, 150}}));

  fl::Style hidden;
  hidden.display = fl::Display::None;
  ASSERT_TRUE(t.set_style(root, hidden));
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  EXPECT_EQ(*t.layout(root), fl::Layout{});
}

TEST(FlexTree, ContentSizedRootIsTheBaseForItsItemsPercentages) {
  // The root's width comes from its content (100, the percentage counting as
  // auto); then the 50% basis resolves against it and wraps to a second line.
  fl::Tree t;
  fl::Style half;
  half.flex_basis = Length::percent(50);
  half.size.height = Length::px(10);
  const fl::NodeId a = *t.new_leaf(sized(100, 10));
  const fl::NodeId b = *t.new_leaf(half);
  fl::Style row;
  row.flex_wrap = fl::FlexWrap::Wrap;
  row.align_items = fl::Align::FlexStart;
  const fl::NodeId root = *t.new_node(row, std::vector<fl::NodeId>{a, b});
  const fl::Size<AvailableSpace> space{AvailableSpace::definite(300),
                                       AvailableSpace::max_content()};
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(t.compute_layout(root, space));
    EXPECT_EQ(t.layout(root)->size, (fl::Size<float>{100, 20}));
    EXPECT_EQ(*t.layout(b), (fl::Layout{{0, 10}, {50, 10}}));
  }
}

TEST(FlexTree, ReusedItemsFollowSpaceStylesAndAGrowingStore) {
  // A container keeps its items between questions and passes; they must
  // follow a new base for percentages, a changed child style, and the node
  // store moving when it grows.
  fl::Tree t;
  fl::Style half;
  half.size = {Length::percent(50), Length::px(10)};
  const fl::NodeId a = *t.new_leaf(half);
  const fl::NodeId b = *t.new_leaf(sized(20, 10));
  const fl::NodeId c = *t.new_leaf(sized(30, 10));
  fl::Style row;
  row.size.width = Length::percent(100);
  const fl::NodeId root = *t.new_node(row, std::vector<fl::NodeId>{a, b, c});
  const auto space = [](float w) {
    return fl::Size<AvailableSpace>{AvailableSpace::definite(w), AvailableSpace::definite(100)};
  };

  ASSERT_TRUE(t.compute_layout(root, space(800)));
  EXPECT_EQ(t.layout(a)->size.width, 400);
  ASSERT_TRUE(t.compute_layout(root, space(400)));
  EXPECT_EQ(t.layout(a)->size.width, 200);
  EXPECT_EQ(t.layout(c)->location.x, 220);

  fl::Style hidden;
  hidden.display = fl::Display::None;
  ASSERT_TRUE(t.set_style(b, hidden));
  ASSERT_TRUE(t.set_style(c, sized(60, 10)));
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(t.new_leaf({}));
  for (float w : {400.0f, 600.0f, 400.0f}) {
    ASSERT_TRUE(t.compute_layout(root, space(w)));
    EXPECT_EQ(*t.layout(b), fl::Layout{});
    EXPECT_EQ(t.layout(a)->size.width, w / 2);
    EXPECT_EQ(*t.layout(c), (fl::Layout{{w / 2, 0}, {60, 10}}));
  }
}

TEST(FlexTree, KeptItemsFollowTheContainerAndItsChildren) {
  // Marking dirty keeps a container's items; changing its style, a child's
  // style or its children must not.
  fl::Tree t;
  const fl::NodeId a = *t.new_leaf(sized(20, 10));
  const fl::NodeId b = *t.new_leaf(sized(30, 10));
  const fl::NodeId row = *t.new_node({}, std::vector<fl::NodeId>{a, b});
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{20, 0}));

  ASSERT_TRUE(t.mark_dirty(a));
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{20, 0}));

  fl::Style column;
  column.flex_direction = fl::FlexDirection::Column;
  ASSERT_TRUE(t.set_style(row, column));
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{0, 10}));

  fl::Style margin = sized(20, 10);
  margin.margin.top = Length::px(5);
  ASSERT_TRUE(t.set_style(a, margin));
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{0, 15}));

  const fl::NodeId c = *t.new_leaf(sized(5, 5));
  ASSERT_TRUE(t.add_child(row, c));
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(c)->location, (fl::Point<float>{0, 25}));
  ASSERT_TRUE(t.set_children(row, std::vector<fl::NodeId>{c, b}));
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{0, 5}));

  // A child taken by another parent leaves the first one's items.
  const fl::NodeId other = *t.new_node({}, std::vector<fl::NodeId>{c});
  ASSERT_TRUE(t.compute_layout(row, kScreen));
  EXPECT_EQ(t.layout(b)->location, (fl::Point<float>{0, 0}));
  EXPECT_EQ(*t.child_count(other), 1u);
}

// A leaf's baseline, as a text callback would tell it: a fixed distance into
// the content box of one text leaf; other leaves have none.
struct TellingBaseline {
  fl::NodeId text;
  std::optional<float> answer;
  int calls = 0;
  std::vector<fl::Size<float>> contents{};
  std::optional<float> operator()(fl::Size<float> content, fl::NodeId node) {
    ++calls;
    if (node != text) return std::nullopt;
    contents.push_back(content);
    return answer;
  }
};

fl::Style baseline_row() {
  fl::Style s;
  s.align_items = fl::Align::Baseline;
  return s;
}

TEST(FlexTree, BaselinesOfLeavesAndContainers) {
  fl::Tree t;
  fl::Style text = sized(40, 20);
  text.padding.top = Length::px(3);
  const fl::NodeId leaf = *t.new_leaf(text);
  const fl::NodeId box = *t.new_leaf(sized(20, 30));
  const fl::NodeId row = *t.new_node(baseline_row(), std::vector<fl::NodeId>{leaf, box});
  fl::Style padded;
  padded.padding.top = Length::px(5);
  const fl::NodeId empty = *t.new_node(padded, {});
  fl::Style col;
  col.flex_direction = fl::FlexDirection::Column;
  col.padding.top = Length::px(5);
  const fl::NodeId root = *t.new_node(col, std::vector<fl::NodeId>{row, empty});

  // Only the text leaf has a baseline of its own; the box synthesizes one
  // at its bottom edge. The line's baseline is the box's (30), so the text
  // (3 + 8 from its top) moves down by 19.
  TellingBaseline b{leaf, 8.0f};
  auto measure = [](fl::Size<std::optional<float>>, fl::Size<AvailableSpace>, fl::NodeId) {
    return fl::Size<float>{0, 0};
  };
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure, b));
  EXPECT_EQ(t.layout(leaf)->location.y, 19);
  EXPECT_EQ(t.layout(box)->location.y, 0);
  EXPECT_EQ(*t.baseline(leaf), 11);
  EXPECT_EQ(*t.baseline(box), 30);
  EXPECT_EQ(*t.baseline(row), 30);
  // The leaf was asked about its content box at its final size.
  ASSERT_FALSE(b.contents.empty());
  EXPECT_EQ(b.contents.back(), (fl::Size<float>{40, 17}));
  // A container without items has its bottom edge; a column takes its first item's.
  EXPECT_EQ(*t.baseline(empty), 5);
  EXPECT_EQ(*t.baseline(root), 35);

  // No answer, or a non-finite one, leaves the bottom edge.
  for (std::optional<float> answer : {std::optional<float>{}, std::optional<float>{NAN}}) {
    b.answer = answer;
    ASSERT_TRUE(t.mark_dirty(leaf));
    ASSERT_TRUE(t.compute_layout(root, kScreen, measure, b));
    EXPECT_EQ(*t.baseline(leaf), 20);
    EXPECT_EQ(t.layout(leaf)->location.y, 10);
  }
  // Without a callback every leaf has its bottom edge.
  ASSERT_TRUE(t.mark_dirty(leaf));
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  EXPECT_EQ(*t.baseline(leaf), 20);
  EXPECT_EQ(t.baseline_calls(), 0u);
}

TEST(FlexTree, BaselineOfUnknownNodesIsRefused) {
  fl::Tree a, b;
  const fl::NodeId in_a = *a.new_leaf(sized(10, 10));
  ASSERT_TRUE(a.compute_layout(in_a, kScreen));
  EXPECT_EQ(*a.baseline(in_a), 10);
  EXPECT_EQ(b.baseline(in_a).error(), fl::Error::InvalidNode);
  ASSERT_TRUE(a.remove(in_a));
  EXPECT_EQ(a.baseline(in_a).error(), fl::Error::InvalidNode);
  // A slot taken again starts without a baseline.
  const fl::NodeId fresh = *a.new_leaf({});
  EXPECT_EQ(*a.baseline(fresh), 0);
}

TEST(FlexTree, BaselinesAreRoundedLikeEdges) {
  fl::Tree t;
  fl::Style top = sized(10, 10);
  top.margin.top = Length::px(0.4f);
  const fl::NodeId leaf = *t.new_leaf(top);
  const fl::NodeId root = *t.new_node({}, std::vector<fl::NodeId>{leaf});
  auto measure = [](fl::Size<std::optional<float>>, fl::Size<AvailableSpace>, fl::NodeId) {
    return fl::Size<float>{0, 0};
  };
  TellingBaseline b{leaf, 10.3f};
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure, b));
  // The baseline lies at 10.7 from the root: rounded to 11 from the box's
  // rounded top at 0.
  EXPECT_EQ(*t.baseline(leaf), 11);
  t.set_rounding(false);
  EXPECT_NEAR(*t.baseline(leaf), 10.3f, 1e-5);
}

TEST(FlexTree, BaselinesSurviveCachedPasses) {
  // A text leaf that wraps: 100 wide on one line (baseline 8), else two.
  fl::Tree t;
  const fl::NodeId text = *t.new_leaf({});
  const fl::NodeId box = *t.new_leaf(sized(20, 30));
  fl::Style row;
  row.align_items = fl::Align::FlexStart;
  const fl::NodeId inner = *t.new_node(row, std::vector<fl::NodeId>{text, box});
  fl::Style outer_style = baseline_row();
  const fl::NodeId tall = *t.new_leaf(sized(10, 50));
  const fl::NodeId root = *t.new_node(outer_style, std::vector<fl::NodeId>{tall, inner});
  CountingMeasure m;
  TellingBaseline b{text, 8.0f};

  // The inner row's baseline is its first item's: 8. The outer line's
  // baseline is the tall box's bottom, so the inner row sits at 42.
  ASSERT_TRUE(t.compute_layout(root, kScreen, m, b));
  EXPECT_EQ(t.layout(inner)->location.y, 42);
  EXPECT_EQ(*t.baseline(root), 50);
  EXPECT_GT(b.calls, 0);

  // A steady pass asks nothing and keeps every baseline.
  b.calls = 0;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m, b));
  EXPECT_EQ(b.calls, 0);
  EXPECT_EQ(t.baseline_calls(), 0u);
  EXPECT_EQ(*t.baseline(inner), 8);
  EXPECT_EQ(t.layout(inner)->location.y, 42);

  // The inner row turns to baseline alignment: its items' cached boxes are
  // reused, but their baselines must be the ones found with those boxes.
  fl::Style aligned = baseline_row();
  ASSERT_TRUE(t.set_style(inner, aligned));
  ASSERT_TRUE(t.compute_layout(root, kScreen, m, b));
  EXPECT_EQ(t.layout(text)->location.y, 22);  // 30 - 8
  EXPECT_EQ(*t.baseline(inner), 30);
  EXPECT_EQ(t.layout(inner)->location.y, 20);
  EXPECT_EQ(b.calls, 0);

  // A new answer counts once the leaf is marked dirty, and then only it is asked.
  b.answer = 12.0f;
  ASSERT_TRUE(t.compute_layout(root, kScreen, m, b));
  EXPECT_EQ(t.layout(text)->location.y, 22);
  ASSERT_TRUE(t.mark_dirty(text));
  ASSERT_TRUE(t.compute_layout(root, kScreen, m, b));
  EXPECT_EQ(t.layout(text)->location.y, 18);
  EXPECT_EQ(b.calls, static_cast<int>(t.baseline_calls()));
  EXPECT_GT(b.calls, 0);

  // Narrower space wraps the text to two lines of 10: the size changes, the
  // baseline is asked again at the new content size.
  b.contents.clear();
  const fl::Size<AvailableSpace> narrow{AvailableSpace::definite(70),
                                        AvailableSpace::definite(600)};
  ASSERT_TRUE(t.compute_layout(root, narrow, m, b));
  ASSERT_FALSE(b.contents.empty());
  EXPECT_EQ(b.contents.back(), (fl::Size<float>{50, 20}));
  EXPECT_EQ(t.layout(text)->location.y, 18);
  EXPECT_EQ(*t.baseline(root), 50);
}

TEST(FlexTree, SizesCachedWithoutABaselineCallbackDoNotAnswerForOne) {
  // The first pass has no baseline callback, so the leaf's cached sizes
  // carry no baseline of its own; once a callback comes, a container
  // laid out again must ask it rather than take the bottom edge.
  fl::Tree t;
  const fl::NodeId text = *t.new_leaf(sized(30, 20));
  const fl::NodeId box = *t.new_leaf(sized(20, 30));
  const fl::NodeId root = *t.new_node(baseline_row(), std::vector<fl::NodeId>{text, box});
  auto measure = [](fl::Size<std::optional<float>>, fl::Size<AvailableSpace>, fl::NodeId) {
    return fl::Size<float>{0, 0};
  };
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure));
  EXPECT_EQ(t.layout(text)->location.y, 10);
  EXPECT_EQ(*t.baseline(text), 20);

  TellingBaseline b{text, 5.0f};
  ASSERT_TRUE(t.mark_dirty(root));
  ASSERT_TRUE(t.compute_layout(root, kScreen, measure, b));
  EXPECT_GT(b.calls, 0);
  EXPECT_EQ(*t.baseline(text), 5);
  EXPECT_EQ(t.layout(text)->location.y, 25);
}

TEST(FlexTree, OrderRearrangesItemsAndFollowsStyleChanges) {
  fl::Tree t;
  const fl::NodeId a = *t.new_leaf(sized(10, 10));
  const fl::NodeId b = *t.new_leaf(sized(20, 10));
  const fl::NodeId c = *t.new_leaf(sized(30, 10));
  fl::Style abs = sized(5, 5);
  abs.position = fl::Position::Absolute;
  abs.order = -10;
  const fl::NodeId floating = *t.new_leaf(abs);
  const fl::NodeId root = *t.new_node(sized(200, 50), std::vector<fl::NodeId>{a, b, c, floating});
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  EXPECT_EQ(t.layout(c)->location.x, 30);

  fl::Style last = sized(10, 10);
  last.order = 1;
  ASSERT_TRUE(t.set_style(a, last));
  ASSERT_TRUE(t.compute_layout(root, kScreen));
  EXPECT_EQ(t.layout(b)->location.x, 0);
  EXPECT_EQ(t.layout(c)->location.x, 20);
  EXPECT_EQ(t.layout(a)->location.x, 50);
  EXPECT_EQ(t.layout(floating)->location.x, 0);  // absolute children are not reordered
}

TEST(FlexTree, DeepChainDoesNotOverflowTheStack) {
  // Ten thousand nested containers, each padded by one unit.
  fl::Tree t;
  constexpr int kDepth = 10000;
  t.reserve(kDepth + 1);
  fl::Style s;
  s.padding.left = Length::px(1);
  fl::NodeId node = *t.new_leaf(sized(5, 5));
  const fl::NodeId deepest = node;
  for (int i = 0; i < kDepth; ++i) node = *t.new_node(s, std::vector<fl::NodeId>{node});
  ASSERT_TRUE(
      t.compute_layout(node, {AvailableSpace::max_content(), AvailableSpace::max_content()}));
  EXPECT_EQ(t.layout(node)->size.width, kDepth + 5);
  EXPECT_EQ(t.layout(deepest)->location.x, 1);
  EXPECT_EQ(t.layout(deepest)->size.height, 5);
  // A second pass is answered from the root's cache.
  ASSERT_TRUE(
      t.compute_layout(node, {AvailableSpace::max_content(), AvailableSpace::max_content()}));
  EXPECT_EQ(t.layout(node)->size.width, kDepth + 5);
  EXPECT_EQ(t.layout(deepest)->location.x, 1);
}

}  // namespace
