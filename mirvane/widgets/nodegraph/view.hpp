// The node-graph view: nodes, pin-to-pin wires and node-to-node edges as one
// clipped canvas of view nodes, rebuilt by the caller every frame. The view
// keeps no state: positions, selection, pan and zoom belong to the caller,
// and every gesture comes back through a callback that yields an optional
// message. Geometry is in graph units, drawn at the caller's pan and zoom.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/compositor/view.hpp"
#include "mirvane/widgets/nodegraph/tipos.hpp"
#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph {

// Shared callbacks are kept by the built views and called later; borrowed
// ones (std::function) are called only during the build and may refer to
// the caller's frame.
template <compositor::Message Msg>
struct NodegraphSpec {
  using Opt = std::optional<Msg>;
  using V = compositor::View<Msg>;
  // Deltas in graph units.
  using NodeDragFn = compositor::Callback<Opt(std::uint32_t node, DragPhase, float dx, float dy)>;
  using ConnectFn = compositor::Callback<Opt(std::uint32_t from, std::uint16_t from_pin,
                                             std::uint32_t to, std::uint16_t to_pin)>;
  using NodeMsgFn = compositor::Callback<Opt(std::uint32_t node)>;
  // Deltas in pixels.
  using PanFn = compositor::Callback<Opt(DragPhase, float dx, float dy)>;
  using WheelFn = compositor::Callback<Opt(float dy)>;
  // The node's body and its height in graph units; asked twice per build,
  // so it must give the same answer both times.
  using NodeBodyFn = std::function<std::optional<std::pair<V, float>>(std::uint32_t, float zoom)>;

  Opt on_background_click;
  std::vector<NodeSpec> nodes;  // later nodes are drawn above earlier ones
  std::vector<Wire> wires;
  std::vector<Edge> edges;
  NodegraphPalette palette;
  NodegraphMetrics metrics;
  NodeDragFn on_node_drag;  // required: without it title bars do not drag
  ConnectFn on_connect;     // required: without it input pins take no drop
  NodeMsgFn on_node_right_click;
  std::function<std::optional<NodeColors>(std::uint32_t)> node_colors;
  WireColorFn wire_color;
  WireDashedFn wire_dashed;
  EdgeColorFn edge_color;
  EdgeDashedFn edge_dashed;
  std::function<bool(std::uint32_t)> is_selected;  // absent: nothing selected
  NodeMsgFn on_node_click;
  PanFn on_pan;
  WheelFn on_wheel;
  NodeBodyFn node_body;
  Vec2f pan;                // screen position of the graph origin, pixels
  float zoom = 1.0f;        // pixels per graph unit
  float flow_phase = 0.0f;  // 0 or less: no marching dashes
};

namespace detail {
namespace fl = platform::flexlayout;

inline fl::Style absolute() {
  fl::Style s;
  s.position = fl::Position::Absolute;
  return s;
}

// The zoom the view divides by; a NaN zoom counts as the smallest.
inline float effective_zoom(float zoom) { return zoom > MIN_ZOOM ? zoom : MIN_ZOOM; }

// A body height in pixels as the box uses it: never negative (nor NaN).
inline float box_body_height(float hb, float zm) {
  const float h = hb * zm;
  return h > 0.0f ? h : 0.0f;
}

// Pin indexes are 16-bit: rows past the last index have none to carry.
inline std::size_t pin_rows(std::size_t n) { return std::min<std::size_t>(n, 65536); }
}  // namespace detail

// One pin row of node `node`, in the pins container; `metrics` are zoomed.
// Input i and output i share one band. An output circle is a drag source
// carrying the pin payload; an input circle takes a drop and connects.
template <compositor::Message Msg>
compositor::View<Msg> pin_view(std::uint32_t node, std::uint16_t pin, bool output,
                               std::string label, const NodegraphPalette& palette,
                               const NodegraphMetrics& metrics,
                               const typename NodegraphSpec<Msg>::ConnectFn& on_connect) {
  namespace fl = platform::flexlayout;
  using V = compositor::View<Msg>;
  using Opt = std::optional<Msg>;
  const float r = metrics.pin_radius;
  const float rh = metrics.row_height;

  fl::Style ls = detail::absolute();
  const float side = 2 * r + 4.0f;  // the 4 is pixels
  ls.inset = {fl::Length::px(side), fl::Length::px(side), fl::Length::px(0), fl::Length::px(0)};
  ls.size = {fl::Length::auto_(), fl::Length::px(rh)};
  V text = V().style(ls).text_aligned(std::move(label), metrics.pin_font_size, palette.pin_text,
                                      output ? 2 : 0);

  fl::Style cs = detail::absolute();
  cs.size = {fl::Length::px(2 * r), fl::Length::px(2 * r)};
  // Centred in the band, with its centre on the node's edge.
  cs.inset.top = fl::Length::px((rh - 2 * r) / 2);
  if (output) {
    cs.inset.right = fl::Length::px(-r);
  } else {
    cs.inset.left = fl::Length::px(-r);
  }
  V circle = V().style(cs).radius(r).background(output ? palette.output_pin : palette.input_pin);
  if (output) {
    circle = std::move(circle)
                 .draggable([](DragPhase, float, float) -> Opt { return std::nullopt; })
                 .drag_payload(pin_payload(node, pin));
  } else if (on_connect) {
    // The payload is not checked: refusing a connection is the caller's.
    circle = std::move(circle)
                 .on_drop([on_connect, node, pin](std::uint64_t p) -> Opt {
                   return (*on_connect)(static_cast<std::uint32_t>(p >> 32),
                                        static_cast<std::uint16_t>(p & 0xFFFF), node, pin);
                 })
                 .drop_hover_fill(palette.drop_hover);
  }

  fl::Style rs = detail::absolute();
  rs.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(rh * static_cast<float>(pin)),
              fl::Length::auto_()};
  rs.size = {fl::Length::percent(100), fl::Length::px(rh)};
  std::vector<V> kids;
  kids.reserve(2);
  kids.push_back(std::move(text));
  kids.push_back(std::move(circle));
  return V().style(rs).children(std::move(kids));
}

// The box of screen node `n` (its x, y already in pixels), with `metrics`
// zoomed by `zm`: title bar, pin rows and the optional body.
template <compositor::Message Msg>
compositor::View<Msg> node_view(NodeSpec n, const NodegraphSpec<Msg>& spec,
                                const NodegraphMetrics& metrics, float zm) {
  namespace fl = platform::flexlayout;
  using V = compositor::View<Msg>;
  using Opt = std::optional<Msg>;
  const NodegraphPalette& pal = spec.palette;
  const std::uint32_t id = n.id;

  // 1. Callbacks, in this order.
  Opt right_click;
  if (spec.on_node_right_click) right_click = (*spec.on_node_right_click)(id);
  std::optional<NodeColors> over;
  if (spec.node_colors) over = spec.node_colors(id);
  const bool selected = spec.is_selected ? spec.is_selected(id) : false;
  Opt click;
  if (spec.on_node_click) click = (*spec.on_node_click)(id);
  std::optional<std::pair<V, float>> body;
  if (spec.node_body) body = spec.node_body(id, zm);

  // 2. Heights.
  const float hb = body ? detail::box_body_height(body->second, zm) : 0.0f;
  const float h = metrics.node_height(n.inputs.size(), n.outputs.size());

  // 3. Colours.
  const NodeColors c = over.value_or(NodeColors{});
  const Color fill = c.fill.value_or(pal.node_fill);
  const Color header = c.header.value_or(pal.header_fill);
  const Color title_color = c.title.value_or(pal.title_text);

  // 4. Title bar, the box's only in-flow child; drags report graph units.
  fl::Style ts;
  ts.size = {fl::Length::percent(100), fl::Length::px(metrics.header_height)};
  ts.padding = {fl::Length::px(8), fl::Length::px(8), fl::Length::px(0), fl::Length::px(0)};
  ts.flex_shrink = 0.0f;
  V title = V().style(ts).background(header).text_aligned(n.title, metrics.title_font_size,
                                                          title_color, 0);
  if (spec.on_node_drag) {
    title = std::move(title).draggable(
        [cb = spec.on_node_drag, id, zm](DragPhase ph, float dx, float dy) -> Opt {
          return (*cb)(id, ph, dx / zm, dy / zm);
        });
  }
  if (right_click) title = std::move(title).on_right_click(std::move(*right_click));

  // 5. Pins: inputs then outputs, in index order.
  fl::Style ps = detail::absolute();
  ps.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(metrics.header_height),
              fl::Length::px(hb)};
  ps.size = {fl::Length::percent(100), fl::Length::auto_()};
  std::vector<V> pins;
  const std::size_t ni = detail::pin_rows(n.inputs.size());
  const std::size_t no = detail::pin_rows(n.outputs.size());
  pins.reserve(ni + no);
  for (std::size_t i = 0; i < ni; ++i)
    pins.push_back(pin_view<Msg>(id, static_cast<std::uint16_t>(i), false, std::move(n.inputs[i]),
                                 pal, metrics, spec.on_connect));
  for (std::size_t i = 0; i < no; ++i)
    pins.push_back(pin_view<Msg>(id, static_cast<std::uint16_t>(i), true, std::move(n.outputs[i]),
                                 pal, metrics, spec.on_connect));

  std::vector<V> kids;
  kids.reserve(3);
  kids.push_back(std::move(title));
  kids.push_back(V().style(ps).children(std::move(pins)));

  // 7. Body container, below the pin rows.
  if (body) {
    fl::Style bs = detail::absolute();
    bs.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(h), fl::Length::px(0)};
    bs.size = {fl::Length::percent(100), fl::Length::px(hb)};
    std::vector<V> one;
    one.push_back(std::move(body->first));
    kids.push_back(V().style(bs).children(std::move(one)));
  }

  // 6. The box.
  fl::Style box = detail::absolute();
  box.inset.left = fl::Length::px(n.x);
  box.inset.top = fl::Length::px(n.y);
  box.size = {fl::Length::px(metrics.node_width), fl::Length::px(h + hb)};
  V v = V().style(box)
            .radius(metrics.corner_radius)
            .background(fill)
            .role(compositor::Role::ListItem)
            .aria_label(n.title)
            .aria_checked(selected)
            .children(std::move(kids));
  // 9. Shadow.
  const float s = metrics.shadow_blur;
  if (s > 0.0f) {
    v = std::move(v).shadow(compositor::Shadow{Color{0.0f, 0.0f, 0.0f, 90.0f / 255.0f}, s,
                                               compositor::Vec2{0.0, 0.22 * s}, 0.0});
  }
  // 10. Selection border, 2 pixels at any zoom.
  if (selected) v = std::move(v).border(2.0, pal.wire);
  // 11. Click.
  if (click) v = std::move(v).on_click(std::move(*click));
  return v;
}

