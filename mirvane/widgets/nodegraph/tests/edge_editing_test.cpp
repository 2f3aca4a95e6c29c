// Edge editing: the views it adds to the canvas and what their handlers
// report, driven through the handlers as the runtime calls them.
#include "mirvane/widgets/nodegraph/edge_editing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "mirvane/hit/hit.hpp"
#include "mirvane/layout/layout_tree.hpp"
#include "mirvane/mount/mount.hpp"
#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/nodegraph/tests/msg.hpp"
#include "mirvane/widgets/nodegraph/view.hpp"

namespace mirvane::widgets::nodegraph {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace edge_editing_cases {

using testing::Msg;
using V = view::View<Msg>;
using Spec = NodegraphSpec<Msg>;
using Extras = NodegraphExtras<Msg>;
using Opt = std::optional<Msg>;
namespace fl = platform::flexlayout;
using view::make_callback;
using enum ExtremoArista;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
const NodegraphPalette kPal;

double d(float f) { return static_cast<double>(f); }
double e(ExtremoArista a) { return a == Fuente ? 0.0 : 1.0; }

NodeSpec node(std::uint32_t id, float x, float y) {
  NodeSpec n;
  n.title = "n" + std::to_string(id);
  n.id = id;
  n.x = x;
  n.y = y;
  return n;
}

Msg end_drag(std::uint64_t k, ExtremoArista end, bool final, float x, float y) {
  return Msg{"end_drag", {double(k), e(end), final ? 1.0 : 0.0, d(x), d(y)}};
}
Msg reattach(std::uint64_t k, ExtremoArista end, std::uint32_t id, float u, float v) {
  return Msg{"reattach", {double(k), e(end), double(id), d(u), d(v)}};
}

Extras extras(bool with_end_drag, bool with_reattach) {
  Extras x;
  if (with_end_drag) {
    x.on_edge_end_drag = make_callback<Opt(std::uint64_t, ExtremoArista, DragPhase, float, float)>(
        [](std::uint64_t k, ExtremoArista end, DragPhase ph, float px, float py) -> Opt {
          return end_drag(k, end, ph != DragPhase::Move, px, py);
        });
  }
  if (with_reattach) {
    x.on_edge_reattach = make_callback<Opt(std::uint64_t, ExtremoArista, std::uint32_t, Anchor)>(
        [](std::uint64_t k, ExtremoArista end, std::uint32_t id, Anchor a) -> Opt {
          return reattach(k, end, id, a.x, a.y);
        });
  }
  return x;
}

// Pinless nodes are 190 × 46 at zoom 1. Node 3 lies under node 2 (drawn
// before it); nodes 4 and 5 overlap, 5 on top.
Spec graph() {
  Spec s;
  s.metrics.editable_edges = true;
  s.on_connect = make_callback<Opt(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t)>(
      [](std::uint32_t a, std::uint16_t ap, std::uint32_t b, std::uint16_t bp) -> Opt {
        return Msg{"connect", {double(a), double(ap), double(b), double(bp)}};
      });
  s.nodes = {node(1, 0, 0), node(3, 380, 10), node(2, 400, 0), node(4, 0, 200), node(5, 50, 220)};
  s.edges = {{1, 2}};
  return s;
}

const std::size_t kNodes = 5;
const V& box(const V& root, std::size_t i) { return root.fields.children.at(i + 1); }
const V& handle(const V& root, std::size_t i) { return root.fields.children.at(1 + kNodes + i); }
const auto& drag_of(const V& v) { return *v.fields.rare->draggable; }

float px(const fl::Length& l) {
  EXPECT_EQ(l.unit, fl::Unit::Px);
  return l.value;
}

// Moves the handle by (dx, dy) pixels, then releases it: both reports.
std::pair<Opt, Opt> drag_and_release(const V& h, float dx, float dy) {
  Opt moved = drag_of(h)(DragPhase::Move, dx, dy);
  Opt released = drag_of(h)(DragPhase::End, 0, 0);
  return {std::move(moved), std::move(released)};
}

TEST(EdgeEditing, EveryNodeGetsAWholeNodeDropOverlay) {
  Spec s = graph();
  s.zoom = 2.0f;
  s.nodes = {node(7, 0, 0)};
  s.nodes[0].inputs = {"a", "b"};
  s.node_body = [](std::uint32_t, float) -> std::optional<std::pair<V, float>> {
    return std::pair{V(), 10.0f};
  };
  V root = nodegraph_view_spec_ext(std::move(s), Extras{});
  const V& b = box(root, 0);
  ASSERT_EQ(b.fields.children.size(), 4u);  // title, pins, body, overlay
  const V& o = b.fields.children[3];
  EXPECT_EQ(o.fields.style.position, fl::Position::Absolute);
  EXPECT_EQ(px(o.fields.style.inset.left), 0.0f);
  EXPECT_EQ(px(o.fields.style.inset.right), 0.0f);
  EXPECT_EQ(px(o.fields.style.inset.top), 44.0f);
  EXPECT_EQ(px(o.fields.style.inset.bottom), 0.0f);
  EXPECT_EQ(o.fields.style.size.width, fl::Length::percent(100));
  // (22 + 2 × 18) × 2 + 6 + 20 for the body, less the 44 of the title bar.
  EXPECT_EQ(px(o.fields.style.size.height), 98.0f);
  EXPECT_FALSE(o.fields.background);
  const auto& rare = *o.fields.rare;
  EXPECT_EQ(rare.drag_payload, std::uint64_t{7} << 32);
  EXPECT_FALSE((*rare.draggable)(DragPhase::Move, 3, 4));
  EXPECT_FALSE((*rare.draggable)(DragPhase::End, 0, 0));
  EXPECT_EQ(rare.drop_hover_fill, kPal.drop_hover);

  struct Case {
    const char* what;
    std::uint64_t payload;
    Opt want;
  } cases[] = {
      {"output 3 of node 5", pin_payload(5, 3), Msg{"connect", {5, 3, 7, 0}}},
      {"pin read from the low 16 bits", pin_payload(5, 0x10002), Msg{"connect", {5, 2, 7, 0}}},
      {"largest id without the top bit", pin_payload(0x7FFFFFFF, 1),
       Msg{"connect", {double(0x7FFFFFFF), 1, 7, 0}}},
      {"its own node", pin_payload(7, 0), std::nullopt},
      {"its own node, another pin", pin_payload(7, 4), std::nullopt},
      {"top bit set", pin_payload(0x80000005u, 0), std::nullopt},
      {"all bits set", ~std::uint64_t{0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ((*rare.on_drop)(c.payload), c.want) << c.what;
}

TEST(EdgeEditing, OverlayTakesNoDropWithoutOnConnect) {
  Spec s = graph();
  s.on_connect = nullptr;
  V root = nodegraph_view_spec_ext(std::move(s), Extras{});
  const auto& rare = *box(root, 0).fields.children.back().fields.rare;
  EXPECT_EQ(rare.drag_payload, std::uint64_t{1} << 32);
  EXPECT_FALSE(rare.on_drop);
  EXPECT_FALSE(rare.drop_hover_fill);
}

TEST(EdgeEditing, WithoutTheFlagNoOverlaysHandlesOrPreview) {
  Spec s = graph();
  s.metrics.editable_edges = false;
  Extras x = extras(true, true);
  x.dragging_end = EdgeEndDrag{0, Destino, 300, 100};
  V root = nodegraph_view_spec_ext(std::move(s), std::move(x));
  // The wires layer and the boxes; a dragged end still gets its preview.
  ASSERT_EQ(root.fields.children.size(), 1 + kNodes + 1);
  for (std::size_t i = 0; i < kNodes; ++i) EXPECT_EQ(box(root, i).fields.children.size(), 2u);
  EXPECT_TRUE(root.fields.children.back().fields.paint_with);
}

TEST(EdgeEditing, NoHandlesWithoutEdgeCallbacks) {
  V root = nodegraph_view_spec_ext(graph(), Extras{});
  ASSERT_EQ(root.fields.children.size(), 1 + kNodes);
  EXPECT_EQ(box(root, 0).fields.children.size(), 3u);  // the overlay is there
  // And the edge is anchored on the borders: from node 1's right side to
  // node 2's left side, on the line between the centres.
  const std::vector<NodeSpec> nodes = graph().nodes;
  const std::vector<float> heights(kNodes, 46.0f);
  std::vector<EdgeGeometry> g;
  NodegraphMetrics m;
  m.editable_edges = true;
  precompute_edges(nodes, graph().edges, m, kPal.wire, {}, {}, heights, nullptr, &g);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].start, (Vec2f{190, 23}));
  EXPECT_EQ(g[0].end, (Vec2f{400, 23}));
  // Handles need at least one of the two callbacks, either will do.
  for (auto [a, b] : {std::pair{true, false}, std::pair{false, true}}) {
    V r = nodegraph_view_spec_ext(graph(), extras(a, b));
    EXPECT_EQ(r.fields.children.size(), 1 + kNodes + 2);
  }
}

TEST(EdgeEditing, HandlesFollowTheBoxesInEdgeOrderSourceFirst) {
  Spec s = graph();
  // The edge naming node 9 is not drawn and gets no handles.
  s.edges = {{1, 2}, {1, 9}, {4, 5}};
  V root = nodegraph_view_spec_ext(std::move(s), extras(true, true));
  ASSERT_EQ(root.fields.children.size(), 1 + kNodes + 4);
  // Edge 2, from node 4 at (0, 200) to node 5 at (50, 220): centres (95, 223)
  // and (145, 243), the line leaving each box through its top or bottom.
  struct Want {
    Vec2f at;
    Msg report;  // of a release where it lies, with no move
  } want[] = {
      {{190, 23}, reattach(0, Fuente, 1, 1, 0.5f)},  // on node 1's border
      {{400, 23}, reattach(0, Destino, 2, 0, 0.5f)},
      {{152.5f, 246}, reattach(2, Fuente, 4, 152.5f / 190, 1)},
      {{87.5f, 220}, reattach(2, Destino, 5, 37.5f / 190, 0)},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const V& h = handle(root, i);
    EXPECT_EQ(h.fields.style.position, fl::Position::Absolute) << i;
    EXPECT_FLOAT_EQ(px(h.fields.style.inset.left), want[i].at.x - 5) << i;
    EXPECT_FLOAT_EQ(px(h.fields.style.inset.top), want[i].at.y - 5) << i;
    EXPECT_EQ(px(h.fields.style.size.width), 10.0f);
    EXPECT_EQ(px(h.fields.style.size.height), 10.0f);
    EXPECT_EQ(h.fields.radius, 5.0);
    EXPECT_EQ(h.fields.background, kPal.output_pin);
    ASSERT_TRUE(h.fields.semantics);
    EXPECT_EQ(h.fields.semantics->role, view::Role::Button);
    EXPECT_EQ(h.fields.semantics->label->view(), "↔");
    EXPECT_FALSE(h.fields.rare->drag_payload);
    const Opt got = drag_of(h)(DragPhase::End, 0, 0);
    ASSERT_TRUE(got) << i;
    EXPECT_EQ(got->kind, want[i].report.kind) << i;
    ASSERT_EQ(got->args.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j)
      EXPECT_NEAR(got->args[j], want[i].report.args[j], 1e-6) << i << " " << j;
  }
}

TEST(EdgeEditing, WhatAReleasedHandleReports) {
  // Edge 0 runs from node 1 (its source end at (190, 23)) to node 2 (its
  // target end at (400, 23)).
  struct Case {
    const char* what;
    ExtremoArista end;
    Vec2f to;  // where the end is released, pixels
    bool with_reattach;
    Msg want;
  } cases[] = {
      {"over the other end's node alone",
       Fuente,
       {450, 5},
       true,
       end_drag(0, Fuente, true, 450, 5)},
      {"over the other end's node, a node under it",
       Fuente,
       {450, 30},
       true,
       reattach(0, Fuente, 3, 70.0f / 190, 20.0f / 46)},
      {"over two overlapping nodes: the later",
       Fuente,
       {60, 230},
       true,
       reattach(0, Fuente, 5, 10.0f / 190, 10.0f / 46)},
      {"on the top-left corner", Fuente, {50, 220}, true, reattach(0, Fuente, 5, 0, 0)},
      {"on the bottom-right corner", Fuente, {240, 266}, true, reattach(0, Fuente, 5, 1, 1)},
      {"just past the corner",
       Fuente,
       {240.25f, 266},
       true,
       end_drag(0, Fuente, true, 240.25f, 266)},
      {"over nothing", Fuente, {1000, 1000}, true, end_drag(0, Fuente, true, 1000, 1000)},
      {"over a node, without on_edge_reattach",
       Fuente,
       {60, 230},
       false,
       end_drag(0, Fuente, true, 60, 230)},
      {"target end over the source's node",
       Destino,
       {10, 10},
       true,
       end_drag(0, Destino, true, 10, 10)},
      {"target end back on its own node",
       Destino,
       {500, 40},
       true,
       reattach(0, Destino, 2, 100.0f / 190, 40.0f / 46)},
  };
  for (const Case& c : cases) {
    V root = nodegraph_view_spec_ext(graph(), extras(true, c.with_reattach));
    const Vec2f from = c.end == Fuente ? Vec2f{190, 23} : Vec2f{400, 23};
    const V& h = handle(root, c.end == Fuente ? 0 : 1);
    auto [moved, released] = drag_and_release(h, c.to.x - from.x, c.to.y - from.y);
    EXPECT_EQ(moved, end_drag(0, c.end, false, c.to.x, c.to.y)) << c.what;
    ASSERT_TRUE(released) << c.what;
    EXPECT_EQ(released->kind, c.want.kind) << c.what;
    for (std::size_t j = 0; j < c.want.args.size(); ++j)
      EXPECT_NEAR(released->args.at(j), c.want.args[j], 1e-6) << c.what << " " << j;
  }
}

TEST(EdgeEditing, WithoutOnEdgeEndDragOnlyReattachReports) {
  V root = nodegraph_view_spec_ext(graph(), extras(false, true));
  auto [moved, released] = drag_and_release(handle(root, 0), 800, 800);
  EXPECT_FALSE(moved);
  EXPECT_FALSE(released);
  V again = nodegraph_view_spec_ext(graph(), extras(false, true));
  EXPECT_EQ(drag_and_release(handle(again, 0), 60 - 190, 230 - 23).second,
            reattach(0, Fuente, 5, 10.0f / 190, 10.0f / 46));
}

TEST(EdgeEditing, DeltasInPixelsCellInGraphUnits) {
  Spec s;
  s.metrics.editable_edges = true;
  s.zoom = 2.0f;
  s.pan = {10, 20};
  // On screen: node 1 at (10, 20), node 2 at (410, 20), node 3 at (10, 220),
  // each 380 × 86.
  s.nodes = {node(1, 0, 0), node(2, 200, 0), node(3, 0, 100)};
  s.edges = {{1, 2}};
  V root = nodegraph_view_spec_ext(std::move(s), extras(true, true));
  const V& src = root.fields.children.at(4);
  const V& dst = root.fields.children.at(5);
  EXPECT_EQ(px(src.fields.style.inset.left), 385.0f);  // (390, 63), 5 px off at any zoom
  EXPECT_EQ(px(src.fields.style.inset.top), 58.0f);
  // The source end starts at (190, 21.5) graph units; 100 and 10 pixels are
  // 50 and 5 units.
  EXPECT_EQ(drag_of(src)(DragPhase::Move, 100, 10), end_drag(0, Fuente, false, 240, 26.5f));
  EXPECT_EQ(drag_of(src)(DragPhase::Move, 2, -2), end_drag(0, Fuente, false, 241, 25.5f));
  // The target end from (200, 21.5) to (50, 121.5): on screen (110, 263),
  // inside node 3.
  EXPECT_EQ(drag_of(dst)(DragPhase::Move, -300, 200), end_drag(0, Destino, false, 50, 121.5f));
  const Opt r = drag_of(dst)(DragPhase::End, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, "reattach");
  EXPECT_EQ(r->args[2], 3.0);
  EXPECT_NEAR(r->args[3], 100.0 / 380, 1e-6);
  EXPECT_NEAR(r->args[4], 43.0 / 86, 1e-6);
}

TEST(EdgeEditing, TheDraggedEndIsDrawnAndStartsAtTheCallersPosition) {
  Extras x = extras(true, true);
  x.dragging_end = EdgeEndDrag{0, Destino, 300, 100};
  Spec s = graph();
  s.pan = {5, 5};
  V root = nodegraph_view_spec_ext(std::move(s), std::move(x));
  ASSERT_EQ(root.fields.children.size(), 1 + kNodes + 2 + 1);
  // The source end stays on its node; the target end is at the pointer.
  EXPECT_EQ(px(handle(root, 0).fields.style.inset.left), 190.0f);
  EXPECT_EQ(px(handle(root, 1).fields.style.inset.left), 300.0f);
  EXPECT_EQ(px(handle(root, 1).fields.style.inset.top), 100.0f);
  EXPECT_EQ(drag_of(handle(root, 1))(DragPhase::Move, 1, 1), end_drag(0, Destino, false, 301, 101));

  // The preview, last and above all: from the fixed source end to the
  // dragged point, dashed, in the drop-hover colour.
  const V& preview = root.fields.children.back();
  ASSERT_TRUE(preview.fields.paint_with);
  EXPECT_FALSE(preview.fields.rare);  // it takes no pointer events
  WirePainted want;
  want.color = kPal.drop_hover;
  want.from = {195, 28};
  want.to = {305, 105};
  want.dir_from = 1;
  want.dir_to = -1;
  want.dashed = true;
  scene::Scene got, expected;
  paint_wires(expected, {0, 0}, std::vector{want}, 1.6f, 0.0f);
  static text::TypesetterParley ts;
  (*preview.fields.paint_with)(got, ts, view::PaintRect{0, 0, 800, 600});
  EXPECT_EQ(got.encoding().path_data, expected.encoding().path_data);
  EXPECT_EQ(got.encoding().draw_data, expected.encoding().draw_data);
}

// The preview record: dashed, in the drop-hover colour, leaving `from`
// rightwards (+1) or leftwards (−1).
WirePainted preview(Vec2f from, Vec2f to, float dir) {
  return WirePainted{kPal.drop_hover, from, to, dir, -dir, false, true, std::nullopt};
}

TEST(EdgeEditing, PreviewCurve) {
  const std::vector<EdgeGeometry> g{{{10, 20}, {300, 40}, 3}};
  const auto bad_end = static_cast<ExtremoArista>(9);
  struct Case {
    const char* what;
    EdgeEndDrag drag;
    float zoom;
    std::optional<WirePainted> want;
  } cases[] = {
      {"target end right of the source", {3, Destino, 100, 50}, 1, preview({10, 20}, {105, 56}, 1)},
      {"target end left of the source", {3, Destino, 0, 50}, 1, preview({10, 20}, {5, 56}, -1)},
      {"source end straight above", {3, Fuente, 147.5f, 0}, 2, preview({300, 40}, {300, 6}, 1)},
      {"zoom below 1", {3, Fuente, 10, 10}, 0.5f, preview({300, 40}, {10, 11}, -1)},
      {"an edge not drawn", {2, Fuente, 0, 0}, 1, std::nullopt},
      {"an index past every list", {~std::uint64_t{0}, Fuente, 0, 0}, 1, std::nullopt},
      {"an end that is neither", {3, bad_end, 0, 0}, 1, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edge_drag_preview(g, c.drag, {5, 6}, c.zoom, kPal.drop_hover), c.want) << c.what;
}

TEST(EdgeEditing, PreviewTakesTheGeometryOfItsOwnEdge) {
  // Edge 0 names an absent node and has no geometry, so edge 1's entry comes
  // first in the list and edge 2's second.
  const auto build = [](std::uint64_t k) {
    Spec s = graph();
    s.edges = {{9, 1}, {1, 2}, {4, 5}};
    Extras x = extras(true, true);
    x.dragging_end = EdgeEndDrag{k, Destino, 700, 300};
    return nodegraph_view_spec_ext(std::move(s), std::move(x));
  };
  const auto preview_start = [](const V& root) -> std::optional<std::vector<double>> {
    if (root.fields.children.size() != 1 + kNodes + 4 + 1) return std::nullopt;
    scene::Scene sc;
    static text::TypesetterParley ts;
    (*root.fields.children.back().fields.paint_with)(sc, ts, view::PaintRect{0, 0, 1, 1});
    const auto& pd = sc.encoding().path_data;
    // The move-to point.
    return std::vector<double>{scene::bits_f32(pd.at(0)), scene::bits_f32(pd.at(1))};
  };
  // Edge 1 starts on node 1 at (190, 23); edge 2 on node 4 at (152.5, 246).
  EXPECT_EQ(preview_start(build(1)), (std::vector<double>{190, 23}));
  EXPECT_EQ(preview_start(build(2)), (std::vector<double>{152.5, 246}));
  // Edge 0 is not drawn, 3 does not exist: handles, but no preview.
  for (std::uint64_t k : {0u, 3u}) {
    V root = build(k);
    EXPECT_EQ(root.fields.children.size(), 1 + kNodes + 4) << k;
  }
}

TEST(EdgeEditing, BadInputNamesNoWrongEdge) {
  // NaN and infinite deltas leave the cell where it was.
  {
    V root = nodegraph_view_spec_ext(graph(), extras(true, false));
    const V& h = handle(root, 0);
    EXPECT_EQ(drag_of(h)(DragPhase::Move, nan, 5), end_drag(0, Fuente, false, 190, 28));
    EXPECT_EQ(drag_of(h)(DragPhase::Move, inf, -inf), end_drag(0, Fuente, false, 190, 28));
    EXPECT_EQ(drag_of(h)(DragPhase::Move, 3.4e38f, 0), end_drag(0, Fuente, false, 3.4e38f, 28));
    EXPECT_EQ(drag_of(h)(DragPhase::Move, 3.4e38f, 0), end_drag(0, Fuente, false, 3.4e38f, 28));
    EXPECT_EQ(drag_of(h)(DragPhase::End, nan, nan), end_drag(0, Fuente, true, 3.4e38f, 28));
  }
  // A phase byte other than 0 ends the drag.
  {
    V root = nodegraph_view_spec_ext(graph(), extras(true, true));
    EXPECT_EQ(drag_of(handle(root, 0))(static_cast<DragPhase>(7), 60 - 190, 230 - 23),
              reattach(0, Fuente, 5, 10.0f / 190, 10.0f / 46));
  }
  // A dragged end past the edges, or with an end that is neither, moves no
  // handle.
  for (EdgeEndDrag bad :
       {EdgeEndDrag{1, Fuente, 300, 100}, EdgeEndDrag{~std::uint64_t{0}, Destino, 3, 4},
        EdgeEndDrag{0, static_cast<ExtremoArista>(9), 300, 100}}) {
    Extras x = extras(true, true);
    x.dragging_end = bad;
    V root = nodegraph_view_spec_ext(graph(), std::move(x));
    EXPECT_EQ(px(handle(root, 0).fields.style.inset.left), 185.0f);
    EXPECT_EQ(px(handle(root, 1).fields.style.inset.left), 395.0f);
    EXPECT_EQ(drag_of(handle(root, 1))(DragPhase::Move, 0, 0),
              end_drag(0, Destino, false, 400, 23));
  }
  // A NaN release point hits no node.
  const NodeRect r{1, 0, 0, 10, 10};
  EXPECT_EQ(node_under(std::span(&r, 1), {nan, 5}, 0), std::nullopt);
  EXPECT_EQ(node_under(std::span(&r, 1), {5, 5}, 0), 0u);
  const NodeRect odd{1, nan, 0, 10, 10};
  EXPECT_EQ(node_under(std::span(&odd, 1), {5, 5}, 0), std::nullopt);
}

TEST(EdgeEditing, NodeRectsUseTheBuildsHeights) {
  const std::vector<NodeSpec> nodes{node(1, 5, 6), node(2, 7, 8)};
  NodegraphMetrics m = NodegraphMetrics{}.zoomed(2);
  const std::vector<float> heights{-30};  // a negative body enters unchanged
  EXPECT_EQ(node_rects(nodes, heights, m),
            (std::vector<NodeRect>{{1, 5, 6, 380, -30}, {2, 7, 8, 380, 86}}));
}

TEST(EdgeEditing, DragCellKeepsBitPatterns) {
  const DragCell c({-0.0f, 1e-45f});
  EXPECT_TRUE(std::signbit(c.get().x));
  EXPECT_EQ(c.get().y, 1e-45f);
  const DragCell copy(c);
  c.add(1, 1);
  EXPECT_EQ(copy.get().y, 1e-45f);  // a copy is its own cell
  EXPECT_EQ(c.get(), (Vec2f{1, 1}));
}

TEST(EdgeEditing, TheHandlerIsSharedAcrossThreads) {
  // Only the UI thread drags, but the handler type is shareable; a drag from
  // another thread still sums every event.
  V root = nodegraph_view_spec_ext(graph(), extras(true, false));
  auto cb = handle(root, 0).fields.rare->draggable;
  std::thread t([cb] {
    for (int i = 0; i < 100; ++i) (*cb)(DragPhase::Move, 1, 0);
  });
  t.join();
  EXPECT_EQ((*cb)(DragPhase::End, 0, 0), end_drag(0, Fuente, true, 290, 23));
}

TEST(EdgeEditing, MountedOverlaysAndHandlesTakeThePointer) {
  Spec s = graph();
  s.nodes = {node(1, 0, 0), node(2, 400, 0)};
  s.nodes[1].inputs = {"a"};
  V root = nodegraph_view_spec_ext(std::move(s), extras(true, true));
  layout::LayoutTree tree;
  auto m = mount::mount(tree, std::move(root));
  auto lay = tree.compute(m.root, 800, 400);
  ASSERT_TRUE(lay.has_value());
  // Node 2's input pin circle is centred on (400, 31): the overlay above it
  // takes the drop, carrying output 0 of node 2 when dragged.
  const auto drop = hit::hit_test_drop(m.nodes, *lay, 401, 31);
  ASSERT_TRUE(drop);
  const auto& overlay = m.nodes[*drop].rare();
  EXPECT_EQ(overlay.drag_payload, std::uint64_t{2} << 32);
  EXPECT_EQ((*overlay.on_drop)(pin_payload(1, 0)), (Msg{"connect", {1, 0, 2, 0}}));
  // The title bar still drags the node: the overlay starts below it.
  EXPECT_FALSE(hit::hit_test_drop(m.nodes, *lay, 450, 10));
  // The source end's handle on node 1's right border, above the overlay.
  const auto grab = hit::hit_test_click(m.nodes, *lay, 192, 24);
  ASSERT_TRUE(grab);
  ASSERT_TRUE(m.nodes[*grab].semantics);
  EXPECT_EQ(m.nodes[*grab].semantics->label->view(), "↔");
}

}  // namespace edge_editing_cases
}  // namespace
}  // namespace mirvane::widgets::nodegraph
