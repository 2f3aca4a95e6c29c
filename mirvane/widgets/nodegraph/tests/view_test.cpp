/*
 * Builds canvases from small graph specs and inspects the resulting view tree field by field,
 * without laying it out; where curves matter, it runs the layer's painter and compares path data.
 * Most tests start from a spec whose callbacks turn their arguments into a Msg, change a few
 * fields, build the root and reach a box, its title or its pins through index helpers. Calling a
 * handler found in the tree then shows which units and ids reach the caller. The later tests build
 * one graph in two ways and require the same boxes and curves from both.
 */
#include "mirvane/widgets/nodegraph/view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/nodegraph/tests/msg.hpp"

namespace mirvane::widgets::nodegraph {
namespace {

using testing::Msg;
using V = view::View<Msg>;
using Spec = NodegraphSpec<Msg>;
using Opt = std::optional<Msg>;
namespace fl = platform::flexlayout;
using view::make_callback;

// Msg keeps its numbers as doubles. Widening a float is exact, so results such as 5 or -2 can be
// compared with ==.
double d(float f) { return static_cast<double>(f); }

// The title is derived from the id, so node(7, ...) is called "n7", which the label checks rely
// on. x and y are graph units, before zoom and pan. Left out, the pin lists are empty.
NodeSpec node(std::uint32_t id, float x, float y, std::vector<std::string> ins = {},
              std::vector<std::string> outs = {}) {
  NodeSpec n;
  n.title = "n" + std::to_string(id);
  n.id = id;
  n.x = x;
  n.y = y;
  n.inputs = std::move(ins);
  n.outputs = std::move(outs);
  return n;
}

// Every callback set, each reporting its arguments.
Spec full_spec() {
  Spec s;
  s.on_node_drag = make_callback<Opt(std::uint32_t, DragPhase, float, float)>(
      [](std::uint32_t id, DragPhase ph, float dx, float dy) -> Opt {
        // The phase is reduced to 1 for End and 0 for any other value, so a message tells whether
        // the drag has finished but not which earlier phase it was in. The pan message does the
        // same.
        return Msg{"drag", {double(id), double(ph == DragPhase::End), d(dx), d(dy)}};
      });
  s.on_connect = make_callback<Opt(std::uint32_t, std::uint16_t, std::uint32_t, std::uint16_t)>(
      [](std::uint32_t a, std::uint16_t ap, std::uint32_t b, std::uint16_t bp) -> Opt {
        return Msg{"connect", {double(a), double(ap), double(b), double(bp)}};
      });
  s.on_node_right_click = make_callback<Opt(std::uint32_t)>([](std::uint32_t id) -> Opt {
    return Msg{"right", {double(id)}};
  });
  s.on_node_click = make_callback<Opt(std::uint32_t)>([](std::uint32_t id) -> Opt {
    return Msg{"click", {double(id)}};
  });
  s.on_pan =
      make_callback<Opt(DragPhase, float, float)>([](DragPhase ph, float dx, float dy) -> Opt {
        return Msg{"pan", {double(ph == DragPhase::End), d(dx), d(dy)}};
      });
  s.on_wheel = make_callback<Opt(float)>([](float dy) -> Opt { return Msg{"wheel", {d(dy)}}; });
  // This one is a ready message rather than a callback, so it cannot carry a position.
  s.on_background_click = Msg{"background", {}};
  return s;
}

// The spec is moved from, so a test that still needs its edges or nodes must read them before this
// call.
V build(Spec s) { return nodegraph_view_spec_ext(std::move(s), NodegraphExtras<Msg>{}); }

// Child 0 of the root is the background layer, so box i is child i + 1. The result refers into the
// root, which must outlive it, and at() throws when the box was not built instead of reading past
// the end.
const V& box(const V& root, std::size_t i) { return root.fields.children.at(i + 1); }
// Inside a box the order is fixed: title first, pins second, and the body third when there is one.
const V& title_of(const V& b) { return b.fields.children.at(0); }
const V& pins_of(const V& b) { return b.fields.children.at(1); }

// A percentage or an automatic length would also have a numeric value, so the unit is checked
// before the number is used. The check is not fatal: the value is returned even when the unit is
// wrong.
float px(const fl::Length& l) {
  EXPECT_EQ(l.unit, fl::Unit::Px);
  return l.value;
}

TEST(NodegraphView, EmptyGraphIsTheRootWithAPainterlessLayer) {
  const NodegraphPalette pal;
  V root = build(full_spec());
  ASSERT_EQ(root.fields.children.size(), 1u);
  const V& layer = root.fields.children[0];
  // With no wires or edges there is nothing to stroke, so the layer gets no painter, yet it still
  // has to exist to receive background clicks.
  EXPECT_FALSE(layer.fields.paint_with);
  EXPECT_EQ(layer.fields.style.position, fl::Position::Absolute);
  EXPECT_EQ(layer.fields.style.size.width, fl::Length::percent(100));
  EXPECT_EQ(layer.fields.on_click, (Msg{"background", {}}));
  EXPECT_EQ(root.fields.background, pal.background);
  EXPECT_TRUE(root.fields.clip);
  EXPECT_EQ(root.fields.style.position, fl::Position::Relative);
  EXPECT_EQ(root.fields.style.size.height, fl::Length::percent(100));
}

// The layer covers the canvas above the root, so a press on the background
// lands on it: it carries the pan (by the drag's deltas) and, at the press,
// the background click. Without a pan handler it only clicks.
TEST(NodegraphView, TheBackgroundLayerPansAndClicks) {
  V root = build(full_spec());
  const auto* rare = root.fields.children[0].fields.rare.get();
  ASSERT_NE(rare, nullptr);
  ASSERT_TRUE(rare->draggable_at);
  ASSERT_TRUE(rare->on_click_at);
  // The handler gets two further numbers after the deltas, 300 and 200 here. They do not reach the
  // message: a pan reports only the phase and the movement.
  EXPECT_EQ((*rare->draggable_at)(DragPhase::Move, 10, -4, 300, 200), (Msg{"pan", {0, 10, -4}}));
  EXPECT_EQ((*rare->draggable_at)(DragPhase::End, 0, 0, 300, 200), (Msg{"pan", {1, 0, 0}}));
  EXPECT_EQ((*rare->on_click_at)(1, 2, 3, 4), (Msg{"background", {}}));

  Spec sin = full_spec();
  // An empty callback takes away the drag handler and the positioned click with it; the plain
  // on_click checked below is what remains.
  sin.on_pan = {};
  V quieto = build(std::move(sin));
  const V& layer = quieto.fields.children[0];
  EXPECT_EQ(layer.fields.on_click, (Msg{"background", {}}));
  // rare may be absent altogether, so the pointer is tested before the handlers behind it.
  EXPECT_FALSE(layer.fields.rare &&
               (layer.fields.rare->draggable_at || layer.fields.rare->on_click_at));
}

TEST(NodegraphView, BoxInsetsSizesAndPinRows) {
  // Zoom 2 and an uneven pan keep the two apart: a position is scaled first and then shifted, and
  // a pan that was scaled too would give 30 instead of 20 for the left inset. Two inputs against
  // one output make the box two rows tall, since inputs and outputs share rows.
  Spec s = full_spec();
  s.zoom = 2.0f;
  s.pan = {10.0f, 20.0f};
  s.nodes.push_back(node(7, 5, 7, {"a", "b"}, {"x"}));
  const NodegraphPalette pal;
  V root = build(std::move(s));
  ASSERT_EQ(root.fields.children.size(), 2u);
  const V& b = box(root, 0);
  EXPECT_EQ(b.fields.style.position, fl::Position::Absolute);
  EXPECT_EQ(px(b.fields.style.inset.left), 20.0f);  // 5 × 2 + 10
  EXPECT_EQ(px(b.fields.style.inset.top), 34.0f);   // 7 × 2 + 20
  EXPECT_EQ(px(b.fields.style.size.width), 380.0f);
  // (22 + 18 × 2) × 2 + 6: the 6 is pixels at any zoom.
  EXPECT_EQ(px(b.fields.style.size.height), 122.0f);
  EXPECT_EQ(b.fields.radius, 8.0);
  EXPECT_EQ(b.fields.background, pal.node_fill);
  ASSERT_TRUE(b.fields.semantics);
  EXPECT_EQ(b.fields.semantics->role, view::Role::ListItem);
  EXPECT_EQ(b.fields.semantics->label->view(), "n7");
  // A selection, not a toggle.
  EXPECT_EQ(b.fields.semantics->selected, false);
  EXPECT_FALSE(b.fields.semantics->checked);
  ASSERT_TRUE(b.fields.rare->shadow);
  EXPECT_EQ(b.fields.rare->shadow->blur, 12.0);
  // The shadow's drop follows its blur: 0.22 × 12 is 2.64 pixels. The tolerance absorbs the
  // rounding of that product.
  EXPECT_NEAR(b.fields.rare->shadow->offset.y, 0.22 * 12, 1e-6);
  EXPECT_FLOAT_EQ(b.fields.rare->shadow->color.a, 90.0f / 255.0f);
  EXPECT_FALSE(b.fields.rare->border);
  ASSERT_EQ(b.fields.children.size(), 2u);  // no body

  const V& t = title_of(b);
  EXPECT_EQ(t.fields.style.position, fl::Position::Relative);
  EXPECT_EQ(t.fields.style.size.width, fl::Length::percent(100));
  EXPECT_EQ(px(t.fields.style.size.height), 44.0f);
  EXPECT_EQ(px(t.fields.style.padding.left), 8.0f);
  EXPECT_EQ(px(t.fields.style.padding.right), 8.0f);
  EXPECT_EQ(px(t.fields.style.padding.top), 0.0f);
  EXPECT_EQ(t.fields.style.flex_shrink, 0.0f);
  EXPECT_EQ(t.fields.background, pal.header_fill);
  EXPECT_EQ(t.fields.text->text, "n7");
  EXPECT_EQ(t.fields.text->size, 22.0f);
  EXPECT_EQ(t.fields.text->align, 0);
  EXPECT_EQ(t.fields.text->color, pal.title_text);

  const V& p = pins_of(b);
  // The pin area starts where the title bar ends, 22 × 2 = 44, and reaches the box's bottom
  // because there is no body to leave room for.
  EXPECT_EQ(px(p.fields.style.inset.top), 44.0f);
  EXPECT_EQ(px(p.fields.style.inset.bottom), 0.0f);
  ASSERT_EQ(p.fields.children.size(), 3u);  // a, b, then x
  // Inputs come first in the child list, then outputs, but each side counts its rows from the top.
  // So x, the third child, has top 0 beside a, while b is one row of 18 × 2 = 36 lower.
  struct Row {
    float top;
    bool output;
    std::string label;
  } rows[] = {{0, false, "a"}, {36, false, "b"}, {0, true, "x"}};
  for (std::size_t i = 0; i < 3; ++i) {
    const V& row = p.fields.children[i];
    EXPECT_EQ(px(row.fields.style.inset.top), rows[i].top) << i;
    EXPECT_EQ(px(row.fields.style.size.height), 36.0f);
    const V& label = row.fields.children.at(0);
    const V& circle = row.fields.children.at(1);
    EXPECT_EQ(label.fields.text->text, rows[i].label);
    EXPECT_EQ(label.fields.text->size, 20.0f);
    EXPECT_EQ(label.fields.text->align, rows[i].output ? 2 : 0);
    EXPECT_EQ(label.fields.text->color, pal.pin_text);
    EXPECT_EQ(px(label.fields.style.inset.left), 24.0f);  // 2r + 4
    EXPECT_EQ(px(label.fields.style.inset.right), 24.0f);
    EXPECT_EQ(px(circle.fields.style.size.width), 20.0f);
    EXPECT_EQ(circle.fields.radius, 10.0);
    EXPECT_EQ(px(circle.fields.style.inset.top), 8.0f);  // (36 − 20) / 2
    if (rows[i].output) {
      // Minus the radius of 10 puts the circle's centre on the box's edge, half of it outside. The
      // opposite inset stays automatic because the width is already given.
      EXPECT_EQ(px(circle.fields.style.inset.right), -10.0f);
      EXPECT_TRUE(circle.fields.style.inset.left.is_auto());
      EXPECT_EQ(circle.fields.background, pal.output_pin);
      // The payload names the pin by itself: node id in the high 32 bits, pin index in the low
      // ones. A drop target needs nothing else to know the source.
      EXPECT_EQ(circle.fields.rare->drag_payload, (std::uint64_t{7} << 32) | 0u);
      // Dragging an output yields no message while it moves; the connection is reported by the
      // input that receives the drop.
      EXPECT_FALSE((*circle.fields.rare->draggable)(DragPhase::Move, 3, 4));
      EXPECT_FALSE(circle.fields.rare->on_drop);
    } else {
      EXPECT_EQ(px(circle.fields.style.inset.left), -10.0f);
      EXPECT_TRUE(circle.fields.style.inset.right.is_auto());
      EXPECT_EQ(circle.fields.background, pal.input_pin);
      EXPECT_EQ(circle.fields.rare->drop_hover_fill, pal.drop_hover);
      EXPECT_FALSE(circle.fields.rare->drag_payload);
    }
  }
}

TEST(NodegraphView, HandlersReportGraphUnitsAndPins) {
  Spec s = full_spec();
  s.zoom = 2.0f;
  // Two pins on both sides let the indices differ from 0. In the pin list a and b are children 0
  // and 1, x and y are 2 and 3, so child 3 is output 1.
  s.nodes.push_back(node(3, 0, 0, {"a", "b"}, {"x", "y"}));
  V root = build(std::move(s));
  const V& b = box(root, 0);
  EXPECT_EQ(b.fields.on_click, (Msg{"click", {3}}));
  const auto& tr = *title_of(b).fields.rare;
  EXPECT_EQ(tr.on_right_click, (Msg{"right", {3}}));
  // Node drags are divided by the zoom so that the caller can add them to graph positions
  // directly: 10 / 2 = 5 and -4 / 2 = -2.
  EXPECT_EQ((*tr.draggable)(DragPhase::Move, 10, -4), (Msg{"drag", {3, 0, 5, -2}}));
  EXPECT_EQ((*tr.draggable)(DragPhase::End, 0, 0), (Msg{"drag", {3, 1, 0, 0}}));

  const auto& pins = pins_of(b).fields.children;
  const auto& drop_b = pins.at(1).fields.children.at(1).fields.rare->on_drop;
  // Output 1 of this same node onto its input 1: connected; refusing is the
  // caller's business.
  const std::uint64_t own = *pins.at(3).fields.children.at(1).fields.rare->drag_payload;
  EXPECT_EQ(own, (std::uint64_t{3} << 32) | 1u);
  EXPECT_EQ((*drop_b)(own), (Msg{"connect", {3, 1, 3, 1}}));
  // The pin index is the payload's low 16 bits; the source its high 32.
  EXPECT_EQ((*drop_b)((std::uint64_t{0xFFFFFFFF} << 32) | 0x12345u),
            (Msg{"connect", {4294967295.0, 0x2345, 3, 1}}));

  // The pan is itself in pixels, so its deltas pass through undivided even at zoom 2. Contrast
  // this with the node drag above, where the same 10 became 5.
  EXPECT_EQ((*root.fields.rare->draggable)(DragPhase::Move, 10, -4), (Msg{"pan", {0, 10, -4}}));
  // Only the vertical part of the scroll is reported; the 3 is dropped.
  EXPECT_EQ((*root.fields.rare->on_scroll)(3, -7), (Msg{"wheel", {-7}}));
}

TEST(NodegraphView, WideIdsKeepTheirHighBitsInThePayload) {
  Spec s = full_spec();
  // The largest id fills all 32 high bits. It has to be widened to 64 bits before it is shifted,
  // or those bits would be lost and the payload could not name the node.
  s.nodes.push_back(node(0xFFFFFFFFu, 0, 0, {}, {"o"}));
  V root = build(std::move(s));
  const auto& out = pins_of(box(root, 0)).fields.children.at(0).fields.children.at(1);
  EXPECT_EQ(out.fields.rare->drag_payload, 0xFFFFFFFF00000000u);
}

TEST(NodegraphView, WithoutOptionalCallbacksNothingIsAttached) {
  Spec s;
  s.nodes.push_back(node(1, 0, 0, {"a"}, {}));
  V root = build(std::move(s));
  // An unset callback must leave no handler behind, not one that returns nothing.
  EXPECT_FALSE(root.fields.rare);
  EXPECT_FALSE(root.fields.children[0].fields.on_click);
  const V& b = box(root, 0);
  EXPECT_FALSE(b.fields.on_click);
  // No drag handler and no drop target without the required callbacks.
  EXPECT_FALSE(title_of(b).fields.rare);
  EXPECT_FALSE(pins_of(b).fields.children[0].fields.children[1].fields.rare);
}

// The boxes are the items of one list; each gives what it holds as its
// description, an error as invalid; a selection the caller says the keys
// are not on is not focused.
TEST(NodegraphView, ItemsOfAListWithWhatTheyHold) {
  Spec s = full_spec();
  s.nodes = {node(1, 0, 0), node(2, 0, 0)};
  s.nodes[0].description = "98 N";
  s.nodes[1].description = "unidades incompatibles";
  s.nodes[1].invalid = true;
  s.is_selected = [](std::uint32_t id) { return id == 2; };
  // Node 2 remains selected; only its focus is withheld. The next test leaves this field at its
  // default and finds the selected box focused as well.
  s.selection_focused = false;
  V root = build(std::move(s));
  ASSERT_TRUE(root.fields.semantics);
  EXPECT_EQ(root.fields.semantics->role, view::Role::List);
  const auto& uno = *box(root, 0).fields.semantics;
  const auto& dos = *box(root, 1).fields.semantics;
  EXPECT_EQ(uno.description->view(), "98 N");
  EXPECT_FALSE(uno.invalid);
  EXPECT_EQ(dos.description->view(), "unidades incompatibles");
  EXPECT_EQ(dos.invalid, true);
  EXPECT_EQ(dos.selected, true);
  EXPECT_FALSE(dos.focused);
}

TEST(NodegraphView, SelectionAndColourOverrides) {
  Spec s = full_spec();
  s.nodes = {node(1, 0, 0), node(2, 0, 0)};
  s.is_selected = [](std::uint32_t id) { return id == 2; };
  const Color red{1, 0, 0, 1};
  const Color green{0, 1, 0, 1};
  s.node_colors = [&](std::uint32_t id) -> std::optional<NodeColors> {
    // Overrides fall back at two levels. No value at all leaves node 2 with the palette, and the
    // empty middle entry leaves only node 1's title bar with it, while its fill turns red and its
    // title text green.
    if (id != 1) return std::nullopt;
    return NodeColors{red, std::nullopt, green};
  };
  const NodegraphPalette pal;
  V root = build(std::move(s));
  const V& one = box(root, 0);
  const V& two = box(root, 1);
  EXPECT_EQ(one.fields.background, red);
  EXPECT_EQ(title_of(one).fields.background, pal.header_fill);
  EXPECT_EQ(title_of(one).fields.text->color, green);
  EXPECT_EQ(one.fields.semantics->selected, false);
  EXPECT_FALSE(one.fields.rare->border);
  EXPECT_EQ(two.fields.background, pal.node_fill);
  EXPECT_EQ(two.fields.semantics->selected, true);
  EXPECT_EQ(two.fields.semantics->focused, true);
  ASSERT_TRUE(two.fields.rare->border);
  EXPECT_EQ(two.fields.rare->border->width, 2.0);  // pixels at any zoom
  EXPECT_EQ(two.fields.rare->border->color, pal.wire);
}

TEST(NodegraphView, ZeroZoomPutsEveryNodeOnThePan) {
  Spec s = full_spec();
  s.zoom = 0.0f;
  s.pan = {30.0f, 40.0f};
  s.nodes = {node(1, 100, 200), node(2, -50, 7, {"a"})};
  V root = build(std::move(s));
  // The smallest zoom used for sizes and for division is float's machine epsilon, 2^-23. Positions
  // use the zoom as given: with epsilon, 100 × eps would add about 0.000012 to the pan of 30,
  // enough to change the float, and the exact comparisons below would fail.
  const float eps = 1.1920929e-7f;
  for (std::size_t i = 0; i < 2; ++i) {
    const V& b = box(root, i);
    EXPECT_EQ(px(b.fields.style.inset.left), 30.0f);
    EXPECT_EQ(px(b.fields.style.inset.top), 40.0f);
    EXPECT_FLOAT_EQ(px(b.fields.style.size.width), 190.0f * eps);
    // The 40 is one title bar and one pin row, 22 + 18, scaled almost to nothing. The 6 is not
    // scaled, so the box keeps that height.
    EXPECT_FLOAT_EQ(px(b.fields.style.size.height), 40.0f * eps + 6.0f);
  }
  const auto msg = (*title_of(box(root, 0)).fields.rare->draggable)(DragPhase::Move, 1, 0);
  ASSERT_TRUE(msg);
  // args holds the id, the phase, then dx. One pixel divided by epsilon is 8388608 graph units:
  // huge, but finite, where a division by the raw zoom would give infinity.
  EXPECT_FLOAT_EQ(static_cast<float>(msg->args[2]), 1.0f / eps);
  // No shadow blur worth drawing is still a shadow above 0.
  EXPECT_TRUE(box(root, 0).fields.rare->shadow);
}

TEST(NodegraphView, NaNZoomDividesByTheSmallest) {
  Spec s = full_spec();
  // Comparisons with NaN are false, so a floor can let it through depending on how it is written.
  // The width shows that the result is epsilon and not NaN.
  s.zoom = std::nanf("");
  s.nodes = {node(1, 0, 0)};
  V root = build(std::move(s));
  EXPECT_FLOAT_EQ(px(box(root, 0).fields.style.size.width), 190.0f * 1.1920929e-7f);
}

TEST(NodegraphView, PinlessNodeIsOneRowTallAndBodiesAdd) {
  Spec s = full_spec();
  s.zoom = 1.5f;
  s.nodes = {node(1, 0, 0), node(2, 0, 0), node(3, 0, 0), node(4, 0, 0)};
  int calls = 0;
  s.node_body = [&](std::uint32_t id, float zoom) -> std::optional<std::pair<V, float>> {
    ++calls;
    EXPECT_EQ(zoom, 1.5f);
    if (id == 1) return std::nullopt;
    // Node 2 gets an ordinary body, node 3 a negative height and node 4 NaN, while node 1 has
    // returned no body at all.
    const float h = id == 2 ? 30.0f : id == 3 ? -100.0f : std::nanf("");
    return std::pair{V().background(Color{1, 1, 1, 1}), h};
  };
  V root = build(std::move(s));
  EXPECT_EQ(calls, 8);  // twice per node: heights, then boxes
  // A node without pins is still given one row: 40 × 1.5 + 6 = 66.
  const float h = 40.0f * 1.5f + 6.0f;
  EXPECT_FLOAT_EQ(px(box(root, 0).fields.style.size.height), h);
  EXPECT_EQ(box(root, 0).fields.children.size(), 2u);

  const V& with_body = box(root, 1);
  // The body's height is in graph units and is scaled like the rest: 30 × 1.5 = 45, for a box of
  // 111. The body starts at 66, and the pin area ends 45 above the bottom, so the two meet without
  // overlapping.
  EXPECT_FLOAT_EQ(px(with_body.fields.style.size.height), h + 45.0f);
  ASSERT_EQ(with_body.fields.children.size(), 3u);
  const V& body = with_body.fields.children[2];
  EXPECT_FLOAT_EQ(px(body.fields.style.inset.top), h);
  EXPECT_FLOAT_EQ(px(body.fields.style.size.height), 45.0f);
  EXPECT_FLOAT_EQ(px(pins_of(with_body).fields.style.inset.bottom), 45.0f);
  ASSERT_EQ(body.fields.children.size(), 1u);
  EXPECT_EQ(body.fields.children[0].fields.background, (Color{1, 1, 1, 1}));

  // Negative and NaN body heights count as 0 for the box.
  for (std::size_t i : {2u, 3u}) {
    EXPECT_FLOAT_EQ(px(box(root, i).fields.style.size.height), h) << i;
    EXPECT_EQ(px(box(root, i).fields.children[2].fields.style.size.height), 0.0f);
  }
}

TEST(NodegraphView, NegativeBodyHeightEntersTheEdgeHeightsUnchanged) {
  // A node's height for its edges counts the body as given: with −100 the
  // edge leaves at the middle of a box −54 tall.
  Spec s = full_spec();
  // The second node lies to the right, so the edge leaves the first through its right side, whose
  // middle depends on the height under test.
  s.nodes = {node(1, 0, 0), node(2, 400, 0)};
  s.edges = {{1, 2}};
  s.node_body = [](std::uint32_t id, float) -> std::optional<std::pair<V, float>> {
    if (id == 1) return std::pair{V(), -100.0f};
    return std::nullopt;
  };
  // At the default zoom and pan, screen positions equal graph positions, so the same coordinates
  // can be handed straight to precompute_edges.
  std::vector<NodeSpec> screen = {node(1, 0, 0), node(2, 400, 0)};
  // A node without pins is 46 tall: 46 - 100 = -54 for the first, plain 46 for the second. Half of
  // -54 gives the -27 expected below, at x = 190, the box's right edge.
  const std::vector<float> heights{-54.0f, 46.0f};
  const auto want = precompute_edges(screen, s.edges, NodegraphMetrics{}, NodegraphPalette{}.wire,
                                     {}, {}, heights, nullptr);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(want[0].from, (Vec2f{190.0f, -27.0f}));
  // The spec is given away only now because the expected curve above was computed from its edges.
  V root = build(std::move(s));
  // The layer's painter strokes exactly that curve: compare the scenes.
  scene::Scene got, expected;
  paint_wires(expected, {0, 0}, want, 1.6f, 0.0f);
  static text::TypesetterParley ts;
  (*root.fields.children[0].fields.paint_with)(got, ts, view::PaintRect{0, 0, 800, 600});
  // Path data alone is compared, so this proves the geometry and says nothing about colours.
  EXPECT_EQ(got.encoding().path_data, expected.encoding().path_data);
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph

namespace mirvane::widgets::nodegraph {
namespace {

// With the canvas's size known, only the boxes that may show in it (less a
// margin) are built, each as it is built without the size, and the wires
// wholly above or below it are left out. A box above the canvas is built
// when its body reaches down into it; a box below or beside it is never
// asked for its body.
TEST(NodegraphView, AViewportBuildsWhatShowsAndTheSame) {
  const auto spec = [](bool con_viewport, std::vector<std::uint32_t>* pedidos) {
    Spec s = full_spec();
    // Against an 800 × 600 canvas, 1 and 7 start inside. Node 2 is to the right, 3 below, and 4
    // ends at -900 + 190 = -710 on the left. Node 5 is 46 + 500 = 546 tall and reaches down to
    // 146; node 6 is 46 + 10 = 56 tall and reaches 16. Both therefore show although they start
    // above.
    s.nodes = {node(1, 10, 10, {"a"}, {"o"}),  node(2, 2000, 10, {}, {"o"}),
               node(3, 10, 5000, {"a"}, {}),   node(4, -900, 10),
               node(5, 10, -400, {}, {"o"}),   node(6, 10, -40),
               node(7, 300, 500, {"a"}, {"o"})};
    s.wires = {Wire{1, 7, 0, 0}, Wire{5, 3, 0, 0}, Wire{2, 3, 0, 0}};
    // The callback outlives the lambda that makes the spec, so it copies the pointer; the list
    // itself belongs to the test and must live until the build is over.
    s.node_body = [pedidos](std::uint32_t id, float) -> std::optional<std::pair<V, float>> {
      if (pedidos != nullptr) pedidos->push_back(id);
      // Node 5 sits 400 px above the canvas; its body reaches into it.
      return std::pair{V().background(Color{1, 1, 1, 1}), id == 5 ? 500.0f : 10.0f};
    };
    if (con_viewport) s.viewport = Vec2f{800, 600};
    return s;
  };
  std::vector<std::uint32_t> pedidos;
  const V todo = build(spec(false, nullptr));
  const V visto = build(spec(true, &pedidos));
  // Every body is asked for once for the height; the shown ones again.
  EXPECT_EQ(pedidos, (std::vector<std::uint32_t>{1, 5, 6, 7, 1, 5, 6, 7}));
  // The boxes of nodes 1, 5, 6 and 7, as they are without the viewport.
  const std::vector<std::size_t> quedan = {0, 4, 5, 6};
  // The extra child is the background layer, which is there whatever is left out.
  ASSERT_EQ(visto.fields.children.size(), quedan.size() + 1);
  for (std::size_t i = 0; i < quedan.size(); ++i) {
    // Positions shift once boxes are left out: box 1 here is node 5, which is box 4 in the full
    // canvas. quedan maps one to the other.
    const V& a = box(visto, i);
    const V& b = box(todo, quedan[i]);
    EXPECT_EQ(a.fields.style.inset, b.fields.style.inset) << i;
    EXPECT_EQ(a.fields.style.size, b.fields.style.size) << i;
    EXPECT_EQ(title_of(a).fields.text->text, title_of(b).fields.text->text) << i;
    EXPECT_EQ(a.fields.children.size(), b.fields.children.size()) << i;
  }
  // The wire from 2 (beside the canvas, at its top) into 3 (far below)
  // still crosses it; so do the others.
  EXPECT_TRUE(visto.fields.children[0].fields.paint_with);

  // A wire between two boxes below the canvas is not drawn.
  for (const bool con_viewport : {false, true}) {
    Spec lejos = spec(con_viewport, nullptr);
    // Node 8 at 7000 and node 3 at 5000 both lie far under the 600 px canvas. As this is the only
    // wire, leaving it out leaves the layer without a painter, which makes the omission visible.
    lejos.nodes.push_back(node(8, 10, 7000, {}, {"o"}));
    lejos.wires = {Wire{8, 3, 0, 0}};
    EXPECT_EQ(static_cast<bool>(build(std::move(lejos)).fields.children[0].fields.paint_with),
              !con_viewport);
  }
}

// With the bodies' heights given apart, a body is built only for a box that
// is built, once, and the boxes are the same.
TEST(NodegraphView, BodyHeightsGivenApartBuildOnlyTheShownBodies) {
  const auto spec = [](std::vector<std::uint32_t>* cuerpos, std::vector<std::uint32_t>* alturas) {
    Spec s = full_spec();
    s.nodes = {node(1, 10, 10, {"a"}, {"o"}), node(2, 2000, 10, {}, {"o"}), node(3, 10, -4000),
               node(5, 10, -400, {}, {"o"}), node(7, 300, 500, {"a"}, {"o"})};
    s.wires = {Wire{1, 7, 0, 0}, Wire{5, 7, 0, 0}};
    // Both callbacks take their heights from this one function. They have to agree, because the
    // box is sized by one while the other still returns a height with the body.
    const auto alto = [](std::uint32_t id) { return id == 5 ? 500.0f : 10.0f; };
    s.node_body = [cuerpos, alto](std::uint32_t id, float) -> std::optional<std::pair<V, float>> {
      if (cuerpos != nullptr) cuerpos->push_back(id);
      return std::pair{V().background(Color{1, 1, 1, 1}), alto(id)};
    };
    if (alturas != nullptr) {
      s.node_body_height = [alturas, alto](std::uint32_t id, float) -> std::optional<float> {
        alturas->push_back(id);
        return alto(id);
      };
    }
    s.viewport = Vec2f{800, 600};
    return s;
  };
  std::vector<std::uint32_t> cuerpos, alturas;
  const V antes = build(spec(nullptr, nullptr));
  const V ahora = build(spec(&cuerpos, &alturas));
  // Node 3 is asked for its height because a box above the canvas might reach into it. At -4000 +
  // 56 it does not, so its body is never built. Node 2 is beside the canvas, where no height could
  // bring it in, and is not asked at all.
  EXPECT_EQ(alturas, (std::vector<std::uint32_t>{1, 3, 5, 7}));
  EXPECT_EQ(cuerpos, (std::vector<std::uint32_t>{1, 5, 7}));
  ASSERT_EQ(ahora.fields.children.size(), 4u);
  ASSERT_EQ(antes.fields.children.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(box(ahora, i).fields.style.inset, box(antes, i).fields.style.inset) << i;
    EXPECT_EQ(box(ahora, i).fields.style.size, box(antes, i).fields.style.size) << i;
    EXPECT_EQ(box(ahora, i).fields.children.size(), box(antes, i).fields.children.size()) << i;
  }
  scene::Scene a, b;
  static text::TypesetterParley ts;
  (*ahora.fields.children[0].fields.paint_with)(a, ts, view::PaintRect{0, 0, 800, 600});
  (*antes.fields.children[0].fields.paint_with)(b, ts, view::PaintRect{0, 0, 800, 600});
  // Equal curves show that the wires also end at the same places whichever callback supplied the
  // heights.
  EXPECT_EQ(a.encoding().path_data, b.encoding().path_data);
}

// Given by their places, the boxes that are never built cost no labels and
// the canvas is the same: the same boxes, the same wires.
TEST(NodegraphView, BoxesGivenByTheirPlacesAloneAreTheSameCanvas) {
  const auto spec = [](bool lugares) {
    Spec s = full_spec();
    // Routing over boxes makes the wires depend on boxes they do not touch, so the comparison also
    // covers what a place must tell about its box.
    s.metrics.route_wires_over_boxes = true;
    s.nodes = {node(1, 10, 10, {"a"}, {"o"}),   node(2, 2000, 10, {}, {"o"}),
               node(3, 10, 5000, {"a"}, {}),    node(4, -900, 10, {"a", "b"}),
               node(5, 10, -400, {}, {"o"}),    node(6, 260, 100),
               node(7, 510, 500, {"a"}, {"o"}), node(8, 10, 700, {}, {"o"})};
    s.wires = {Wire{1, 7, 0, 0}, Wire{5, 3, 0, 0}, Wire{2, 3, 0, 0}, Wire{8, 7, 0, 0},
               Wire{4, 1, 0, 0}};
    s.node_body = [](std::uint32_t id, float) -> std::optional<std::pair<V, float>> {
      return std::pair{V().background(Color{1, 1, 1, 1}), id == 6 ? 900.0f : 10.0f};
    };
    s.viewport = Vec2f{800, 600};
    if (lugares) {
      // Only the boxes that may show keep their labels.
      std::vector<NodeSpec> con;
      for (std::uint32_t i = 0; i < s.nodes.size(); ++i) {
        // Every node gets a place, in the original order, and starts out marked as having no
        // labels. This reads s.nodes, so the shortened list may replace it only after the loop.
        NodePlace p = place_of(s.nodes[i], NodePlace::kNoLabels);
        if (i == 0 || i == 4 || i == 5 || i == 6) {
          // labels is an index into the shortened list, taken before the push so that it names the
          // entry about to be added. Nodes 1, 5, 6 and 7 get 0, 1, 2 and 3, although their places
          // are 0, 4, 5 and 6.
          p.labels = static_cast<std::uint32_t>(con.size());
          con.push_back(s.nodes[i]);
        }
        s.places.push_back(p);
      }
      s.nodes = std::move(con);
    }
    return s;
  };
  const V todo = build(spec(false));
  const V lugares = build(spec(true));
  ASSERT_EQ(lugares.fields.children.size(), todo.fields.children.size());
  // Writing i + 1 on the left skips the layer without subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < todo.fields.children.size(); ++i) {
    const V& a = box(lugares, i);
    const V& b = box(todo, i);
    EXPECT_EQ(a.fields.style.inset, b.fields.style.inset) << i;
    EXPECT_EQ(a.fields.style.size, b.fields.style.size) << i;
    EXPECT_EQ(title_of(a).fields.text->text, title_of(b).fields.text->text) << i;
  }
  scene::Scene x, y;
  static text::TypesetterParley ts;
  (*lugares.fields.children[0].fields.paint_with)(x, ts, view::PaintRect{0, 0, 800, 600});
  (*todo.fields.children[0].fields.paint_with)(y, ts, view::PaintRect{0, 0, 800, 600});
  EXPECT_EQ(x.encoding().path_data, y.encoding().path_data);
}

// A wire whose ends both lie below the canvas still shows when its lane
// over a tall box between them runs through the canvas.
TEST(NodegraphView, AViewportKeepsAWireWhoseLaneCrossesIt) {
  Spec s = full_spec();
  s.metrics.route_wires_over_boxes = true;
  // Node 2 stands between the other two and spans 100 to 100 + 46 + 900 = 1046, so it blocks the
  // direct way at 700. The lane over it passes above y = 100, inside the 600 px canvas, while both
  // ends are below. Judging the wire by its ends alone would drop it.
  s.nodes = {node(1, 10, 700, {}, {"o"}), node(2, 260, 100), node(3, 510, 700, {"a"}, {})};
  s.wires = {Wire{1, 3, 0, 0}};
  s.node_body = [](std::uint32_t id, float) -> std::optional<std::pair<V, float>> {
    if (id != 2) return std::nullopt;
    return std::pair{V(), 900.0f};
  };
  s.viewport = Vec2f{800, 600};
  // It is the only wire, so a painter on the layer means that it was kept.
  EXPECT_TRUE(build(std::move(s)).fields.children[0].fields.paint_with);
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph
