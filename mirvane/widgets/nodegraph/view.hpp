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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mirvane/view/view.hpp"
#include "mirvane/widgets/nodegraph/edge_editing.hpp"
#include "mirvane/widgets/nodegraph/tipos.hpp"
#include "mirvane/widgets/nodegraph/wires.hpp"

namespace mirvane::widgets::nodegraph {

// Shared callbacks are kept by the built views and called later; borrowed
// ones (std::function) are called only during the build and may refer to
// the caller's frame.
template <view::Message Msg>
struct NodegraphSpec {
  using Opt = std::optional<Msg>;
  using V = view::View<Msg>;
  // Deltas in graph units.
  using NodeDragFn = view::Callback<Opt(std::uint32_t node, DragPhase, float dx, float dy)>;
  using ConnectFn = view::Callback<Opt(std::uint32_t from, std::uint16_t from_pin, std::uint32_t to,
                                       std::uint16_t to_pin)>;
  using NodeMsgFn = view::Callback<Opt(std::uint32_t node)>;
  // An assistive client moves a slider node by `delta` from where the view
  // showed it.
  using ValueFn = view::Callback<Opt(std::uint32_t node, double delta)>;
  // Deltas in pixels.
  using PanFn = view::Callback<Opt(DragPhase, float dx, float dy)>;
  using WheelFn = view::Callback<Opt(float dy)>;
  // The node's body and its height in graph units; asked twice per build,
  // so it must give the same answer both times.
  using NodeBodyFn = std::function<std::optional<std::pair<V, float>>(std::uint32_t, float zoom)>;
  // The height `node_body` gives, without building the body.
  using NodeBodyHeightFn = std::function<std::optional<float>(std::uint32_t, float zoom)>;

