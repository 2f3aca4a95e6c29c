/*
 * Checks the hit queries over a mounted node list against hand-computed winners, and once against
 * the pixels that painting produces. A case builds a NodeList with the paint fixture in paint
 * order, giving a parent the index one past its subtree, and sets handlers on nodes by index
 * afterwards. It then asks which index wins at a point. The scroll cases go one step further: the
 * indices found under the point, top-most first, are the input that hands a delta from node to
 * node. The focus cases work on keys in list order and use no point at all.
 */
#include "mirvane/hit/hit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "mirvane/paint/layers.hpp"
#include "mirvane/paint/range.hpp"
#include "mirvane/paint/tests/paint_fixture.hpp"
#include "mirvane/scene/replay.hpp"

namespace mirvane::hit::testing {
namespace {

using namespace mirvane::view;
using namespace mirvane::mount;
using namespace mirvane::paint;
using namespace mirvane::paint::testing;

using namespace hit;
using H = view::Handlers<int>;
using Idx = std::optional<std::size_t>;
// Any ordered comparison with NaN is false, so a NaN coordinate falls outside each half-open edge
// test without a check of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Marks node i clickable.
void clickable(NodeList& l, std::size_t i) { l.nodes[i].on_click = static_cast<int>(i); }

// A point and the index that must win there. An empty `{}` in a probe table is nullopt: nothing
// may be hit.
struct Probe {
  float x, y;
  Idx winner;
};

// Runs the probes through the click query alone, so a node takes part only after `clickable` or
// another click or drag handler was set on it. The point is printed on failure because the probes
// of one table share this line.
void expect_clicks(const NodeList& l, const std::vector<Probe>& probes) {
  for (const auto& p : probes)
    EXPECT_EQ(hit_test_click(l.nodes, l.layout, p.x, p.y), p.winner) << p.x << ", " << p.y;
}

// With no nodes, each query has its own empty answer: no index, no key, an empty chain, or the
// cursor kind None.
TEST(Hit, EmptyListFindsNothing) {
  NodeList l;
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 1, 1), std::nullopt);
  EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, 1, 1), view::CursorKind::None);
  // Pins the number behind None as well as its name, so inserting a kind before it in the enum
  // fails here.
  EXPECT_EQ(static_cast<int>(hit_test_cursor(l.nodes, l.layout, 1, 1)), 21);
  EXPECT_EQ(hit_test_focusable(l.nodes, l.layout, 1, 1), std::nullopt);
  EXPECT_TRUE(hit_test_scroll_chain(l.nodes, l.layout, 1, 1).empty());
  EXPECT_TRUE(hit::focus_order(l.nodes, l.layout).empty());
  EXPECT_TRUE(consume_scroll_chain(l.nodes, std::vector<std::size_t>{}, 3, 4).empty());
}

// Root 0..200 with two overlapping children, both clickable.
TEST(Hit, EdgesAndOverlapTable) {
  // Rectangles are half-open: node 1 covers 10 up to but not including 60, so x = 10 hits and x =
  // 60 does not. At (45, 45) both children match and the higher index wins, as it is painted last.
  NodeList l;
  l.add({0, 0, 200, 200}, 3);
  l.add({10, 10, 50, 50});  // 1: [10, 60)
  l.add({40, 40, 50, 50});  // 2: [40, 90), later, on top
  clickable(l, 1);
  clickable(l, 2);
  expect_clicks(l, {
                       {10, 10, 1},      // left and top edges are inside
                       {9.99f, 10, {}},  // just left of it
                       {60, 20, {}},     // right edge is outside
                       {20, 60, {}},     // bottom edge is outside
                       {59.9f, 20, 1},
                       {45, 45, 2},  // overlap: the later sibling
                       {89.9f, 89.9f, 2},
                       {90, 90, {}},
                       {kNaN, 20, {}},
                       {20, kNaN, {}},
                       {kInf, 20, {}},
                       {-kInf, -kInf, {}},
                   });
}

// The probes are picked so that careless handling would hit: (10, 10) passes plain comparisons
// against the infinite rectangle, and (-5, 5) would lie inside the negative width if it were
// flipped to run from -10 to 0.
TEST(Hit, ZeroSizeAndNonFiniteRectsHoldNothing) {
  NodeList l;
  l.add({0, 0, 0, 50});      // zero width
  l.add({0, 0, 50, 0});      // zero height
  l.add({kNaN, 0, 50, 50});  // not a number
  l.add({0, 0, kInf, 50});   // infinite
  l.add({0, 0, -10, 50});    // (no rect: negative width in the fixture)
  for (std::size_t i = 0; i < l.nodes.size(); ++i) clickable(l, i);
  expect_clicks(l, {{0, 0, {}}, {10, 10, {}}, {-5, 5, {}}});
}