// The whole canvas; consumes both records (their shared callbacks move into
// the views or are released).
template <compositor::Message Msg>
compositor::View<Msg> nodegraph_view_spec_ext(NodegraphSpec<Msg> spec,
                                              NodegraphExtras<Msg> extras) {
  namespace fl = platform::flexlayout;
  using V = compositor::View<Msg>;
  using Opt = std::optional<Msg>;

  // 1. Zoomed metrics.
  const float zm = detail::effective_zoom(spec.zoom);
  const NodegraphMetrics m = spec.metrics.zoomed(zm);

  // 2. Screen nodes: the list is ours, so it is moved to screen in place.
  // Positions take the raw zoom: at zoom 0 every node sits on the pan.
  for (NodeSpec& n : spec.nodes) {
    n.x = n.x * spec.zoom + spec.pan.x;
    n.y = n.y * spec.zoom + spec.pan.y;
  }

  // 3. Heights, body included; a negative body height enters unchanged.
  std::vector<float> heights;
  heights.reserve(spec.nodes.size());
  for (const NodeSpec& n : spec.nodes) {
    float h = m.node_height(n.inputs.size(), n.outputs.size());
    if (spec.node_body) {
      if (auto b = spec.node_body(n.id, zm)) h += b->second * zm;
    }
    heights.push_back(h);
  }

  // 4. What the wires layer strokes: wires, then edges.
  std::vector<WirePainted> painted = precompute_wires(spec.nodes, spec.wires, m, spec.palette.wire,
                                                      spec.wire_color, spec.wire_dashed);
  if (!spec.edges.empty()) {
    std::vector<WirePainted> e =
        precompute_edges(spec.nodes, spec.edges, m, spec.palette.wire, spec.edge_color,
                         spec.edge_dashed, heights, extras.edge_anchors);
    painted.insert(painted.end(), e.begin(), e.end());
  }

  std::vector<V> kids;
  kids.reserve(spec.nodes.size() + 1);
  // 5. The wires layer covers the canvas below the boxes: a click that hits
  // no box lands on it.
  V layer = wires_layer<Msg>(std::move(painted), m.wire_width, spec.flow_phase);
  if (spec.on_background_click) layer = std::move(layer).on_click(*spec.on_background_click);
  kids.push_back(std::move(layer));

  // 6. One box per node, in node order.
  for (NodeSpec& n : spec.nodes) kids.push_back(node_view<Msg>(std::move(n), spec, m, zm));

  // 8. The root fills its parent and clips.
  fl::Style rs;
  rs.size = {fl::Length::percent(100), fl::Length::percent(100)};
  V root = V().style(rs).background(spec.palette.background).clip(true).children(std::move(kids));
  if (spec.on_pan) {
    root = std::move(root).draggable(
        [cb = std::move(spec.on_pan)](DragPhase ph, float dx, float dy) -> Opt {
          return (*cb)(ph, dx, dy);
        });
  }
  if (spec.on_wheel) {
    root = std::move(root).on_scroll(
        [cb = std::move(spec.on_wheel)](float, float dy) -> Opt { return (*cb)(dy); });
  }
  return root;
}

}  // namespace mirvane::widgets::nodegraph