  Opt on_background_click;
  std::vector<NodeSpec> nodes;  // later nodes are drawn above earlier ones
  // Every node's place in drawing order, when some boxes are given without
  // labels: each place names its labels in `nodes`, and one that names none
  // is never built, its place alone counting for the wires and the lanes
  // as its box would. Empty: the places of `nodes`.
  std::vector<NodePlace> places;
  std::vector<Wire> wires;
  std::vector<Edge> edges;
  NodegraphPalette palette;
  NodegraphMetrics metrics;
  NodeDragFn on_node_drag;  // required: without it title bars do not drag
  ConnectFn on_connect;     // required: without it input pins take no drop
  NodeMsgFn on_node_right_click;
  ValueFn on_value_change;
  std::function<std::optional<NodeColors>(std::uint32_t)> node_colors;
  WireColorFn wire_color;
  WireDashedFn wire_dashed;
  EdgeColorFn edge_color;
  EdgeDashedFn edge_dashed;
  std::function<bool(std::uint32_t)> is_selected;  // absent: nothing selected
  // The selected node has the keyboard focus (assistive clients follow it);
  // false when the caller's keys go elsewhere.
  bool selection_focused = true;
  NodeMsgFn on_node_click;
  PanFn on_pan;
  WheelFn on_wheel;
  NodeBodyFn node_body;
  // When set, the heights come from it and `node_body` is asked only for the
  // boxes that are built, once each: a box that cannot show never builds
  // its body.
  NodeBodyHeightFn node_body_height;
  Vec2f pan;                // screen position of the graph origin, pixels
  float zoom = 1.0f;        // pixels per graph unit
  float flow_phase = 0.0f;  // 0 or less: no marching dashes
  // The canvas's size in pixels, when the caller knows it: boxes and wires
  // wholly outside it (less a margin) are not built, so that a frame costs
  // what it shows however large the graph. Without it every box is built.
  std::optional<Vec2f> viewport;
  // Kept by the caller from one frame to the next: wires are routed over
  // the boxes again only where something moved.
  std::shared_ptr<WireRoutes> wire_routes;
  // When set, the caller lists every node for assistive clients from its
  // own model under this key (`View::a11y_model_tree`), in place of the
  // boxes built, which with a viewport are only those that show.
  std::optional<std::uint64_t> a11y_model_tree;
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

// A text spec as `View::text_aligned` makes it.
inline view::TextSpec text_spec(std::string text, float size, Color color, std::uint8_t align) {
  view::TextSpec t;
  t.text = std::move(text);
  t.size = size;
  t.color = color;
  t.align = align;
  return t;
}

// Pin indexes are 16-bit: rows past the last index have none to carry.
inline std::size_t pin_rows(std::size_t n) { return std::min<std::size_t>(n, 65536); }

// Beyond the canvas's edge, what is this near is still built: a shadow or a
// border drawn outside its box stays whole.
inline constexpr float kViewportMargin = 64.0f;

// Whether the span [a, b] misses [0, size] widened by the margin.
inline bool outside(float a, float b, float size) {
  return b < -kViewportMargin || a > size + kViewportMargin;
}

// Whether a box with its top-left corner at (x, y) may show in `viewport`:
// `height` is known, or only its part above the body (`to_bottom` false),
// which the body only lengthens downwards.
inline bool may_show(float x, float y, float width, float height, bool to_bottom, Vec2f viewport) {
  if (outside(x, x + width, viewport.x)) return false;
  if (y > viewport.y + kViewportMargin) return false;
  return !to_bottom || y + height >= -kViewportMargin;
}

// Whether a wire's curve may cross `viewport`: its tangents at both ends
// run along x (along y when vertical), so it never leaves the band its
// ends span across them, a lane over boxes included.
inline bool may_show(const WirePainted& w, Vec2f viewport) {
  if (w.vertical)
    return !outside(std::min(w.from.x, w.to.x), std::max(w.from.x, w.to.x), viewport.x);
  const float top = w.lane ? std::min({w.from.y, w.to.y, w.lane->y}) : std::min(w.from.y, w.to.y);
  return !outside(top, std::max(w.from.y, w.to.y), viewport.y);
}
}  // namespace detail

// One pin row of node `node`, in the pins container; `metrics` are zoomed.
// Input i and output i share one band. An output circle is a drag source
// carrying the pin payload; an input circle takes a drop and connects.
template <view::Message Msg>
view::View<Msg> pin_view(std::uint32_t node, std::uint16_t pin, bool output, std::string label,
                         const NodegraphPalette& palette, const NodegraphMetrics& metrics,
                         const typename NodegraphSpec<Msg>::ConnectFn& on_connect) {
  namespace fl = platform::flexlayout;
  using V = view::View<Msg>;
  using Opt = std::optional<Msg>;
  const float r = metrics.pin_radius;
  const float rh = metrics.row_height;

  // Fields are set in place: a chain of builders moves the whole node once
  // per call, and a frame builds thousands of these.
  V text;
  text.fields.style = detail::absolute();
  const float side = 2 * r + 4.0f;  // the 4 is pixels
  text.fields.style.inset = {fl::Length::px(side), fl::Length::px(side), fl::Length::px(0),
                             fl::Length::px(0)};
  text.fields.style.size = {fl::Length::auto_(), fl::Length::px(rh)};
  text.fields.text =
      detail::text_spec(std::move(label), metrics.pin_font_size, palette.pin_text, output ? 2 : 0);

  V circle;
  fl::Style& cs = circle.fields.style;
  cs = detail::absolute();
  cs.size = {fl::Length::px(2 * r), fl::Length::px(2 * r)};
  // Centred in the band, with its centre on the node's edge.
  cs.inset.top = fl::Length::px((rh - 2 * r) / 2);
  if (output) {
    cs.inset.right = fl::Length::px(-r);
  } else {
    cs.inset.left = fl::Length::px(-r);
  }
  circle.fields.radius = r;
  circle.fields.background = output ? palette.output_pin : palette.input_pin;
  if (output) {
    auto& rare = circle.raro();
    rare.draggable = view::make_callback<Opt(DragPhase, float, float)>(
        [](DragPhase, float, float) -> Opt { return std::nullopt; });
    rare.drag_payload = pin_payload(node, pin);
  } else if (on_connect) {
    auto& rare = circle.raro();
    // The payload is not checked: refusing a connection is the caller's.
    rare.on_drop =
        view::make_callback<Opt(std::uint64_t)>([on_connect, node, pin](std::uint64_t p) -> Opt {
          return (*on_connect)(static_cast<std::uint32_t>(p >> 32),
                               static_cast<std::uint16_t>(p & 0xFFFF), node, pin);
        });
    rare.drop_hover_fill = palette.drop_hover;
  }

  V row;
  row.fields.style = detail::absolute();
  row.fields.style.inset = {fl::Length::px(0), fl::Length::px(0),
                            fl::Length::px(rh * static_cast<float>(pin)), fl::Length::auto_()};
  row.fields.style.size = {fl::Length::percent(100), fl::Length::px(rh)};
  row.fields.children.reserve(2);
  row.fields.children.push_back(std::move(text));
  row.fields.children.push_back(std::move(circle));
  return row;
}

// The whole-node connection source and target of node `id` (edge editing),
// the last child of its box: below the title bar and over the pin rows and
// the body, so it takes their pointer events. `box_height` is the box's
// height; `metrics` are zoomed. A drag from it carries output 0 of the node;
// a drop connects to input 0 unless `overlay_source` refuses the payload.
// Without `on_connect` it takes no drop, as input pins do.
template <view::Message Msg>
view::View<Msg> drop_overlay_view(std::uint32_t id, float box_height,
                                  const NodegraphMetrics& metrics, const NodegraphPalette& palette,
                                  const typename NodegraphSpec<Msg>::ConnectFn& on_connect) {
  namespace fl = platform::flexlayout;
  using Opt = std::optional<Msg>;
  view::View<Msg> v;
  fl::Style& s = v.fields.style;
  s = detail::absolute();
  s.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(metrics.header_height),
             fl::Length::px(0)};
  s.size = {fl::Length::percent(100), fl::Length::px(box_height - metrics.header_height)};
  auto& rare = v.raro();
  rare.draggable = view::make_callback<Opt(DragPhase, float, float)>(
      [](DragPhase, float, float) -> Opt { return std::nullopt; });
  rare.drag_payload = pin_payload(id, 0);
  if (on_connect) {
    rare.on_drop =
        view::make_callback<Opt(std::uint64_t)>([on_connect, id](std::uint64_t p) -> Opt {
          const auto from = overlay_source(p, id);
          if (!from) return std::nullopt;
          return (*on_connect)(from->first, from->second, id, 0);
        });
    rare.drop_hover_fill = palette.drop_hover;
  }
  return v;
}

