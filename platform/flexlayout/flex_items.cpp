// Steps 2 and 3: the items, their flex base sizes and their automatic minimum.
#include <algorithm>

#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

OptF definite_cross(const FlexContainer& c, const FlexItem& item) {
  if (OptF own = cross_of(item.size, c.row)) {
    return clamp_opt(*own, cross_of(item.min_size, c.row), cross_of(item.max_size, c.row));
  }
  // A cross size the container got from its own content is no more definite
  // for the items than for their percentages.
  const OptF inner_cross = cross_of(c.percent_basis, c.row);
  if (!c.multi_line && inner_cross && item.stretches(c.row)) {
    const float v = std::max(*inner_cross - item.margin_cross(), 0.0f);
    return std::max(clamp_opt(v, cross_of(item.min_size, c.row), cross_of(item.max_size, c.row)),
                    cross_of(item.pb_sum, c.row));
  }
  return std::nullopt;
}

namespace {

// The item's size for a question about its content size along the main
// axis: its main-axis size properties do not count, its cross-axis ones do.
// Only the main size is meaningful unless the item is a leaf.
Size<float> measure_for_main(LayoutContext& ctx, const FlexContainer& c, const FlexItem& item,
                             AvailableSpace main_space) {
  LayoutInput in;
  in.run_mode = RunMode::ComputeSize;
  in.sizing_mode = c.row ? SizingMode::ContentWidth : SizingMode::ContentHeight;
  in.axis = c.row ? RequestedAxis::Width : RequestedAxis::Height;
  set_axes(in.known, OptF{}, definite_cross(c, item), c.row);
  in.parent_size = c.percent_basis;
  set_axes(in.available, main_space, cross_of(c.inner_available, c.row), c.row);
  return compute_node(ctx, item.node, in);
}

float measure_main(LayoutContext& ctx, const FlexContainer& c, const FlexItem& item,
                   AvailableSpace main_space) {
  return main_of(measure_for_main(ctx, c, item, main_space), c.row);
}

}  // namespace

namespace {

bool uses_percent(const Edges<Length>& e) {
  return e.left.unit == Unit::Percent || e.right.unit == Unit::Percent ||
         e.top.unit == Unit::Percent || e.bottom.unit == Unit::Percent;
}

struct ItemBuild {
  bool hidden = false;        // a child is display:none
  bool uses_percent = false;  // an item's lengths depend on the base for percentages
};

// Builds the items from scratch.
ItemBuild build_items(LayoutContext& ctx, const FlexContainer& c, std::vector<FlexItem>& items,
                      std::vector<std::uint32_t>& absolutes) {
  const bool row = c.row;
  const auto& children = ctx.nodes[c.node].children;
  items.reserve(children.size());
  ItemBuild out;
  for (std::uint32_t child : children) {
    const Style& s = ctx.nodes[child].style;
    if (s.display == Display::None) {
      out.hidden = true;
      continue;
    }
    if (ctx.nodes[child].traits.uses_percent || uses_percent(s.inset)) out.uses_percent = true;
    if (s.position == Position::Absolute) {
      absolutes.push_back(child);
      continue;
    }
    FlexItem item;
    item.node = child;
    item.style = &s;
    item.align_self = effective_align(*c.style, s);

    std::optional<BoxModel> scratch;
    const BoxModel& box = box_of(ctx.nodes[child], c.percent_basis, scratch);
    const Edges<float>& m = box.margin;
    const Edges<bool> autos{s.margin.left.is_auto(), s.margin.right.is_auto(),
                            s.margin.top.is_auto(), s.margin.bottom.is_auto()};
    item.pb_sum = box.pb_sum;
    // Flow-relative margins: a reversed axis starts at its physical end.
    item.margin_main_start = c.main_reverse ? main_end(m, row) : main_start(m, row);
    item.margin_main_end = c.main_reverse ? main_start(m, row) : main_end(m, row);
    item.margin_cross_start = c.cross_reverse ? cross_end(m, row) : cross_start(m, row);
    item.margin_cross_end = c.cross_reverse ? cross_start(m, row) : cross_end(m, row);
    item.auto_main_start = c.main_reverse ? main_end(autos, row) : main_start(autos, row);
    item.auto_main_end = c.main_reverse ? main_start(autos, row) : main_end(autos, row);
    item.auto_cross_start = c.cross_reverse ? cross_end(autos, row) : cross_start(autos, row);
    item.auto_cross_end = c.cross_reverse ? cross_start(autos, row) : cross_end(autos, row);

    const ResolvedSizes& sz = box.sizes;
    item.ratio = box.ratio;
    item.size = apply_aspect_ratio(sz.size, item.ratio);
    item.min_size = sz.min;
    item.max_size = sz.max;
    item.inset = {resolve(s.inset.left, c.percent_basis.width),
                  resolve(s.inset.right, c.percent_basis.width),
                  resolve(s.inset.top, c.percent_basis.height),
                  resolve(s.inset.bottom, c.percent_basis.height)};
    items.push_back(item);
  }
  // Items flow in order-modified document order; equal orders keep theirs.
  // Most containers leave order alone, and a sort would allocate.
  const auto by_order = [](const FlexItem& a, const FlexItem& b) {
    return a.style->order < b.style->order;
  };
  if (!std::is_sorted(items.begin(), items.end(), by_order)) {
    std::stable_sort(items.begin(), items.end(), by_order);
  }
  return out;
}

}  // namespace

