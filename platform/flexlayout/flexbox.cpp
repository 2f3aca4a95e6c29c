// The flex layout algorithm, step by step; each step lives in its own file.
#include <algorithm>
#include <cmath>

#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// Places one item's box from its flow-relative offsets, then applies its
// relative offsets.
void place_item(LayoutContext& ctx, const FlexContainer& c, const FlexLine& line,
                const FlexItem& item) {
  Point<float> loc = item_position(c, line, item);
  // Relative offsets: left wins over right, top over bottom.
  if (item.inset.left) {
    loc.x += *item.inset.left;
  } else if (item.inset.right) {
    loc.x -= *item.inset.right;
  }
  if (item.inset.top) {
    loc.y += *item.inset.top;
  } else if (item.inset.bottom) {
    loc.y -= *item.inset.bottom;
  }
  ctx.nodes[item.node].unrounded.location = loc;
}

// Borrows a container's line vector from the pass and gives it back
// emptied, its capacity kept.
class ScratchLease {
 public:
  explicit ScratchLease(LayoutContext& ctx) : ctx_(ctx) {
    if (!ctx.spare.empty()) {
      s_ = std::move(ctx.spare.back());
      ctx.spare.pop_back();
    }
  }
  ~ScratchLease() {
    s_.lines.clear();
    ctx_.spare.push_back(std::move(s_));
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch& get() { return s_; }

 private:
  LayoutContext& ctx_;
  Scratch s_;
};

// A width worked out from the content is as definite for the items as one
// fixed by the parent: once it is known, the items whose percentages (or a
// percentage column gap) depend on it are laid out again against it. A size
// question with the height already known only wants the width, which that
// does not change; a box with an aspect ratio would turn the width into a
// height, which content sizing does not do yet.
bool relayout_at_own_width(LayoutContext& ctx, const FlexContainer& c) {
  if (c.inner.width || aspect_ratio(*c.style)) return false;
  if (c.in.run_mode == RunMode::ComputeSize && c.outer_known.height) return false;
  return ctx.nodes[c.node].cache.items().uses_percent || c.style->gap.width.unit == Unit::Percent;
}

// A single column of unknown width stretches its items to the width it
// finds, so an item measured before that width may come out another height:
// its text wrapped at its own width, not the column's. Whether the column
// has such an item, then whether one of them was measured at a width other
// than the column's.
bool stretch_waits_for_width(const FlexContainer& c, const std::vector<FlexItem>& items) {
  if (c.row || c.multi_line || c.inner.width) return false;
  if (c.in.run_mode == RunMode::ComputeSize && c.outer_known.height) return false;
  return std::any_of(items.begin(), items.end(),
                     [&](const FlexItem& item) { return item.stretches(c.row); });
}

bool stretched_to_another_width(const FlexContainer& c, const std::vector<FlexItem>& items) {
  return std::any_of(items.begin(), items.end(), [&](const FlexItem& item) {
    return item.stretches(c.row) &&
           std::fabs(item.outer_hypothetical_cross() - c.inner_cross) > 1e-3f;
  });
}

LayoutInput with_known_width(LayoutInput in, float width) {
  in.known.width = width;
  return in;
}

// The space a content-sized box offers its content, given the box's
// content-box limits: a fit-content size clamped by them is the size of a box
// laid out in the space clamped by them. Under a max-content constraint the
// box is its content's size cut down to its maximum; under a min-content one
// it takes its content's smallest size whatever its limits.
AvailableSpace within_limits(AvailableSpace space, OptF min, OptF max) {
  if (space.kind == AvailableSpace::Kind::MinContent) return space;
  if (max && (!space.is_definite() || space.value > *max)) space = AvailableSpace::definite(*max);
  if (min && space.is_definite() && space.value < *min) space.value = *min;
  return space;
}

}  // namespace

Point<float> item_position(const FlexContainer& c, const FlexLine& line, const FlexItem& item) {
  const bool row = c.row;
  // Border-box start along each axis, from the content box's flow start.
  const float main_pos = item.offset_main + item.margin_main_start;
  const float cross_pos = line.offset_cross + item.offset_cross + item.margin_cross_start;
  const float outer_main = c.inner_main + main_start(c.pb, row) + main_end(c.pb, row);
  const float outer_cross = c.inner_cross + cross_start(c.pb, row) + cross_end(c.pb, row);
  const float phys_main = c.main_reverse
                              ? outer_main - main_end(c.pb, row) - main_pos - item.target_main
                              : main_start(c.pb, row) + main_pos;
  const float phys_cross = c.cross_reverse
                               ? outer_cross - cross_end(c.pb, row) - cross_pos - item.target_cross
                               : cross_start(c.pb, row) + cross_pos;
  return row ? Point<float>{phys_main, phys_cross} : Point<float>{phys_cross, phys_main};
}