// The box of screen node `n` (its x, y already in pixels), with `metrics`
// zoomed by `zm`: title bar, pin rows and the optional body.
template <view::Message Msg>
view::View<Msg> node_view(NodeSpec n, const NodegraphSpec<Msg>& spec,
                          const NodegraphMetrics& metrics, float zm) {
  namespace fl = platform::flexlayout;
  using V = view::View<Msg>;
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
  // Fields are set in place, as in `pin_view`.
  V title;
  fl::Style& ts = title.fields.style;
  ts.size = {fl::Length::percent(100), fl::Length::px(metrics.header_height)};
  ts.padding = {fl::Length::px(8), fl::Length::px(8), fl::Length::px(0), fl::Length::px(0)};
  ts.flex_shrink = 0.0f;
  title.fields.background = header;
  title.fields.text = detail::text_spec(n.title, metrics.title_font_size, title_color, 0);
  // One line, cut with an ellipsis (inside a word too): a long name would
  // otherwise run over the next node or down over the pins. The
  // accessibility label keeps the whole name.
  title.fields.text->max_lines = 1;
  title.fields.text->ellipsis = true;
  title.fields.text->break_anywhere = true;
  // A press on the title bar released without a drag gives the node's
  // click, as one on the body does.
  if (click) title.fields.on_click = *click;
  if (spec.on_node_drag || right_click) {
    auto& rare = title.raro();
    if (spec.on_node_drag) {
      rare.draggable = view::make_callback<Opt(DragPhase, float, float)>(
          [cb = spec.on_node_drag, id, zm](DragPhase ph, float dx, float dy) -> Opt {
            return (*cb)(id, ph, dx / zm, dy / zm);
          });
    }
    if (right_click) rare.on_right_click = std::move(*right_click);
  }

  // 5. Pins: inputs then outputs, in index order.
  V pins;
  fl::Style& ps = pins.fields.style;
  ps = detail::absolute();
  ps.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(metrics.header_height),
              fl::Length::px(hb)};
  ps.size = {fl::Length::percent(100), fl::Length::auto_()};
  const std::size_t ni = detail::pin_rows(n.inputs.size());
  const std::size_t no = detail::pin_rows(n.outputs.size());
  pins.fields.children.reserve(ni + no);
  for (std::size_t i = 0; i < ni; ++i)
    pins.fields.children.push_back(pin_view<Msg>(id, static_cast<std::uint16_t>(i), false,
                                                 std::move(n.inputs[i]), pal, metrics,
                                                 spec.on_connect));
  for (std::size_t i = 0; i < no; ++i)
    pins.fields.children.push_back(pin_view<Msg>(id, static_cast<std::uint16_t>(i), true,
                                                 std::move(n.outputs[i]), pal, metrics,
                                                 spec.on_connect));

  // 6. The box.
  V v;
  fl::Style& box = v.fields.style;
  box = detail::absolute();
  box.inset.left = fl::Length::px(n.x);
  box.inset.top = fl::Length::px(n.y);
  box.size = {fl::Length::px(metrics.node_width), fl::Length::px(h + hb)};
  v.fields.radius = metrics.corner_radius;
  v.fields.background = fill;
  auto& sem = v.fields.semantics.emplace();
  sem.role = view::Role::ListItem;
  sem.label.emplace(n.title);
  if (n.range) {
    sem.role = view::Role::Slider;
    sem.range = *n.range;
    if (spec.on_value_change) {
      v.raro().a11y_set_value = view::make_callback<Opt(std::uint32_t, double)>(
          [cb = spec.on_value_change, id, at = n.range->current](std::uint32_t, double x) -> Opt {
            return (*cb)(id, x - at);
          });
    }
  }
  // What the node holds (its value, or what went wrong) is read with it.
  if (n.description) sem.description.emplace(*n.description);
  if (n.invalid) sem.invalid = true;
  sem.selected = selected;
  // The selection is where the keyboard acts, unless the caller says the
  // keyboard is elsewhere: assistive clients follow it.
  if (selected && spec.selection_focused) sem.focused = true;
  auto& kids = v.fields.children;
  kids.reserve(4);
  kids.push_back(std::move(title));
  kids.push_back(std::move(pins));

  // 7. Body container, below the pin rows.
  if (body) {
    V holder;
    fl::Style& bs = holder.fields.style;
    bs = detail::absolute();
    bs.inset = {fl::Length::px(0), fl::Length::px(0), fl::Length::px(h), fl::Length::px(0)};
    bs.size = {fl::Length::percent(100), fl::Length::px(hb)};
    holder.fields.children.push_back(std::move(body->first));
    kids.push_back(std::move(holder));
  }
  // 8. Edge editing: the whole node becomes a connection source and target.
  if (metrics.editable_edges)
    kids.push_back(drop_overlay_view<Msg>(id, h + hb, metrics, pal, spec.on_connect));

  // 9. Shadow; 10. the selection border, 2 pixels at any zoom.
  const float s = metrics.shadow_blur;
  if (s > 0.0f || selected) {
    auto& rare = v.raro();
    if (s > 0.0f) {
      rare.shadow =
          view::Shadow{Color{0.0f, 0.0f, 0.0f, 90.0f / 255.0f}, s, view::Vec2{0.0, 0.22 * s}, 0.0};
    }
    if (selected) rare.border = view::Border{pal.wire, 2.0};
  }
  // 11. Click.
  if (click) v.fields.on_click = std::move(*click);
  return v;
}

// A 10-pixel round handle centred on `at`, in pixels at any zoom.
template <view::Message Msg>
view::View<Msg> edge_handle_view(Vec2f at, EdgeHandleDrag<Msg> drag,
                                 const NodegraphPalette& palette) {
  namespace fl = platform::flexlayout;
  using Opt = std::optional<Msg>;
  view::View<Msg> v;
  fl::Style& s = v.fields.style;
  s = detail::absolute();
  s.inset.left = fl::Length::px(at.x - 5.0f);
  s.inset.top = fl::Length::px(at.y - 5.0f);
  s.size = {fl::Length::px(10), fl::Length::px(10)};
  v.fields.radius = 5.0;
  v.fields.background = palette.output_pin;
  auto& sem = v.fields.semantics.emplace();
  sem.role = view::Role::Button;
  sem.label.emplace("↔");
  v.raro().draggable = view::make_callback<Opt(DragPhase, float, float)>(std::move(drag));
  return v;
}

// The handles of every drawn edge, in edge order, the source end before the
// target end, appended to `out`. The end that `extras.dragging_end` names is
// drawn, and starts its drag, at the caller's position; `rects` are the
// node boxes a release looks for.
template <view::Message Msg>
void append_edge_handles(std::vector<view::View<Msg>>& out, std::span<const EdgeGeometry> geometry,
                         std::span<const Edge> edges,
                         const std::shared_ptr<const std::vector<NodeRect>>& rects,
                         const NodegraphPalette& palette, const NodegraphExtras<Msg>& extras,
                         Vec2f pan, float zoom, float zm) {
  const auto& dragged = extras.dragging_end;
  for (const EdgeGeometry& g : geometry) {
    if (g.edge >= edges.size()) continue;  // not from this edge list
    const Edge& e = edges[g.edge];
    for (const ExtremoArista end : {ExtremoArista::Fuente, ExtremoArista::Destino}) {
      const bool source = end == ExtremoArista::Fuente;
      Vec2f p = source ? g.start : g.end;
      if (dragged && dragged->edge == g.edge && dragged->end == end)
        p = {dragged->x * zoom + pan.x, dragged->y * zoom + pan.y};
      const Vec2f cell{(p.x - pan.x) / zm, (p.y - pan.y) / zm};
      // A release never re-attaches an end to the node at the other end.
      const typename EdgeHandleDrag<Msg>::Where w{.edge = g.edge,
                                                  .end = end,
                                                  .excluded = source ? e.second : e.first,
                                                  .pan = pan,
                                                  .zoom = zoom,
                                                  .zm = zm};
      out.push_back(edge_handle_view<Msg>(
          p, EdgeHandleDrag<Msg>(w, cell, rects, extras.on_edge_end_drag, extras.on_edge_reattach),
          palette));
    }
  }
}

