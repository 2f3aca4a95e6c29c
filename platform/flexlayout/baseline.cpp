// Baselines: of the items that align by them (steps 7 and 8) and of the
// container itself, which its own parent may align by.
#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// An item's baseline at its final size. Once the items are laid out each
// keeps its own; before that, asking places nothing.
float item_baseline(LayoutContext& ctx, const FlexContainer& c, const FlexItem& item) {
  if (c.in.run_mode == RunMode::PerformLayout) return ctx.nodes[item.node].baseline;
  return compute_baseline(ctx, item.node, final_item_input(c, item));
}

}  // namespace

void determine_item_baselines(LayoutContext& ctx, const FlexContainer& c,
                              std::vector<FlexItem>& items) {
  for (FlexItem& item : items) {
    if (!item.aligns_baseline()) continue;
    // Baseline-aligned items are never stretched, so their hypothetical
    // cross size is already their final one. Boxes here have no vertical
    // baselines: across a column each item's is synthesized at its left
    // border edge.
    item.baseline = c.row ? compute_baseline(ctx, item.node, final_item_input(c, item)) : 0.0f;
  }
}

float baseline_ascent(const FlexContainer& c, const FlexItem& item) {
  // Under wrap-reverse the cross start is the bottom (or right) edge.
  const float from_start = c.cross_reverse ? item.target_cross - item.baseline : item.baseline;
  return item.margin_cross_start + from_start;
}

float container_baseline(LayoutContext& ctx, const FlexContainer& c,
                         const std::vector<FlexLine>& lines, const std::vector<FlexItem>& items,
                         Size<float> outer) {
  // Without items the border box's bottom edge stands in for a baseline.
  if (items.empty()) return outer.height;
  // Reversed flows still take the line and the item that come first on the
  // page, not first in flow order.
  const FlexLine& line = c.cross_reverse ? lines.back() : lines.front();
  for (std::size_t i = line.begin; i < line.end; ++i) {
    // A row line's shared baseline, when some of its items align by it.
    if (c.row && items[i].aligns_baseline()) {
      return item_position(c, line, items[i]).y + items[i].baseline;
    }
  }
  const FlexItem& first = items[c.main_reverse ? line.end - 1 : line.begin];
  return item_position(c, line, first).y + item_baseline(ctx, c, first);
}

}  // namespace platform::flexlayout::detail