// Sets one field at a time on node 1 and asks two things: that the matching query finds it, and
// that the other queries do not. A new handler field needs a row here, and a new query that
// returns an index needs a place in `entries` too.
TEST(Hit, EveryEntryPointLooksForItsOwnField) {
  using Entry = std::function<Idx(const Nodes<int>&, const layout::ComputedLayout&, float, float)>;
  // `set` gets both the node and its rare block because some handlers live on the node itself and
  // others in the block; a row uses whichever it needs.
  struct Row {
    const char* name;
    Entry entry;
    std::function<void(PNode&, view::ViewRare<int>&)> set;
  };
  // Wraps a function of four floats as a callback. Rows capture this and `none4` by reference, so
  // both must outlive `rows`.
  const auto pc = [](auto f) {
    return make_callback<std::optional<int>(float, float, float, float)>(f);
  };
  // Answers nothing on purpose: a node must match because the callback is set, whatever the
  // callback would return.
  const auto none4 = [](float, float, float, float) -> std::optional<int> { return {}; };
  const auto gesture = make_callback<std::optional<int>(view::GesturePhase, float, float, float)>(
      [](view::GesturePhase, float, float, float) -> std::optional<int> { return {}; });
  const std::vector<Row> rows = {
      {"click msg", hit_test_click<int>, [](PNode& n, auto&) { n.on_click = 1; }},
      {"click at", hit_test_click<int>, [&](PNode&, auto& r) { r.on_click_at = pc(none4); }},
      {"click screen", hit_test_click<int>,
       [&](PNode&, auto& r) { r.on_click_screen = pc(none4); }},
      {"draggable", hit_test_click<int>,
       [](PNode&, auto& r) {
         r.draggable = make_callback<std::optional<int>(view::DragPhase, float, float)>(
             [](view::DragPhase, float, float) -> std::optional<int> { return {}; });
       }},
      {"draggable at", hit_test_click<int>,
       [](PNode&, auto& r) {
         r.draggable_at =
             make_callback<std::optional<int>(view::DragPhase, float, float, float, float)>(
                 [](view::DragPhase, float, float, float, float) -> std::optional<int> {
                   return {};
                 });
       }},
      {"draggable fling", hit_test_click<int>,
       [](PNode&, auto& r) {
         r.draggable_fling =
             make_callback<std::optional<int>(view::DragPhase, float, float, float, float)>(
                 [](view::DragPhase, float, float, float, float) -> std::optional<int> {
                   return {};
                 });
       }},
      {"right msg", hit_test_right_click<int>, [](PNode&, auto& r) { r.on_right_click = 1; }},
      {"right at", hit_test_right_click<int>,
       [&](PNode&, auto& r) { r.on_right_click_at = pc(none4); }},
      {"right screen", hit_test_right_click<int>,
       [&](PNode&, auto& r) { r.on_right_click_screen = pc(none4); }},
      {"middle", hit_test_middle_click<int>, [](PNode&, auto& r) { r.on_middle_click = 1; }},
      {"double tap", hit_test_double_tap<int>, [](PNode&, auto& r) { r.on_double_tap = 1; }},
      {"double tap at", hit_test_double_tap<int>,
       [&](PNode&, auto& r) { r.on_double_tap_at = pc(none4); }},
      {"long press", hit_test_long_press<int>, [](PNode&, auto& r) { r.on_long_press = 1; }},
      {"long press at", hit_test_long_press<int>,
       [&](PNode&, auto& r) { r.on_long_press_at = pc(none4); }},
      {"drop", hit_test_drop<int>,
       [](PNode&, auto& r) {
         r.on_drop = make_callback<std::optional<int>(std::uint64_t)>(
             [](std::uint64_t) -> std::optional<int> { return {}; });
       }},
      {"hover", hit_test_hover<int>, [](PNode& n, auto&) { n.hover_fill = view::Color{}; }},
      {"pointer move", hit_test_pointer_move<int>,
       [&](PNode&, auto& r) { r.on_pointer_move = pc(none4); }},
      {"scale", hit_test_scale<int>, [&](PNode&, auto& r) { r.on_scale = gesture; }},
      {"rotate", hit_test_rotate<int>, [&](PNode&, auto& r) { r.on_rotate = gesture; }},
      {"ripple", hit_test_ripple<int>, [](PNode&, auto& r) { r.ripple = view::RippleSpec{}; }},
      {"selectable", hit_test_selectable<int>, [](PNode&, auto& r) { r.selectable_key = 4; }},
  };
  // Each query stands here once, although several rows share the click query. That is what lets
  // the count of matches below be exactly 1 for every row.
  const std::vector<Entry> entries = {
      hit_test_click<int>,      hit_test_right_click<int>,  hit_test_middle_click<int>,
      hit_test_double_tap<int>, hit_test_long_press<int>,   hit_test_drop<int>,
      hit_test_hover<int>,      hit_test_pointer_move<int>, hit_test_scale<int>,
      hit_test_rotate<int>,     hit_test_ripple<int>,       hit_test_selectable<int>};
  for (const auto& row : rows) {
    NodeList l;
    l.add({0, 0, 100, 100}, 2);
    l.add({10, 10, 20, 20});
    row.set(l.nodes[1], l.rare(1));
    EXPECT_EQ(row.entry(l.nodes, l.layout, 15, 15), Idx{1}) << row.name;
    // (50, 50) lies inside the root but outside node 1. The root has no handler, so it must not
    // stand in for its child.
    EXPECT_EQ(row.entry(l.nodes, l.layout, 50, 50), std::nullopt) << row.name;
    // Any other entry point passes the node by, unless it shares the field.
    int matched = 0;
    for (const auto& e : entries) matched += e(l.nodes, l.layout, 15, 15).has_value();
    EXPECT_EQ(matched, 1) << row.name;
  }
}

