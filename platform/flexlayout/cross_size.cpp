// Steps 7 to 10: cross sizes of items, lines and the container.
#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

bool stretches(const FlexContainer& c, const FlexItem& item) { return item.stretches(c.row); }

float clamp_cross(const FlexContainer& c, const FlexItem& item, float v) {
  v = clamp_opt(v, cross_of(item.min_size, c.row), cross_of(item.max_size, c.row));
  return std::max(v, cross_of(item.pb_sum, c.row));
}

float cross_gaps(const FlexContainer& c, std::size_t lines) {
  return lines > 1 ? c.cross_gap * static_cast<float>(lines - 1) : 0.0f;
}

}  // namespace

void determine_hypothetical_cross_sizes(LayoutContext& ctx, const FlexContainer& c,
                                        std::vector<FlexItem>& items) {
  const OptF inner_cross = cross_of(c.inner, c.row);
  for (FlexItem& item : items) {
    if (OptF own = cross_of(item.size, c.row)) {
      item.hypothetical_cross = clamp_cross(c, item, *own);
    } else if (!c.multi_line && inner_cross && stretches(c, item)) {
      // A single line of definite size: the item ends at the line's size, so
      // there is nothing to measure.
      item.hypothetical_cross = clamp_cross(c, item, *inner_cross - item.margin_cross());
    } else if (item.content_cross && item.target_main == item.content_main) {
      item.hypothetical_cross = clamp_cross(c, item, *item.content_cross);
    } else {
      // Lay the item out at its flexed main size to see how tall (or wide) it is.
      LayoutInput in;
      in.run_mode = RunMode::ComputeSize;
      in.axis = c.row ? RequestedAxis::Height : RequestedAxis::Width;
      set_axes(in.known, OptF(item.target_main), OptF{}, c.row);
      in.parent_size = c.percent_basis;
      set_axes(in.available, AvailableSpace::definite(c.inner_main),
               cross_of(c.inner_available, c.row), c.row);
      item.hypothetical_cross =
          clamp_cross(c, item, cross_of(compute_node(ctx, item.node, in), c.row));
    }
    item.target_cross = item.hypothetical_cross;
  }
}

void determine_line_cross_sizes(const FlexContainer& c, const std::vector<FlexItem>& items,
                                std::vector<FlexLine>& lines) {
  // A single column's width is an intrinsic width, which lining up the
  // items' left edges does not widen (they may overflow it, as in browsers).
  const bool baseline_widens = c.row || c.multi_line;
  for (FlexLine& line : lines) {
    // Baseline-aligned items need room above their shared baseline for the
    // one reaching furthest above it, and below it for the one furthest below.
    float largest = 0.0f;
    bool any_baseline = false;
    float ascent = 0.0f, descent = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& item = items[i];
      largest = std::max(largest, item.outer_hypothetical_cross());
      if (!item.aligns_baseline()) continue;
      const float a = baseline_ascent(c, item);
      const float d = item.outer_hypothetical_cross() - a;
      ascent = any_baseline ? std::max(ascent, a) : a;
      descent = any_baseline ? std::max(descent, d) : d;
      any_baseline = true;
    }
    line.baseline = ascent;
    line.cross_size =
        any_baseline && baseline_widens ? std::max(largest, ascent + descent) : largest;
  }
  const OptF inner_cross = cross_of(c.inner, c.row);
  if (!c.multi_line && inner_cross) {
    // A single line fills a definite container.
    lines[0].cross_size = *inner_cross;
  } else if (!c.multi_line) {
    // A single line obeys the container's own min and max cross sizes.
    const float pb = cross_of(c.pb_sum, c.row);
    lines[0].cross_size =
        std::max(clamp_opt(lines[0].cross_size, sub_nonneg(cross_of(c.sizes.min, c.row), pb),
                           sub_nonneg(cross_of(c.sizes.max, c.row), pb)),
                 0.0f);
  }
}

float determine_container_cross_size(const FlexContainer& c, const std::vector<FlexItem>& items,
                                     std::vector<FlexLine>& lines) {
  if (OptF fixed = cross_of(c.inner, c.row)) return *fixed;
  float total = 0.0f;
  if (!c.row && c.multi_line && c.inner_available.width.kind == AvailableSpace::Kind::MinContent) {
    // A wrapping column at its min-content width could hold one item per
    // line: the widest item's min-content contribution is enough, not the sum
    // of the lines. (Heights have no separate min-content size.)
    for (const FlexItem& item : items) total = std::max(total, item.outer_hypothetical_cross());
  } else {
    total = cross_gaps(c, lines.size());
    for (const FlexLine& line : lines) total += line.cross_size;
  }
  const float pb = cross_of(c.pb_sum, c.row);
  total = clamp_opt(total, sub_nonneg(cross_of(c.sizes.min, c.row), pb),
                    sub_nonneg(cross_of(c.sizes.max, c.row), pb));
  return std::max(total, 0.0f);
}

void stretch_lines(const FlexContainer& c, std::vector<FlexLine>& lines) {
  if (!c.multi_line || c.style->align_content != AlignContent::Stretch) return;
  float used = cross_gaps(c, lines.size());
  for (const FlexLine& line : lines) used += line.cross_size;
  const float extra = c.inner_cross - used;
  if (extra <= 0.0f) return;
  const float each = extra / static_cast<float>(lines.size());
  for (FlexLine& line : lines) line.cross_size += each;
}

void determine_used_cross_sizes(LayoutContext& ctx, const FlexContainer& c,
                                const std::vector<FlexLine>& lines, std::vector<FlexItem>& items) {
  // The lines of a wrapping column are as wide as their widest item, however
  // narrow the container: an item of content width fits itself into its line
  // (its main size stays as it was found).
  const bool fit_to_line = !c.row && c.multi_line;
  for (const FlexLine& line : lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& item = items[i];
      if (stretches(c, item)) {
        item.target_cross = clamp_cross(c, item, line.cross_size - item.margin_cross());
      } else if (fit_to_line && !item.size.width &&
                 line.cross_size - item.margin_cross() > item.target_cross) {
        LayoutInput in;
        in.run_mode = RunMode::ComputeSize;
        in.axis = RequestedAxis::Width;
        in.known = {OptF{}, OptF(item.target_main)};
        in.parent_size = c.percent_basis;
        in.available = {AvailableSpace::definite(line.cross_size),  // for the margin box
                        AvailableSpace::definite(c.inner_main)};
        item.target_cross = clamp_cross(c, item, compute_node(ctx, item.node, in).width);
      }
    }
  }
}

}  // namespace platform::flexlayout::detail