// The whole canvas; consumes both records (their shared callbacks move into
// the views or are released).
template <view::Message Msg>
view::View<Msg> nodegraph_view_spec_ext(NodegraphSpec<Msg> spec, NodegraphExtras<Msg> extras) {
  namespace fl = platform::flexlayout;
  using V = view::View<Msg>;
  using Opt = std::optional<Msg>;

  // 1. Zoomed metrics.
  const float zm = detail::effective_zoom(spec.zoom);
  const NodegraphMetrics m = spec.metrics.zoomed(zm);

  // 2. Screen places: the lists are ours, so they are moved to screen in
  // place. Positions take the raw zoom: at zoom 0 every node sits on the pan.
  std::vector<NodePlace> at = spec.places.empty() ? places_of(spec.nodes) : std::move(spec.places);
  for (NodePlace& n : at) {
    n.x = n.x * spec.zoom + spec.pan.x;
    n.y = n.y * spec.zoom + spec.pan.y;
  }

  // 3. Heights, body included; a negative body height enters unchanged.
  // With a viewport and no edges (whose anchors need every height), a box
  // below or beside the canvas is left out before its body is asked for.
  std::vector<float> heights;
  heights.reserve(at.size());
  std::vector<bool> shown;
  if (spec.viewport) shown.reserve(at.size());
  for (const NodePlace& n : at) {
    float h = m.node_height(n.inputs, n.outputs);
    if (spec.viewport && spec.edges.empty() &&
        !detail::may_show(n.x, n.y, m.node_width, h, false, *spec.viewport)) {
      heights.push_back(h);
      shown.push_back(false);
      continue;
    }
    if (spec.node_body_height) {
      if (auto b = spec.node_body_height(n.id, zm)) h += *b * zm;
    } else if (spec.node_body) {
      if (auto b = spec.node_body(n.id, zm)) h += b->second * zm;
    }
    heights.push_back(h);
    if (spec.viewport)
      shown.push_back(detail::may_show(n.x, n.y, m.node_width, h, true, *spec.viewport));
  }
  // The boxes built: those that may show and have their labels.
  const auto built = [&](std::size_t i) {
    return (!spec.viewport || shown[i]) && at[i].labels < spec.nodes.size();
  };

  // 4. What the wires layer strokes: wires, then edges, with where each
  // drawn edge starts and ends when edge editing needs it.
  std::optional<Span> visible_x, visible_y;
  if (spec.viewport) {
    visible_x = Span{-detail::kViewportMargin, spec.viewport->x + detail::kViewportMargin};
    visible_y = Span{-detail::kViewportMargin, spec.viewport->y + detail::kViewportMargin};
  }
  std::vector<WirePainted> painted =
      precompute_wires(at, spec.wires, m, spec.palette.wire, spec.wire_color, spec.wire_dashed,
                       heights, visible_x, visible_y, spec.wire_routes.get());
  std::vector<EdgeGeometry> geometry;
  if (!spec.edges.empty()) {
    const bool wanted = m.editable_edges || extras.dragging_end.has_value();
    std::vector<WirePainted> e =
        precompute_edges(at, spec.edges, m, spec.palette.wire, spec.edge_color, spec.edge_dashed,
                         heights, extras.edge_anchors, wanted ? &geometry : nullptr);
    painted.insert(painted.end(), e.begin(), e.end());
  }
  if (spec.viewport) {
    std::erase_if(painted,
                  [&](const WirePainted& w) { return !detail::may_show(w, *spec.viewport); });
  }
  // The boxes a released handle looks for, taken before the boxes consume
  // the screen nodes.
  std::shared_ptr<const std::vector<NodeRect>> rects;
  if (m.editable_edges && (extras.on_edge_end_drag || extras.on_edge_reattach) && !geometry.empty())
    rects = std::make_shared<const std::vector<NodeRect>>(node_rects(at, heights, m));

  std::vector<V> kids;
  std::size_t boxes = 0;
  for (std::size_t i = 0; i < at.size(); ++i)
    if (built(i)) ++boxes;
  kids.reserve(boxes + 2 + (rects ? 2 * geometry.size() : 0));
  // 5. The wires layer covers the canvas below the boxes: a click that hits
  // no box lands on it.
  V layer = wires_layer<Msg>(std::move(painted), m.wire_width, spec.flow_phase);
  if (spec.on_background_click) layer = std::move(layer).on_click(*spec.on_background_click);
  if (spec.on_pan) {
    // The layer is the top-most press target wherever no box is, so it also
    // takes the canvas drag: the root's own drag would never be reached. A
    // press gives one node a click or a drag, both only to a positioned
    // drag, whose click goes out at the press: the background click, then
    // the pan.
    layer = std::move(layer).draggable_at(
        [cb = spec.on_pan](DragPhase ph, float dx, float dy, float, float) -> Opt {
          return (*cb)(ph, dx, dy);
        });
    if (spec.on_background_click) {
      layer = std::move(layer).on_click_at(
          [m = *spec.on_background_click](float, float, float, float) -> Opt { return m; });
    }
  }
  kids.push_back(std::move(layer));

  // 6. One box per node that may show, in node order, at its place.
  for (std::size_t i = 0; i < at.size(); ++i) {
    if (!built(i)) continue;
    NodeSpec& n = spec.nodes[at[i].labels];
    n.x = at[i].x;
    n.y = at[i].y;
    kids.push_back(node_view<Msg>(std::move(n), spec, m, zm));
  }

  // 7. Edge editing: the handles above the boxes, then the preview above all.
  if (rects)
    append_edge_handles<Msg>(kids, geometry, spec.edges, rects, spec.palette, extras, spec.pan,
                             spec.zoom, zm);
  if (extras.dragging_end) {
    if (auto p = edge_drag_preview(geometry, *extras.dragging_end, spec.pan, spec.zoom,
                                   spec.palette.drop_hover))
      kids.push_back(wires_layer<Msg>({*p}, m.wire_width, spec.flow_phase));
  }

  // 8. The root fills its parent and clips.
  fl::Style rs;
  rs.size = {fl::Length::percent(100), fl::Length::percent(100)};
  // The boxes are the items of one list: a screen reader tells "2 of 3".
  V root = V().style(rs)
               .background(spec.palette.background)
               .clip(true)
               .role(view::Role::List)
               .children(std::move(kids));
  if (spec.on_pan) {
    root = std::move(root).draggable(
        [cb = std::move(spec.on_pan)](DragPhase ph, float dx, float dy) -> Opt {
          return (*cb)(ph, dx, dy);
        });
  }
  if (spec.a11y_model_tree) root = std::move(root).a11y_model_tree(*spec.a11y_model_tree);
  if (spec.on_wheel) {
    root = std::move(root).on_scroll(
        [cb = std::move(spec.on_wheel)](float, float dy) -> Opt { return (*cb)(dy); });
  }
  return root;
}

}  // namespace mirvane::widgets::nodegraph