// List order decides only within a layer. At (60, 60) the top-most over-layer node 2 has no
// handler, yet the click goes to its over-layer parent 1 and not to the later plain node 3. At
// (120, 120) node 1 no longer holds the point, so node 3 gets it.
TEST(Hit, OverLayerMatchBeatsLaterPlainMatch) {
  NodeList l;
  l.add({0, 0, 200, 200}, 4);
  l.add({0, 0, 100, 100}, 3).over_layer = true;  // 1: over-layer root, clickable
  l.add({50, 50, 100, 100});                     // 2: inside it, not clickable
  l.add({0, 0, 200, 200});                       // 3: plain, later, clickable
  clickable(l, 1);
  clickable(l, 3);
  expect_clicks(l, {{10, 10, 1}, {120, 120, 3}, {60, 60, 1}});
}

// Predicates must keep separate winners within the one walk. At (160, 160) hover is won by node 4
// and click by node 3 beneath it, so a walk that stopped at the first match of either would lose
// the other.
TEST(Hit, OneWalkForManyPredicatesAnswersAsOneWalkEach) {
  NodeList l;
  l.add({0, 0, 200, 200}, 5).hover_fill = view::Color{1, 0, 0, 1};
  l.add({0, 0, 100, 100}, 3).over_layer = true;  // 1: over-layer root, clickable
  l.add({50, 50, 100, 100}).clip = true;         // 2: inside it, hover, clips
  l.add({0, 0, 200, 200});                       // 3: plain, later, clickable
  l.add({150, 150, 50, 50}).hover_fill = view::Color{0, 1, 0, 1};
  l.nodes[2].hover_fill = view::Color{0, 0, 1, 1};
  clickable(l, 1);
  clickable(l, 3);
  for (const auto& [x, y] : {std::pair{10.0f, 10.0f},
                             {60.0f, 60.0f},
                             {120.0f, 120.0f},
                             {160.0f, 160.0f},
                             {kNaN, 10.0f},
                             {300.0f, 3.0f}}) {
    // Answers come back in the order the predicates are passed: click at 0, hover at 1.
    const auto both = hit_test_each(l.nodes, l.layout, x, y, pred::click<int>, pred::hover<int>);
    EXPECT_EQ(both[0], hit_test_click(l.nodes, l.layout, x, y)) << x << ", " << y;
    EXPECT_EQ(both[1], hit_test_hover(l.nodes, l.layout, x, y)) << x << ", " << y;
  }
}

TEST(Hit, ClippingParentHidesOverflowingChild) {
  for (const bool clips : {true, false}) {
    NodeList l;
    l.add({0, 0, 50, 50}, 2).clip = clips;
    l.add({40, 40, 40, 40});
    clickable(l, 1);
    EXPECT_EQ(hit_test_click(l.nodes, l.layout, 45, 45), Idx{1});
    // (70, 70) is inside the child, which spans 40 to 80, and outside the parent, which ends at
    // 50. Only the parent's clip flag decides whether the child can be hit there.
    EXPECT_EQ(hit_test_click(l.nodes, l.layout, 70, 70), clips ? Idx{} : Idx{1}) << clips;
  }
}

TEST(Hit, ClipsAtAnyDepth) {
  // Painting stops clipping after three levels; hits keep clipping.
  NodeList l;
  // The sides shrink from 100 to 96, all from the same corner. At x = 96.5 the point is inside the
  // first four clips and outside the fifth, so a walk that gave up after three levels, at side 98,
  // would wrongly reach node 5.
  for (int k = 0; k < 5; ++k) {
    const float side = 100.0f - static_cast<float>(k);
    l.add({0, 0, side, side}, 6).clip = true;
  }
  l.add({0, 0, 300, 300});
  clickable(l, 5);
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 96.5f, 10), Idx{});
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 95, 10), Idx{5});
}

// Node 0 is clickable too, but with no rectangle there is no area to hit, so (5, 5) finds nothing.
// Having no rectangle must not be taken for a miss that prunes the subtree.
TEST(Hit, RectlessNodeIsPassedButNotItsChildren) {
  NodeList l;
  l.add({0, 0, -1, 0}, 2);  // no rect
  l.add({10, 10, 10, 10});
  clickable(l, 0);
  clickable(l, 1);
  expect_clicks(l, {{15, 15, 1}, {5, 5, {}}});
}

TEST(Hit, DegenerateTransformHidesTheSubtree) {
  NodeList l;
  l.add({0, 0, 100, 100}, 3);
  // The determinant is 1e-10, not exactly zero, and still counts as having no usable inverse. The
  // probe at (50, 50) is the centre the transform turns about, which any inverse would map to
  // itself, so a hit there would show that the subtree was walked after all.
  l.rare(0).transform = scene::Affine{1, 0, 0, 1e-10, 0, 0};
  l.add({0, 0, 100, 100});
  l.add({0, 0, 100, 100});
  l.add({0, 0, 100, 100});  // 3: outside the subtree
  for (std::size_t i = 0; i < 3; ++i) clickable(l, i);
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, 50), std::nullopt);
  // Hiding the subtree must skip to its end and no further: node 3, the first one past it, is
  // still found.
  clickable(l, 3);
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, 50), Idx{3});
}