LayoutInput final_item_input(const FlexContainer& c, const FlexItem& item) {
  // A flexed main size counts as definite for the item's own children when
  // the container's main size is; a cross size when the item has its own or
  // is stretched across its line.
  const bool main_definite = main_of(c.percent_basis, c.row).has_value();
  const bool cross_definite = cross_of(item.size, c.row).has_value() || item.stretches(c.row);
  LayoutInput in;
  in.run_mode = RunMode::PerformLayout;
  set_axes(in.known, OptF(item.target_main), OptF(item.target_cross), c.row);
  in.parent_size = c.percent_basis;
  const Size<float> inner_used = from_axes(c.inner_main, c.inner_cross, c.row);
  in.available = {AvailableSpace::definite(inner_used.width),
                  AvailableSpace::definite(inner_used.height)};
  in.known_is_definite =
      from_axes(main_definite || main_of(item.size, c.row).has_value(), cross_definite, c.row);
  return in;
}

LayoutOutput compute_flexbox(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  // A question about the size alone may stop as soon as the size is known;
  // one about the baseline needs the items placed, though not laid out.
  const bool size_only = in.run_mode == RunMode::ComputeSize && !in.want_baseline;

  // 1. Resolve the container's box; a size question about a node whose size
  //    is already fixed needs no further work.
  FlexContainer c = resolve_container(ctx, node, in);
  if (size_only && c.outer_known.width && c.outer_known.height) {
    return {{*c.outer_known.width, *c.outer_known.height}};
  }
  const RequestedAxis main_axis = c.row ? RequestedAxis::Width : RequestedAxis::Height;
  const RequestedAxis cross_axis = c.row ? RequestedAxis::Height : RequestedAxis::Width;
  const bool wants_main = size_only && in.axis == main_axis;
  const bool wants_cross = size_only && in.axis == cross_axis;
  if (wants_main && main_of(c.outer_known, c.row)) {
    return {from_axes(*main_of(c.outer_known, c.row), 0.0f, c.row)};
  }
  if (wants_cross && cross_of(c.outer_known, c.row)) {
    return {from_axes(0.0f, *cross_of(c.outer_known, c.row), c.row)};
  }

  // 2. Generate the flex items.
  ItemCache& kept = generate_items(ctx, c);
  std::vector<FlexItem>& items = kept.items;
  const std::vector<std::uint32_t>& absolutes = kept.absolutes;

  // The inline size of a column under a min- or max-content constraint is
  // its items' largest contribution: no main sizes are needed for it.
  if (wants_cross && !c.row && !c.multi_line && !cross_of(in.available, c.row).is_definite()) {
    return {from_axes(0.0f, intrinsic_cross_size(ctx, c, items), c.row)};
  }

  // A column whose items' percentages wait for its width cannot tell its
  // height before that width is known.
  const bool stretch_waits = stretch_waits_for_width(c, items);
  const bool main_settles_early =
      wants_main && (c.row || (!relayout_at_own_width(ctx, c) && !stretch_waits));

  // 3. Flex base size and hypothetical main size of each item.
  determine_flex_base_sizes(ctx, c, items);

  // 4. The container's main size (intrinsic when not fixed).
  c.inner_main = determine_container_main_size(ctx, c, items);
  const bool wrapping_column = !c.row && c.multi_line;
  if (size_only && (cross_of(c.outer_known, c.row) || main_settles_early) && !wrapping_column) {
    return {from_axes(c.inner_main + main_of(c.pb_sum, c.row),
                      cross_of(c.outer_known, c.row).value_or(0.0f), c.row)};
  }

  // 5. Collect the items into flex lines.
  ScratchLease lease(ctx);
  std::vector<FlexLine>& lines = lease.get().lines;
  collect_lines(c, items, lines);
  if (!c.row && c.multi_line && !main_of(c.inner, c.row)) {
    // A wrapping column of content height is as tall as its longest line.
    c.inner_main = longest_line(c, items, lines);
  }
  const float outer_main_size = c.inner_main + main_of(c.pb_sum, c.row);
  if (size_only && (cross_of(c.outer_known, c.row) || main_settles_early)) {
    return {from_axes(outer_main_size, cross_of(c.outer_known, c.row).value_or(0.0f), c.row)};
  }
  // A row's width is settled now.
  if (c.row && relayout_at_own_width(ctx, c)) {
    return compute_flexbox(ctx, node, with_known_width(in, outer_main_size));
  }

  // 6. Resolve the flexible lengths on each line.
  for (FlexLine& line : lines) resolve_flexible_lengths(ctx, c, line, items);

  // 7. Hypothetical cross size of each item, and the baselines of the items
  //    that align by them.
  determine_hypothetical_cross_sizes(ctx, c, items);
  determine_item_baselines(ctx, c, items);

  // 8. Cross size of each line.
  determine_line_cross_sizes(c, items, lines);

  // 9. The container's cross size, then align-content: stretch.
  c.inner_cross = determine_container_cross_size(c, items, lines);
  const float outer_cross_size = c.inner_cross + cross_of(c.pb_sum, c.row);
  const Size<float> outer = from_axes(outer_main_size, outer_cross_size, c.row);
  // A column's width is settled now; its stretched items take it as their
  // definite width when measured again.
  if (!c.row &&
      (relayout_at_own_width(ctx, c) || (stretch_waits && stretched_to_another_width(c, items)))) {
    return compute_flexbox(ctx, node, with_known_width(in, outer_cross_size));
  }
  if (size_only) return {outer};
  stretch_lines(c, lines);

  // 10. Used cross size of each item (stretching).
  determine_used_cross_sizes(ctx, c, lines, items);

  // 11. Main-axis alignment: auto margins, then justify-content.
  for (const FlexLine& line : lines) align_main_axis(c, line, items);

  // 12. Cross-axis alignment within each line: auto margins, then align-self.
  for (const FlexLine& line : lines) align_cross_axis(c, line, items);

  // 13. align-content places the lines inside the container.
  align_lines(c, lines);
  if (in.run_mode == RunMode::ComputeSize) {
    return {outer, container_baseline(ctx, c, lines, items, outer)};
  }

  // 14. Lay out each item at its final size and place it.
  for (const FlexLine& line : lines) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
      compute_node(ctx, items[i].node, final_item_input(c, items[i]));
      place_item(ctx, c, line, items[i]);
    }
  }

  // 15. Absolutely positioned children.
  layout_absolute_children(ctx, c, outer, absolutes);
  return {outer, container_baseline(ctx, c, lines, items, outer)};
}

