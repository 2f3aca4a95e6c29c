// The node graph's plain records: nodes, pin-to-pin wires, node-to-node
// edges, sizes and colours, and the edge-editing extras' shape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/view/callback.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::widgets::nodegraph {

using view::Color;
using view::DragPhase;

// A point or an offset in pixels or graph units, as the field says.
struct Vec2f {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

// One node. Ids are compared for equality only; when two nodes share an id
// the first in the list wins every lookup.
struct NodeSpec {
  std::string title;                 // also the node's accessible label
  std::vector<std::string> inputs;   // input pin labels, by pin index
  std::vector<std::string> outputs;  // output pin labels, by pin index
  std::uint32_t id = 0;
  float x = 0.0f;  // top-left corner, graph units
  float y = 0.0f;
  // What assistive clients read beside the title: its value, or its error
  // (then `invalid`).
  std::optional<std::string> description;
  bool invalid = false;
  // A node that stands at a number a person moves (a knob): assistive
  // clients take its box for a slider, and move it through
  // `NodegraphSpec::on_value_change`.
  std::optional<view::ValueRange> range;
  friend bool operator==(const NodeSpec&, const NodeSpec&) = default;
};

// Where a node stands and how many pin rows each side of its box has: all
// that the wires reaching it and the lanes over it read of it. A box that
// is never built (far outside the canvas) is given by its place alone.
struct NodePlace {
  std::uint32_t id = 0;
  float x = 0.0f;  // top-left corner, graph units
  float y = 0.0f;
  std::uint32_t inputs = 0;   // rows of input pins
  std::uint32_t outputs = 0;  // rows of output pins
  // The index of its labels in the list of node specs, or kNoLabels.
  std::uint32_t labels = kNoLabels;
  static constexpr std::uint32_t kNoLabels = 0xFFFFFFFF;
  friend bool operator==(const NodePlace&, const NodePlace&) = default;
};

// The place of node `n`, whose labels are at `index`.
inline NodePlace place_of(const NodeSpec& n, std::uint32_t index) {
  return {n.id,
          n.x,
          n.y,
          static_cast<std::uint32_t>(n.inputs.size()),
          static_cast<std::uint32_t>(n.outputs.size()),
          index};
}
// The places of `nodes`, in order.
inline std::vector<NodePlace> places_of(std::span<const NodeSpec> nodes) {
  std::vector<NodePlace> out;
  out.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    out.push_back(place_of(nodes[i], static_cast<std::uint32_t>(i)));
  return out;
}

// From output `from_pin` of node `from` into input `to_pin` of node `to`.
struct Wire {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint16_t from_pin = 0;
  std::uint16_t to_pin = 0;
  friend bool operator==(const Wire&, const Wire&) = default;
};

// A node-to-node connection: (source id, target id).
using Edge = std::pair<std::uint32_t, std::uint32_t>;

// Sizes in graph units; the view scales every size by the zoom, the four
// flags excepted.
struct NodegraphMetrics {
  double corner_radius = 4.0;
  float node_width = 190.0f;
  float header_height = 22.0f;
  float row_height = 18.0f;
  float pin_radius = 5.0f;
  float pin_font_size = 10.0f;
  float title_font_size = 11.0f;
  float wire_width = 1.6f;
  float shadow_blur = 6.0f;  // 0 or less: no shadow
  // A wire whose target lies left of its source leaves the source's left side.
  bool flip_backward_wires = false;
  // A wire that would run under a box that is none of its ends, or loop
  // back through its ends, goes over the boxes in its way instead.
  bool route_wires_over_boxes = false;
  // Edges leave and enter nodes at the top and bottom.
  bool vertical_edges = false;
  // Whole-node connections and edge-end handles; edge ends on node borders.
  bool editable_edges = false;

  // header + row × max(inputs, outputs, 1) + 6; the 6 is pixels, never
  // scaled, so a zoomed copy gives the zoomed height.
  float node_height(std::uint64_t inputs, std::uint64_t outputs) const;
  // Every size multiplied by `zoom`, the flags copied.
  NodegraphMetrics zoomed(float zoom) const;
  friend bool operator==(const NodegraphMetrics&, const NodegraphMetrics&) = default;
};

// The ten colours; the default is the dark set.
struct NodegraphPalette {
  Color background = Color::rgba8(14, 16, 22);
  Color node_fill = Color::rgba8(22, 26, 36);
  Color header_fill = Color::rgba8(18, 22, 30);
  Color title_text = Color::rgba8(214, 222, 232);
  Color pin_text = Color::rgba8(140, 152, 170);
  Color input_pin = Color::rgba8(110, 140, 220);
  Color output_pin = Color::rgba8(110, 140, 220);  // also edge-end handles
  Color drop_hover = Color::rgba8(58, 78, 128);    // also the edge-drag preview
  Color wire = Color::rgba8(110, 140, 220);        // also the selection border
  Color muted = Color::rgba8(46, 54, 70);          // for callers; never drawn here
  friend bool operator==(const NodegraphPalette&, const NodegraphPalette&) = default;
};

// Per-node overrides; an absent member keeps the palette's colour.
struct NodeColors {
  std::optional<Color> fill;
  std::optional<Color> header;
  std::optional<Color> title;
  friend bool operator==(const NodeColors&, const NodeColors&) = default;
};

// ---- edge editing ----------------------------------------------------------

// Which end of an edge: the source end (its start point) or the target end.
enum class ExtremoArista : std::uint8_t { Fuente = 0, Destino = 1 };

// The end the caller reports as being dragged, in graph units.
struct EdgeEndDrag {
  std::uint64_t edge = 0;
  ExtremoArista end = ExtremoArista::Fuente;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const EdgeEndDrag&, const EdgeEndDrag&) = default;
};

// A normalised point on a node box: (0, 0) its top-left, (1, 1) its
// bottom-right corner.
using Anchor = Vec2f;
// The stored anchors of an edge's source end and target end.
using EdgeAnchors = std::pair<std::optional<Anchor>, std::optional<Anchor>>;
using EdgeAnchorsFn = view::Callback<EdgeAnchors(std::uint64_t edge)>;

// The edge-editing callbacks and the end being dragged; all empty for a
// caller without edge editing.
template <class Msg>
struct NodegraphExtras {
  using Opt = std::optional<Msg>;
  view::Callback<Opt(std::uint64_t edge, ExtremoArista, DragPhase, float x, float y)>
      on_edge_end_drag;
  EdgeAnchorsFn edge_anchors;
  view::Callback<Opt(std::uint64_t edge, ExtremoArista, std::uint32_t node, Anchor)>
      on_edge_reattach;
  std::optional<EdgeEndDrag> dragging_end;
};

// The drag payload of output `pin` of node `id`: the id in the high 32 bits.
constexpr std::uint64_t pin_payload(std::uint32_t id, std::uint32_t pin) {
  return (std::uint64_t{id} << 32) | pin;
}

// The smallest zoom the view divides by.
inline constexpr float MIN_ZOOM = 1.1920929e-7f;

}  // namespace mirvane::widgets::nodegraph