TEST(Hit, RotatedNodeIsHitWhereDrawn) {
  // A 100 × 20 bar at (0, 40) turned 90° about its centre (50, 50) is drawn
  // as the band x in [40, 60), y in [0, 100).
  NodeList l;
  l.add({0, 0, 200, 200}, 2);
  l.add({0, 40, 100, 20});
  // The walk takes the point back through the transform and tests it against the layout rectangle.
  // (50, 5) is 45 above the centre and turns back to (5, 50), inside the bar; (5, 50) turns back
  // to (50, 95), below it.
  l.rare(1).transform = scene::Affine::rotate(std::numbers::pi / 2);
  clickable(l, 1);
  expect_clicks(l, {{50, 5, 1}, {45, 95, 1}, {5, 50, {}}, {95, 50, {}}, {30, 50, {}}});
  // The node's children turn with it.
  l.nodes[1].subtree_end = 3;
  // Both ancestors' ends are moved to 3 so that the node added next, at index 2, falls inside
  // their subtrees. With the old end of 2 it would not turn with the bar.
  l.nodes[0].subtree_end = 3;
  l.add({0, 40, 10, 20});  // the bar's left end, drawn at the top: x [40, 60), y [0, 10)
  clickable(l, 2);
  expect_clicks(l, {{50, 5, 2}, {50, 15, 1}, {5, 45, {}}});
}

TEST(Hit, ScaledParentMovesChildren) {
  NodeList l;
  l.add({0, 0, 100, 100}, 2);
  l.rare(0).transform = scene::Affine::scale(2, 2);
  // Puts the fixed point at the rectangle's corner. About the default centre (50, 50), the child's
  // corner at 10 would land at -30 instead of 20. Going back, (25, 25) halves to (12.5, 12.5),
  // inside the child, while (15, 15) halves to 7.5 and misses.
  l.rare(0).transform_origin = view::TransformOrigin{{0, 0}, {0, 0}};
  l.add({10, 10, 10, 10});  // drawn at [20, 40)
  clickable(l, 1);
  expect_clicks(l, {{25, 25, 1}, {39, 39, 1}, {15, 15, {}}});
}

// Contrast with the degenerate transform above: a finite one without an inverse hides its subtree,
// while one that is not finite is ignored and the node is hit at its layout rectangle.
TEST(Hit, NonFiniteTransformIsLeftOutAsPaintingDoes) {
  // Painting draws a node with a transform that is not finite untransformed.
  NodeList l;
  l.add({0, 0, 50, 50});
  l.rare(0).transform = scene::Affine{kNaN, 0, 0, 1, 0, 0};
  clickable(l, 0);
  expect_clicks(l, {{10, 10, 0}, {60, 10, {}}});
}

// Bad ends must neither run the walk off the list nor send it backwards. Node 0 still clips as far
// as the list goes, and nodes 1 and 2, whose ends are not above their own index, are still visited
// one by one, so node 2 wins at (5, 5).
TEST(Hit, SubtreeEndsOutsideTheListAreBounded) {
  NodeList l;
  l.add({0, 0, 100, 100}, 99).clip = true;  // past the list
  l.add({0, 0, 10, 10}, 0);
  l.nodes[1].subtree_end = 0;  // not above its own index
  l.add({0, 0, 10, 10});
  l.nodes[2].subtree_end = 1;
  for (std::size_t i = 0; i < 3; ++i) clickable(l, i);
  expect_clicks(l, {{5, 5, 2}, {50, 50, 0}, {150, 150, {}}});
  EXPECT_EQ(hit_test_scroll_chain(l.nodes, l.layout, 5, 5).size(), 0u);
}

TEST(Hit, CursorAndFocusTakeTheWinnersValue) {
  NodeList l;
  l.add({0, 0, 100, 100}, 3);
  l.rare(0).cursor = view::CursorKind::Text;
  l.rare(0).focus_key = 7;
  l.add({0, 0, 50, 50});
  l.rare(1).cursor = view::CursorKind::Pointer;
  // Being top-most is not enough: the value comes from the top-most node that sets one. At (10,
  // 10) node 2 is passed by and node 1 answers; at (80, 80) only the root holds the point.
  l.add({0, 0, 50, 50});  // later, but sets no cursor and no key
  EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, 10, 10), view::CursorKind::Pointer);
  EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, 80, 80), view::CursorKind::Text);
  EXPECT_EQ(hit_test_cursor(l.nodes, l.layout, 180, 80), view::CursorKind::None);
  EXPECT_EQ(hit_test_focusable(l.nodes, l.layout, 10, 10), std::optional<std::uint64_t>{7});
  EXPECT_EQ(hit_test_focusable(l.nodes, l.layout, 180, 10), std::nullopt);
}

// A fully transparent node still takes the click. A node that should let clicks through needs
// something other than opacity 0.
TEST(Hit, OpacityPlaysNoPart) {
  NodeList l;
  l.add({0, 0, 50, 50}).opacity = 0.0f;
  clickable(l, 0);
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 10, 10), Idx{0});
}

// ---- sticky nodes are hit where painting draws them -------------------------

// A list scrolled by 100: its viewport (0, 0, 200, 100) clips; the content
// is moved up by 100 so its sticky header's layout rect lies at y = -100 and
// is drawn at y = 0. The rows after it lie at y = 20, 40, ... 100.
NodeList scrolled_list_with_sticky_header() {
  NodeList l;
  l.add({0, 0, 200, 100}, 8).clip = true;  // 0: viewport
  l.add({0, -100, 200, 400}, 8);           // 1: content
  l.add({0, -100, 200, 20});               // 2: sticky header
  l.rare(2).sticky = view::Sticky{0.0f, {}, {}, {}};
  clickable(l, 2);
  // These are nodes 3 to 7. The last starts at y = 100, just below the viewport's bottom edge, so
  // the clip hides it.
  for (int k = 0; k < 5; ++k) {
    l.add({0, 20.0f + 20.0f * static_cast<float>(k), 200, 20});
    clickable(l, l.nodes.size() - 1);
  }
  return l;
}

TEST(Hit, StickyHeaderTakesItsClicksWhereDrawn) {
  NodeList l = scrolled_list_with_sticky_header();
  // The header is shifted by 100, from -100 to 0, so it spans 0 to 20 and holds y = 10. The row
  // after it starts at 20 and gets y = 30.
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, 10), Idx{2});
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, 30), Idx{3});
  // Where the header's layout rect lies (scrolled away) nothing is hit.
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, -90), std::nullopt);
}

TEST(Hit, StickyHeaderOverARowBeneath) {
  // A header pinned over a row that comes earlier in the list: without the
  // sticky offset the click would fall to the row.
  NodeList l;
  l.add({0, 0, 200, 100}, 4).clip = true;  // 0: viewport
  l.add({0, -60, 200, 300}, 4);            // 1: content scrolled by 60
  l.add({0, 0, 200, 20});                  // 2: a row drawn at [0, 20)
  l.add({0, -60, 200, 20});                // 3: sticky header, drawn at [0, 20)
  l.rare(3).sticky = view::Sticky{0.0f, {}, {}, {}};
  clickable(l, 2);
  clickable(l, 3);
  // The offset is 60, which brings the header onto the same band as row 2. Both now hold the
  // point, and the header wins as the later node.
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 50, 10), Idx{3});
  // The scroll chain sees the header where it is drawn too.
  l.rare(3).on_scroll = make_callback<std::optional<int>(float, float)>(
      [](float, float) -> std::optional<int> { return 3; });
  EXPECT_EQ(hit_test_scroll_chain(l.nodes, l.layout, 50, 10), std::vector<std::size_t>{3});
}

// With no clipping ancestor, the pinning edge is y = 0 of the plane itself. The old place at y =
// -30 must then miss, which shows the offset moves the hit area and does not merely extend it.
TEST(Hit, StickyWithoutClippingAncestorUsesThePlane) {
  // Drawn 40 lower: a layout rect at y = -40 with top 0 lands at [0, 20).
  NodeList l;
  l.add({0, -40, 100, 20});
  l.rare(0).sticky = view::Sticky{0.0f, {}, {}, {}};
  clickable(l, 0);
  expect_clicks(l, {{10, 5, 0}, {10, -30, {}}});
}

// ---- over-layer subtrees are hit as the over layer paints them --------------

TEST(Hit, OverLayerSubtreeEscapesItsAncestorsClip) {
  // A popup overflowing a small clipping parent is painted whole.
  NodeList l;
  l.add({0, 0, 300, 300}, 4);
  l.add({0, 0, 50, 50}, 3).clip = true;            // 1: clipping parent
  l.add({20, 20, 100, 100}, 3).over_layer = true;  // 2: popup
  l.add({0, 0, 300, 300});                         // 3: what lies beneath
  clickable(l, 2);
  clickable(l, 3);
  // (100, 100) is outside the clip, which ends at 50, but inside the popup, which runs to 120. The
  // popup also beats node 3, although that one comes later.
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 100, 100), Idx{2});
  EXPECT_EQ(hit_test_click(l.nodes, l.layout, 200, 200), Idx{3});
}

TEST(Hit, OverLayerSubtreeIgnoresItsAncestorsTransform) {
  NodeList l;
  l.add({0, 0, 100, 100}, 3);
  l.rare(0).transform = scene::Affine::scale(2, 2);
  l.rare(0).transform_origin = view::TransformOrigin{{0, 0}, {0, 0}};
  l.add({10, 10, 10, 10});                    // 1: plain, drawn at [20, 40)
  l.add({60, 60, 10, 10}).over_layer = true;  // 2: popup, drawn at [60, 70)
  clickable(l, 1);
  clickable(l, 2);
  // (125, 125) is where the popup would be if the ancestor's scale applied to it, at 120 to 140.
  // It must be empty, since an over-layer subtree starts again from window coordinates.
  expect_clicks(l, {{25, 25, 1}, {65, 65, 2}, {125, 125, {}}});
  // A singular ancestor hides its plain children, never the popup.
  l.rare(0).transform = scene::Affine::scale(0, 1);
  expect_clicks(l, {{25, 25, {}}, {65, 65, 2}});
}

TEST(Hit, OverLayerSubtreeHasNoAncestorStickyViewport) {
  // Painted from its own root, a sticky node in a popup sees no viewport.
  NodeList l;
  // The ancestor's viewport starts at y = 100. If the sticky node at y = 50 were pinned to it, it
  // would move to 100 and the probe at (10, 110) would hit.
  l.add({0, 100, 200, 100}, 3).clip = true;
  l.add({0, 0, 200, 300}, 3).over_layer = true;  // popup
  l.add({0, 50, 200, 20});                       // sticky inside it
  l.rare(2).sticky = view::Sticky{0.0f, {}, {}, {}};
  clickable(l, 2);
  // In the popup's own walk the viewport is the plane: no offset.
  expect_clicks(l, {{10, 60, 2}, {10, 110, {}}});
}

