#include "mirvane/layout/layout_tree.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirvane::layout {

namespace fl = platform::flexlayout;

LayoutError LayoutError::from(fl::Error e) {
  return LayoutError{Engine{std::string(fl::texto(e))}};
}

std::string LayoutError::texto() const {
  return std::string(fl::kEngineName) + ": " + std::get<Engine>(error).message;
}

std::string LayoutError::debug() const {
  return "Engine(\"" + std::get<Engine>(error).message + "\")";
}

LayoutTree::LayoutTree() { engine_.reserve(16); }

platform::Result<NodeId, LayoutError> LayoutTree::leaf(const Style& style) {
  auto r = engine_.new_leaf(style);
  if (!r) return platform::Err(LayoutError::from(r.error()));
  return *r;
}

platform::Result<NodeId, LayoutError> LayoutTree::node(const Style& style,
                                                       std::span<const NodeId> children) {
  auto r = engine_.new_node(style, children);
  if (!r) return platform::Err(LayoutError::from(r.error()));
  return *r;
}

const Style* LayoutTree::style(NodeId id) const {
  auto r = engine_.style(id);
  return r ? *r : nullptr;
}

platform::Result<void, LayoutError> LayoutTree::set_style(NodeId id, const Style& style) {
  auto r = engine_.set_style(id, style);
  if (!r) return platform::Err(LayoutError::from(r.error()));
  return {};
}

platform::Result<void, LayoutError> LayoutTree::mark_dirty(NodeId id) {
  auto r = engine_.mark_dirty(id);
  if (!r) return platform::Err(LayoutError::from(r.error()));
  return {};
}

platform::Result<ComputedLayout, LayoutError> LayoutTree::compute(NodeId root, float width,
                                                                  float height) {
  return run_pass(root, width, height, {}, std::nullopt);
}

platform::Result<ComputedLayout, LayoutError> LayoutTree::run_pass(
    NodeId root, float width, float height, fl::MeasureRef measure,
    std::optional<ComputedLayout> earlier) {
  // Lay out into definite space; the engine rounds (always on here).
  auto r = engine_.compute_layout(
      root, {AvailableSpace::definite(width), AvailableSpace::definite(height)}, measure);
  if (!r) return platform::Err(LayoutError::from(r.error()));
  // Reuse the earlier map's storage, emptied.
  ComputedLayout map = earlier ? std::move(*earlier) : ComputedLayout{};
  map.limpiar();
  // Flatten from the root at origin (0, 0); a failure drops the map.
  PLATFORM_TRY_VOID(flatten(engine_, root, 0.0f, 0.0f, map));
  return map;
}

namespace {
// Padding plus border per side, as the engine resolves them: pixels, or
// percent of the containing block's width; anything else (auto, NaN) is 0.
float edge_px(fl::Length l, float basis) {
  float v = 0.0f;
  if (l.unit == fl::Unit::Px) v = l.value;
  if (l.unit == fl::Unit::Percent) v = l.value * basis / 100.0f;
  return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}
BoxEdges resolved_edges(const fl::Style& s, float basis) {
  return {edge_px(s.padding.left, basis) + edge_px(s.border.left, basis),
          edge_px(s.padding.right, basis) + edge_px(s.border.right, basis),
          edge_px(s.padding.top, basis) + edge_px(s.border.top, basis),
          edge_px(s.padding.bottom, basis) + edge_px(s.border.bottom, basis)};
}
}  // namespace

platform::Result<void, LayoutError> flatten(const fl::Tree& engine, NodeId node, float px, float py,
                                            ComputedLayout& out) {
  // Depth-first with an explicit stack, so that deep trees need no deep stack.
  struct Pending {
    NodeId id;
    float x, y;   // parent origin
    float basis;  // width percentages of padding and border resolve against
  };
  std::vector<Pending> stack{{node, px, py, -1.0f}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    auto layout = engine.layout(p.id);
    if (!layout) return platform::Err(LayoutError::from(layout.error()));
    const Rect rect{p.x + layout->location.x, p.y + layout->location.y, layout->size.width,
                    layout->size.height};
    auto style = engine.style(p.id);
    if (!style) return platform::Err(LayoutError::from(style.error()));
    // The root has no containing block here: its own width stands in.
    const BoxEdges edges = resolved_edges(**style, p.basis < 0.0f ? rect.w : p.basis);
    out.insert(p.id, rect, edges);
    const float content_w = std::max(rect.w - edges.left - edges.right, 0.0f);
    auto count = engine.child_count(p.id);
    if (!count) return platform::Err(LayoutError::from(count.error()));
    // Children go on the stack last first, so they are visited in order.
    const std::size_t first = stack.size();
    for (std::size_t i = 0; i < *count; ++i) {
      auto child = engine.child_at(p.id, i);
      if (!child) return platform::Err(LayoutError::from(child.error()));
      stack.push_back({*child, rect.x, rect.y, content_w});
    }
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }
  return {};
}

}  // namespace mirvane::layout
