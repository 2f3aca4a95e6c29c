// Wire and edge geometry in screen pixels, and the layer that strokes them
// as cubic Bézier curves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/view/view.hpp"
#include "mirvane/widgets/nodegraph/tipos.hpp"

namespace mirvane::widgets::nodegraph {

// The way over the boxes of a wire that would run under them: from its
// source the wire turns up at `from_x`, runs along `y` and comes down at
// `to_x` into its target, its corners rounded by `radius`. Pixels, as the
// record's ends.
struct WireLane {
  float y = 0.0f;
  float from_x = 0.0f;
  float to_x = 0.0f;
  float radius = 0.0f;
  friend bool operator==(const WireLane&, const WireLane&) = default;
};

// One curve, in pixels relative to the canvas's top-left corner. The
// directions (+1 or −1) are those of the tangents at the two ends, along x,
// or along y when `vertical`.
struct WirePainted {
  Color color;
  Vec2f from;
  Vec2f to;
  float dir_from = 1.0f;
  float dir_to = -1.0f;
  bool vertical = false;
  bool dashed = false;
  std::optional<WireLane> lane;
  friend bool operator==(const WirePainted&, const WirePainted&) = default;
};

// One cubic Bézier piece.
struct WirePiece {
  Vec2f from;
  Vec2f c0;
  Vec2f c1;
  Vec2f to;
  friend bool operator==(const WirePiece&, const WirePiece&) = default;
};

// The pieces a record is stroked as, end to end from `from` to `to`: one for
// a plain curve, nine (straight runs and rounded corners) for one with a
// lane. Fixed room: painting a frame allocates nothing per wire.
struct WireCurve {
  std::array<WirePiece, 9> pieces{};
  std::size_t count = 0;
  std::span<const WirePiece> view() const { return std::span(pieces).first(count); }
};
WireCurve wire_curve(const WirePainted& p);

// Borrowed per-item callbacks: called only while the lists are computed.
using WireColorFn = std::function<std::optional<Color>(const Wire&)>;
using WireDashedFn = std::function<bool(const Wire&)>;
using EdgeColorFn = std::function<std::optional<Color>(const Edge&)>;
using EdgeDashedFn = std::function<bool(const Edge&)>;

// Where a drawn edge starts and ends, and its index in the edge list.
struct EdgeGeometry {
  Vec2f start;
  Vec2f end;
  std::size_t edge = 0;
  friend bool operator==(const EdgeGeometry&, const EdgeGeometry&) = default;
};

// Wires on the pins of `nodes` (screen positions, zoomed metrics), in wire
// order; a wire naming an absent node is left out. Duplicate ids: the first
// node wins. With `route_wires_over_boxes`, a wire whose curve would pass
// through a box other than its two ends, or (not flipped) loop back through
// them, gets a lane over the boxes in its way; `heights` holds each node's height, body included,
// in node order (a node past its end has its pin height). With `visible_x`
// (the span of x that can show), a wire whose curve stays wholly beside it
// is left out before it is routed; with `visible_y`, one whose ends and
// lane (the highest the boxes could lift it to) stay wholly above or below
// it: what is left out would not reach the span.
// With `routes`, what routing found in an earlier call is taken again for
// a wire whose ends did not move and near which no box changed; the result
// is the same as without it.
struct Span {
  float lo = 0;
  float hi = 0;
};
class WireRoutes;
std::vector<WirePainted> precompute_wires(
    std::span<const NodeSpec> nodes, std::span<const Wire> wires, const NodegraphMetrics& metrics,
    Color default_color, const WireColorFn& wire_color, const WireDashedFn& wire_dashed,
    std::span<const float> heights = {}, std::optional<Span> visible_x = std::nullopt,
    std::optional<Span> visible_y = std::nullopt, WireRoutes* routes = nullptr);
// The same over the nodes' places (screen positions).
std::vector<WirePainted> precompute_wires(
    std::span<const NodePlace> nodes, std::span<const Wire> wires, const NodegraphMetrics& metrics,
    Color default_color, const WireColorFn& wire_color, const WireDashedFn& wire_dashed,
    std::span<const float> heights = {}, std::optional<Span> visible_x = std::nullopt,
    std::optional<Span> visible_y = std::nullopt, WireRoutes* routes = nullptr);

// The routes of one canvas kept from one frame to the next by its caller:
// routing a wire over the boxes reads the boxes around it, which is most
// of a large canvas's view, while a frame usually moves one box or none.
// Each kept route remembers the part of the canvas its routing read, and
// is routed again only when its ends move or a box there changes.
class WireRoutes {
 public:
  WireRoutes();
  ~WireRoutes();
  WireRoutes(WireRoutes&&) noexcept;
  WireRoutes& operator=(WireRoutes&&) noexcept;

  // Of the wires the last call routed over boxes, how many were taken from
  // before and how many were routed again.
  std::size_t reused() const;
  std::size_t routed() const;

  struct Memory;  // what is kept, private to the routing
  Memory& memory() { return *memory_; }

 private:
  std::unique_ptr<Memory> memory_;
};

// Edges on the node borders, in the first mode that applies: border
// anchoring (`editable_edges`), top and bottom (`vertical_edges`), or
// sides. `heights` holds each node's height, body included, in node order;
// a node past its end gets its pin height. With `geometry`, each drawn edge's
// end points and index are appended there.
std::vector<WirePainted> precompute_edges(
    std::span<const NodeSpec> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry = nullptr);
std::vector<WirePainted> precompute_edges(
    std::span<const NodePlace> nodes, std::span<const Edge> edges, const NodegraphMetrics& metrics,
    Color default_color, const EdgeColorFn& edge_color, const EdgeDashedFn& edge_dashed,
    std::span<const float> heights, const EdgeAnchorsFn& edge_anchors,
    std::vector<EdgeGeometry>* geometry = nullptr);

// The point (px, py) as a normalised anchor on the box (x, y, w, h), clamped
// to the box; a degenerate side gives 0.5.
Anchor ancla_normalizada(float x, float y, float w, float h, float px, float py);

// Strokes the records with their top-left corner at `origin`: each is one
// cubic segment, solid or dashed at `width`, and with `flow_phase` > 0 a
// second, marching-dash stroke halfway to white.
void paint_wires(scene::Scene& scene, Vec2f origin, std::span<const WirePainted> painted,
                 float width, float flow_phase);

// A canvas-covering view that strokes `painted`; with an empty list it has no
// painter.
template <view::Message Msg>
view::View<Msg> wires_layer(std::vector<WirePainted> painted, float width, float flow_phase) {
  namespace fl = platform::flexlayout;
  fl::Style s;
  s.position = fl::Position::Absolute;
  s.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(0), fl::Length::px(0)};
  s.size = {fl::Length::percent(100), fl::Length::percent(100)};
  view::View<Msg> v = view::View<Msg>().style(s);
  if (painted.empty()) return v;
  return std::move(v).paint_with(
      [list = std::move(painted), width, flow_phase](scene::Scene& scene, text::TypesetterParley&,
                                                     view::PaintRect r) {
        paint_wires(scene, Vec2f{r.x, r.y}, list, width, flow_phase);
      });
}

}  // namespace mirvane::widgets::nodegraph