// A clip that misses the point may rule out plain descendants but not the search for over-layer
// roots below it. At (200, 200) the clipped node 1 stays hidden, while nodes 2 and 5 are found far
// outside the 10 × 10 clip. At (320, 320) root 4 holds the point but has no handler, so nothing
// wins.
TEST(Hit, OverLayerRootsInsideClippedSubtreesStillCount) {
  NodeList l;
  l.add({0, 0, 10, 10}, 6).clip = true;  // 0: clips almost everything
  l.add({0, 0, 500, 500}, 6);
  l.add({100, 100, 50, 50}, 4).over_layer = true;  // 2
  l.add({100, 100, 10, 10}).over_layer = true;     // 3: nested, part of 2
  l.add({300, 300, 50, 50}, 6).over_layer = true;  // 4
  l.add({300, 300, 10, 10});                       // 5
  clickable(l, 2);
  clickable(l, 3);
  clickable(l, 5);
  clickable(l, 1);
  expect_clicks(l, {{120, 120, 2}, {105, 105, 3}, {305, 305, 5}, {320, 320, {}}, {200, 200, {}}});
}

// ---- hits against the painted picture ----------------------------------------

// Every node with a colour is clickable: at every pixel painted in one
// node's colour, that node must win; where nothing is painted nothing may.
TEST(Hit, HitsMatchThePaintedPicture) {
  NodeList l;
  l.add({0, 0, 200, 200}, 11);             // 0: root, not painted
  l.add({0, 0, 120, 100}, 6).clip = true;  // 1: scrolled viewport
  l.add({0, -60, 120, 300}, 6);            // 2: content
  l.add({0, 0, 120, 20});                  // 3: row under the header
  l.add({0, 20, 120, 20});                 // 4: row
  l.add({0, -60, 120, 20});                // 5: sticky header
  l.rare(5).sticky = view::Sticky{0.0f, {}, {}, {}};
  // Turned about its centre (160, 50), the 60 × 20 bar is painted over x from 150 to 170 and y
  // from 20 to 80. Its child takes the top ten rows of that band.
  l.add({130, 40, 60, 20}, 8);  // 6: bar turned 90°
  l.rare(6).transform = scene::Affine::rotate(std::numbers::pi / 2);
  l.add({130, 40, 10, 20});                 // 7: its left end
  l.add({0, 120, 40, 40}, 10).clip = true;  // 8: clipping, halved
  l.rare(8).transform = scene::Affine::scale(0.5, 0.5);
  l.rare(8).transform_origin = view::TransformOrigin{{0, 0}, {0, 0}};
  l.add({10, 130, 80, 50}).over_layer = true;  // 9: popup overflowing 8
  l.add({50, 150, 100, 40});                   // 10: later, under the popup
  std::vector<std::array<std::uint8_t, 4>> colour(l.nodes.size());
  for (std::size_t i = 1; i < l.nodes.size(); ++i) {
    if (i == 2) continue;
    // A pixel's colour is used to look up its node, so colours must differ. Steps of 20 fit in
    // eight bits up to index 12; a longer list would wrap round and needs another scheme. None of
    // them is white, which stands for unpainted.
    const auto k = static_cast<std::uint8_t>(20 * i);
    colour[i] = {k, static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(k / 2), 255};
    l.nodes[i].background = view::Color::rgba8(colour[i][0], colour[i][1], colour[i][2]);
    clickable(l, i);
  }
  scene::Scene scene;
  paint::range::paint_range(scene, l.nodes, l.layout, no_typesetter(), 0, l.nodes.size());
  // Over layers are painted after the whole plain range, so they cover it. This is the same
  // precedence the hit walk gives them.
  paint::layers::paint_over_layers_at(scene, l.nodes, l.layout, no_typesetter(), {}, {}, 0, 0);
  scene::Replayer rep;
  ASSERT_TRUE(rep.render(scene, 200, 200, view::Color{1, 1, 1, 1}).has_value());

  std::vector<int> wins(l.nodes.size(), 0);
  int blank = 0;
  for (std::uint32_t py = 0; py < 200; py += 2)
    for (std::uint32_t px = 0; px < 200; px += 2) {
      const auto got = rep.rgba(px, py);
      // Adding 0.5 probes the pixel's centre. A probe on the corner would sit exactly on rectangle
      // edges, where it could disagree with the painted pixel.
      const auto hit = hit_test_click(l.nodes, l.layout, static_cast<float>(px) + 0.5f,
                                      static_cast<float>(py) + 0.5f);
      if (got == std::array<std::uint8_t, 4>{255, 255, 255, 255}) {
        EXPECT_EQ(hit, std::nullopt) << px << ", " << py;
        ++blank;
        continue;
      }
      const auto painted = std::find(colour.begin(), colour.end(), got);
      if (painted == colour.end()) continue;  // an antialiased edge
      const auto i = static_cast<std::size_t>(painted - colour.begin());
      EXPECT_EQ(hit, Idx{i}) << px << ", " << py;
      ++wins[i];
    }
  // Guards against passing without comparing anything: skipped edge pixels or an empty picture
  // would otherwise leave no failed expectation.
  EXPECT_GT(blank, 0);
  EXPECT_EQ(wins[3], 0);  // wholly under the header
  // Every painted node except the covered row must have won at least one sampled pixel, which
  // proves that each sticky, turned, scaled and popup case was really exercised.
  for (std::size_t i : {1u, 4u, 5u, 6u, 7u, 8u, 9u, 10u}) EXPECT_GT(wins[i], 0) << i;
}

// ---- the scroll chain -------------------------------------------------------

struct Calls {
  std::vector<std::tuple<int, float, float>> seen;
};