FlexContainer resolve_container(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  FlexContainer c;
  c.node = node;
  c.style = &ctx.nodes[node].style;
  c.in = in;
  const Style& s = *c.style;
  c.row = s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
  c.main_reverse = s.flex_direction == FlexDirection::RowReverse ||
                   s.flex_direction == FlexDirection::ColumnReverse;
  c.multi_line = s.flex_wrap != FlexWrap::NoWrap;
  c.cross_reverse = s.flex_wrap == FlexWrap::WrapReverse;

  std::optional<BoxModel> scratch;
  const BoxModel& box = box_of(ctx.nodes[node], in.parent_size, scratch);
  c.margin = box.margin;
  c.border = box.border;
  c.pb = box.pb;
  c.pb_sum = box.pb_sum;

  c.outer_known = in.known;
  c.sizes = box.sizes;
  if (in.sizing_mode == SizingMode::ContentWidth) {
    c.sizes.size.width = c.sizes.min.width = c.sizes.max.width = std::nullopt;
  } else if (!c.outer_known.width) {
    c.outer_known.width = clamp_opt(c.sizes.size.width, c.sizes.min.width, c.sizes.max.width);
  }
  if (in.sizing_mode == SizingMode::ContentHeight) {
    c.sizes.size.height = c.sizes.min.height = c.sizes.max.height = std::nullopt;
  } else if (!c.outer_known.height) {
    c.outer_known.height = clamp_opt(c.sizes.size.height, c.sizes.min.height, c.sizes.max.height);
  }
  c.outer_known = apply_aspect_ratio(c.outer_known, box.ratio);
  if (c.outer_known.width) c.outer_known.width = std::max(*c.outer_known.width, c.pb_sum.width);
  if (c.outer_known.height) {
    c.outer_known.height = std::max(*c.outer_known.height, c.pb_sum.height);
  }

  c.inner = {sub_nonneg(c.outer_known.width, c.pb_sum.width),
             sub_nonneg(c.outer_known.height, c.pb_sum.height)};
  // Widths are laid out top-down, so a width fixed by the parent is always a
  // base for percentages; a height only when it did not come from content.
  c.percent_basis = c.inner;
  if (in.known.height && !in.known_is_definite.height) c.percent_basis.height = std::nullopt;
  const Size<float> margin_sum = box.margin_sum;
  c.inner_available = {
      c.inner.width ? AvailableSpace::definite(*c.inner.width)
                    : shrink_space(in.available.width, margin_sum.width + c.pb_sum.width),
      c.inner.height ? AvailableSpace::definite(*c.inner.height)
                     : shrink_space(in.available.height, margin_sum.height + c.pb_sum.height)};
  if (!cross_of(c.inner, c.row)) {
    // A cross size found from the content is then clamped by the container's
    // limits, so the items are sized within them from the start: text wraps
    // at a max-width even before the width is known. The main size is found
    // from the items and clamped after.
    AvailableSpace& cross = cross_of(c.inner_available, c.row);
    cross =
        within_limits(cross, sub_nonneg(cross_of(c.sizes.min, c.row), cross_of(c.pb_sum, c.row)),
                      sub_nonneg(cross_of(c.sizes.max, c.row), cross_of(c.pb_sum, c.row)));
  }

  // Column gaps separate items of a row, row gaps separate rows.
  const float column_gap = std::max(resolve_or_zero(s.gap.width, c.percent_basis.width), 0.0f);
  const float row_gap = std::max(resolve_or_zero(s.gap.height, c.percent_basis.height), 0.0f);
  c.main_gap = c.row ? column_gap : row_gap;
  c.cross_gap = c.row ? row_gap : column_gap;
  return c;
}

Align effective_align(const Style& container, const Style& item) {
  const Align a = item.align_self == Align::Auto ? container.align_items : item.align_self;
  return a == Align::Auto ? Align::Stretch : a;
}

}  // namespace platform::flexlayout::detail