ItemCache& generate_items(LayoutContext& ctx, const FlexContainer& c) {
  ItemCache& cached = ctx.nodes[c.node].cache.items();
  if (!cached.valid || (cached.uses_percent && cached.percent_basis != c.percent_basis)) {
    cached.items.clear();
    cached.absolutes.clear();
    const ItemBuild built = build_items(ctx, c, cached.items, cached.absolutes);
    cached.has_hidden = built.hidden;
    cached.uses_percent = built.uses_percent;
    cached.percent_basis = c.percent_basis;
    cached.valid = true;
  }
  // The kept items are the working set: what a pass writes into them is set
  // back to where a pass starts. The node store may have moved since they
  // were built.
  for (FlexItem& item : cached.items) {
    item.style = &ctx.nodes[item.node].style;
    item.basis_is_definite = false;
    item.auto_min_main.reset();
    item.content_cross.reset();
    if (item.auto_main_start) item.margin_main_start = 0.0f;
    if (item.auto_main_end) item.margin_main_end = 0.0f;
    if (item.auto_cross_start) item.margin_cross_start = 0.0f;
    if (item.auto_cross_end) item.margin_cross_end = 0.0f;
  }
  if (cached.has_hidden && c.in.run_mode == RunMode::PerformLayout) {
    for (std::uint32_t child : ctx.nodes[c.node].children) {
      if (ctx.nodes[child].style.display == Display::None) hide_subtree(ctx, child);
    }
  }
  return cached;
}

void determine_flex_base_sizes(LayoutContext& ctx, const FlexContainer& c,
                               std::vector<FlexItem>& items) {
  const bool row = c.row;
  const OptF inner_main = main_of(c.percent_basis, row);
  for (FlexItem& item : items) {
    const Style& s = *item.style;
    const float pb_main = main_of(item.pb_sum, row);
    OptF basis = resolve(s.flex_basis, inner_main);
    if (basis && s.box_sizing == BoxSizing::ContentBox) *basis += pb_main;

    // A. A definite flex-basis is the base size.
    if (basis) {
      item.flex_basis = *basis;
      item.basis_is_definite = true;
    } else if (OptF main_size = main_of(item.size, row); main_size && s.flex_basis.is_auto()) {
      // flex-basis: auto takes a definite main size.
      item.flex_basis = *main_size;
    } else if (OptF cross = cross_of(item.size, row); item.ratio && cross) {
      // B. An aspect ratio and a definite cross size give the main size.
      item.flex_basis = row ? *cross * *item.ratio : *cross / *item.ratio;
      item.basis_is_definite = true;
    } else {
      // C-E. Otherwise the content decides: its max-content size, or its
      // min-content size when the container itself is sized that way.
      const AvailableSpace space =
          main_of(c.inner_available, row).kind == AvailableSpace::Kind::MinContent
              ? AvailableSpace::min_content()
              : AvailableSpace::max_content();
      // Content sizing: the base size is not clamped, the hypothetical size is.
      const Size<float> measured = measure_for_main(ctx, c, item, space);
      item.flex_basis = main_of(measured, row);
      // A leaf sized without constraints is, at that main size, as big across
      // as it was measured: step 7 takes that answer while the main size holds.
      const NodeData& n = ctx.nodes[item.node];
      if (n.children.empty() && !n.traits.has_size_props &&
          space.kind != AvailableSpace::Kind::MinContent && !definite_cross(c, item)) {
        item.content_main = item.flex_basis;
        item.content_cross = cross_of(measured, row);
      }
    }
    item.flex_basis = std::max(item.flex_basis, pb_main);

    // The hypothetical main size is the base size clamped. The automatic
    // minimum never exceeds a content-based base size, so it is only worked
    // out when the base size came from elsewhere.
    OptF min = main_of(item.min_size, row);
    if (!min && item.basis_is_definite) min = min_main_size(ctx, c, item);
    item.hypothetical_main =
        std::max(clamp_opt(item.flex_basis, min, main_of(item.max_size, row)), pb_main);
    item.target_main = item.hypothetical_main;
  }
}

float min_main_size(LayoutContext& ctx, const FlexContainer& c, FlexItem& item) {
  const bool row = c.row;
  const Style& s = *item.style;
  const Length min_style = row ? s.min_size.width : s.min_size.height;
  if (!min_style.is_auto()) return main_of(item.min_size, row).value_or(0.0f);
  if (item.auto_min_main) return *item.auto_min_main;

  // Scroll containers may shrink to nothing.
  float automatic = 0.0f;
  if (s.overflow == Overflow::Visible) {
    // The content size suggestion: the min-content size, capped by the maximum.
    float content = measure_main(ctx, c, item, AvailableSpace::min_content());
    content = clamp_opt(content, std::nullopt, main_of(item.max_size, row));
    // A definite main size caps it too (the specified size suggestion).
    if (OptF main_size = main_of(item.size, row)) content = std::min(content, *main_size);
    automatic = content;
  }
  item.auto_min_main = automatic;
  return automatic;
}

}  // namespace platform::flexlayout::detail