// Records each call in `c` and returns a fixed answer; nullopt means the node declines. The
// callback keeps a reference, so `c` must be alive whenever the list's callbacks run.
H::Scroll scroll(Calls& c, int id, std::optional<int> answer) {
  return make_callback<std::optional<int>(float, float)>(
      [&c, id, answer](float dx, float dy) -> std::optional<int> {
        c.seen.emplace_back(id, dx, dy);
        return answer;
      });
}
// Like `scroll`, but also hands back a fixed rest (rx, ry), whatever delta it was given. This lets
// a case return a rest that is too large or of the wrong sign.
H::ScrollChain chain_cb(Calls& c, int id, std::optional<int> answer, float rx, float ry) {
  return make_callback<std::tuple<std::optional<int>, float, float>(float, float)>(
      [&c, id, answer, rx, ry](float dx, float dy) {
        c.seen.emplace_back(id, dx, dy);
        return std::tuple<std::optional<int>, float, float>{answer, rx, ry};
      });
}

// Three nested scrollers: 0 outer, 1 middle, 2 inner.
NodeList nested_scrollers() {
  NodeList l;
  l.add({0, 0, 300, 300}, 3);
  l.add({0, 0, 200, 200}, 3);
  l.add({0, 0, 100, 100});
  for (std::size_t i = 0; i < 3; ++i) l.rare(i);
  return l;
}

TEST(ScrollChain, TopMostFirst) {
  NodeList l = nested_scrollers();
  Calls c;
  for (std::size_t i = 0; i < 3; ++i) l.rare(i).on_scroll = scroll(c, int(i), {});
  EXPECT_EQ(hit_test_scroll_chain(l.nodes, l.layout, 50, 50), (std::vector<std::size_t>{2, 1, 0}));
  EXPECT_EQ(hit_test_scroll_chain(l.nodes, l.layout, 150, 50), (std::vector<std::size_t>{1, 0}));
  EXPECT_TRUE(hit_test_scroll_chain(l.nodes, l.layout, 350, 50).empty());
}

// The delta (5, 7) reaches node 2, which hands back (5, 0); node 1 gets exactly that and hands
// back nothing, so node 0 is never called. Messages are collected in call order.
TEST(ScrollChain, InnerHandsBackOnlyWhatItDidNotUse) {
  NodeList l = nested_scrollers();
  Calls c;
  l.rare(2).on_scroll_chain = chain_cb(c, 2, 20, 5, 0);  // keeps dy, hands back dx
  l.rare(1).on_scroll_chain = chain_cb(c, 1, 10, 0, 0);
  l.rare(0).on_scroll = scroll(c, 0, 0);
  const auto chain = hit_test_scroll_chain(l.nodes, l.layout, 50, 50);
  EXPECT_EQ(consume_scroll_chain(l.nodes, chain, 5, 7), (std::vector<int>{20, 10}));
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_EQ(c.seen[0], std::make_tuple(2, 5.0f, 7.0f));
  EXPECT_EQ(c.seen[1], std::make_tuple(1, 5.0f, 0.0f));
}

// A callback cannot create scroll. Given (5, -7), node 2 hands back (50, 3): 50 is cut to 5, and 3
// has the wrong sign and becomes 0, so node 0 sees (5, 0). Node 2 sends no message, yet its rest
// still counts.
TEST(ScrollChain, RestsAreClampedToTheGivenDelta) {
  NodeList l = nested_scrollers();
  Calls c;
  l.rare(2).on_scroll_chain = chain_cb(c, 2, {}, 50, 3);  // more than given, wrong sign
  l.rare(1).on_scroll_chain = chain_cb(c, 1, {}, kNaN, kNaN);
  l.rare(0).on_scroll = scroll(c, 0, 0);
  const std::vector<std::size_t> chain{2, 0};
  EXPECT_EQ(consume_scroll_chain(l.nodes, chain, 5, -7), std::vector<int>{0});
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_EQ(c.seen[1], std::make_tuple(0, 5.0f, 0.0f));
  // A NaN rest is none: the delta stops there.
  c.seen.clear();
  EXPECT_TRUE(consume_scroll_chain(l.nodes, std::vector<std::size_t>{1, 0}, 5, -7).empty());
  EXPECT_EQ(c.seen.size(), 1u);
}

// For a plain scroll callback the answer itself decides: nullopt passes the whole delta on, and a
// message ends the chain. Node 1 answers 11, so node 0 is not called.
TEST(ScrollChain, AnsweringPlainScrollTakesEverything) {
  NodeList l = nested_scrollers();
  Calls c;
  l.rare(2).on_scroll = scroll(c, 2, {});  // declines: the same delta goes on
  l.rare(1).on_scroll = scroll(c, 1, 11);
  l.rare(0).on_scroll = scroll(c, 0, 0);
  EXPECT_EQ(consume_scroll_chain(l.nodes, std::vector<std::size_t>{2, 1, 0}, 3, 4),
            std::vector<int>{11});
  EXPECT_EQ(c.seen, (std::vector<std::tuple<int, float, float>>{{2, 3, 4}, {1, 3, 4}}));
}

// When a node has both callbacks, the plain one is not a fallback after the other has run: the
// single recorded call is the chain callback's.
TEST(ScrollChain, ChainCallbackIsTriedBeforePlainScroll) {
  NodeList l = nested_scrollers();
  Calls c;
  l.rare(2).on_scroll = scroll(c, 20, 1);
  l.rare(2).on_scroll_chain = chain_cb(c, 2, 2, 0, 0);
  EXPECT_EQ(consume_scroll_chain(l.nodes, std::vector<std::size_t>{2}, 3, 4), std::vector<int>{2});
  EXPECT_EQ(c.seen.size(), 1u);
}

// A delta of 1e-4 in both directions is too small to call anyone, and two NaN components come to
// the same. The list has three nodes, so 7 and 99 are skipped and node 1 still gets the delta.
TEST(ScrollChain, NegligibleOrBadDeltasAndIndices) {
  NodeList l = nested_scrollers();
  Calls c;
  for (std::size_t i = 0; i < 3; ++i) l.rare(i).on_scroll = scroll(c, int(i), int(i));
  const std::vector<std::size_t> chain{2, 1, 0};
  EXPECT_TRUE(consume_scroll_chain(l.nodes, chain, 1e-4f, -1e-4f).empty());
  EXPECT_TRUE(consume_scroll_chain(l.nodes, chain, kNaN, kNaN).empty());
  EXPECT_TRUE(c.seen.empty());
  // NaN counts as 0, the other component goes through.
  EXPECT_EQ(consume_scroll_chain(l.nodes, chain, kNaN, 2), std::vector<int>{2});
  EXPECT_EQ(c.seen.back(), std::make_tuple(2, 0.0f, 2.0f));
  // Indices outside the list are passed over.
  EXPECT_EQ(consume_scroll_chain(l.nodes, std::vector<std::size_t>{7, 99, 1}, 1, 0),
            std::vector<int>{1});
}

// The result always lies between 0 and the given delta, on the given delta's side. An infinite
// rest is cut to the whole delta, and NaN on either side gives 0.
TEST(ScrollChain, ClampRestTable) {
  struct Row {
    float rest, given, want;
  };
  const std::vector<Row> rows = {
      {3, 5, 3}, {7, 5, 5}, {-1, 5, 0},   {-3, -5, -3}, {-7, -5, -5}, {1, -5, 0},
      {0, 0, 0}, {2, 0, 0}, {kNaN, 5, 0}, {3, kNaN, 0}, {kInf, 5, 5}, {-kInf, -5, -5},
  };
  for (const auto& r : rows)
    EXPECT_EQ(clamp_rest(r.rest, r.given), r.want) << r.rest << " " << r.given;
}

// ---- focus ------------------------------------------------------------------

TEST(Focus, OrderListsLaidOutKeysOncePerNode) {
  NodeList l;
  l.add({0, 0, 10, 10}, 4);
  l.rare(0).focus_key = 5;
  l.add({0, 0, -1, 0});  // no rect
  l.rare(1).focus_key = 6;
  l.add({0, 0, 10, 10});
  l.rare(2).focus_key = 5;
  l.add({0, 0, 10, 10});
  EXPECT_EQ(hit::focus_order(l.nodes, l.layout), (std::vector<std::uint64_t>{5, 5}));
}

// A current key that is not in the order acts like none: forward starts at the first key, backward
// at the last. Both directions wrap round, so a lone key leads back to itself, and an empty order
// gives nothing.
TEST(Focus, NextFocusTable) {
  using K = std::optional<std::uint64_t>;
  struct Row {
    std::vector<std::uint64_t> order;
    K current;
    bool backward;
    K want;
  };
  // K1 is the key called K in the table's comment, since K names the optional type here. A step by
  // raw position from B would land on the second K1, and then K1 and B would alternate without
  // reaching A.
  constexpr std::uint64_t A = 1, K1 = 2, B = 3;
  const std::vector<Row> rows = {
      {{5, 7, 9}, 9, false, 5},
      {{5, 7, 9}, 5, true, 9},
      {{5, 7, 9}, 4, false, 5},
      {{5, 7, 9}, {}, true, 9},
      {{5, 7, 9}, 7, false, 9},
      {{5, 7, 9}, 7, true, 5},
      {{}, 5, false, {}},
      {{5}, 5, false, 5},
      {{5}, 5, true, 5},
      // A key listed twice counts at its first place: Tab visits A, K, B.
      {{A, K1, B, K1}, K1, false, B},
      {{A, K1, B, K1}, B, false, A},
      {{A, K1, B, K1}, A, false, K1},
      {{A, K1, B, K1}, K1, true, A},
      {{A, K1, B, K1}, A, true, B},
      {{A, K1, B, K1}, B, true, K1},
      {{A, K1, B, K1}, {}, true, B},
  };
  for (const auto& r : rows)
    EXPECT_EQ(next_focus(r.order, r.current, r.backward), r.want)
        << r.order.size() << " " << r.current.value_or(0) << " " << r.backward;
}

// Repeats drop out after their first place, so the order acts as 1, 2, 3, 4, and eight steps make
// two full rounds. Backward starts at 4 although the list ends in 1, because that 1 repeats the
// first entry.
TEST(Focus, TabVisitsEveryKeyOncePerRound) {
  const std::vector<std::uint64_t> order{1, 2, 3, 2, 4, 1};
  for (const bool backward : {false, true}) {
    std::optional<std::uint64_t> k;
    std::vector<std::uint64_t> seen;
    for (int step = 0; step < 8; ++step) seen.push_back(*(k = next_focus(order, k, backward)));
    EXPECT_EQ(seen, backward ? (std::vector<std::uint64_t>{4, 3, 2, 1, 4, 3, 2, 1})
                             : (std::vector<std::uint64_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  }
}

}  // namespace
}  // namespace mirvane::hit::testing
