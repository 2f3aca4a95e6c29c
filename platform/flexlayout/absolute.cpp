// Absolutely positioned children: sized and placed against the container's
// padding box; without insets on an axis they sit where a sole flex item would.
#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

struct AxisPlacement {
  OptF start_inset, end_inset;
  float margin_start, margin_end;  // physical sides
  bool auto_start, auto_end;
  float border_start, border_end;  // the container's
  float outer;                     // the container's border-box size on this axis
};

// The border-box start of a child of `size` on one axis when an inset fixes it.
float place_by_insets(const AxisPlacement& a, float size) {
  const float cb = a.outer - a.border_start - a.border_end;
  if (a.start_inset && a.end_inset) {
    float ms = a.margin_start;
    const float free_space =
        cb - *a.start_inset - *a.end_inset - size - a.margin_start - a.margin_end;
    // Auto margins centre the box, or take the space on their side; without
    // room the start one is zero.
    if (a.auto_start && a.auto_end) {
      ms = free_space > 0.0f ? free_space / 2.0f : 0.0f;
    } else if (a.auto_start) {
      ms = free_space;
    }
    // Too big for the space between its insets, the box keeps its start
    // inset and overflows at the end.
    return a.border_start + *a.start_inset + ms;
  }
  if (a.start_inset) return a.border_start + *a.start_inset + a.margin_start;
  return a.outer - a.border_end - *a.end_inset - a.margin_end - size;
}

// Where a sole flex item of this size would start, from the physical start:
// `offset` is its margin box's offset from the content box's flow start.
float static_start(float pb_start, float pb_end, float outer, bool reverse, float offset,
                   float margin_flow_start, float size) {
  if (reverse) return outer - pb_end - offset - margin_flow_start - size;
  return pb_start + offset + margin_flow_start;
}

}  // namespace

void layout_absolute_children(LayoutContext& ctx, const FlexContainer& c, Size<float> outer,
                              const std::vector<std::uint32_t>& absolutes) {
  if (absolutes.empty()) return;
  const bool row = c.row;
  const Size<float> cb{std::max(outer.width - c.border.left - c.border.right, 0.0f),
                       std::max(outer.height - c.border.top - c.border.bottom, 0.0f)};
  const Size<OptF> cb_opt{cb.width, cb.height};

  for (std::uint32_t child : absolutes) {
    const Style& s = ctx.nodes[child].style;
    const Edges<float> m = resolve_edges(s.margin, cb.width);
    const Size<float> margin_sum = edge_sums(m);
    const Size<float> pb_sum = edge_sums(add_edges(resolve_nonneg_edges(s.padding, cb.width),
                                                   resolve_nonneg_edges(s.border, cb.width)));
    const Edges<OptF> inset{resolve(s.inset.left, cb.width), resolve(s.inset.right, cb.width),
                            resolve(s.inset.top, cb.height), resolve(s.inset.bottom, cb.height)};
    const ResolvedSizes sz = resolve_sizes(s, cb_opt, pb_sum);

    // Size: the style's, else stretched between two insets, else the content's.
    Size<OptF> size{clamp_opt(sz.size.width, sz.min.width, sz.max.width),
                    clamp_opt(sz.size.height, sz.min.height, sz.max.height)};
    if (!size.width && inset.left && inset.right) {
      const float w = cb.width - *inset.left - *inset.right - margin_sum.width;
      size.width = std::max(clamp_opt(w, sz.min.width, sz.max.width), pb_sum.width);
    }
    // Between top and bottom insets a box stretches unless its own align-self
    // says otherwise (the container's align-items has no say there); then it
    // takes its content's height and is aligned between them. align-self acts
    // on the vertical axis whatever the container's direction.
    const Align align = s.align_self;
    const bool vertical_stretch = align == Align::Auto || align == Align::Stretch;
    if (!size.height && inset.top && inset.bottom && vertical_stretch) {
      const float h = cb.height - *inset.top - *inset.bottom - margin_sum.height;
      size.height = std::max(clamp_opt(h, sz.min.height, sz.max.height), pb_sum.height);
    }
    size = apply_aspect_ratio(size, aspect_ratio(s));
    // Sizes from content are no base for the children's percentages.
    const Size<bool> definite{size.width.has_value(), size.height.has_value()};
    if (!size.width || !size.height) {
      // Shrink-to-fit into what the insets leave of the containing block.
      LayoutInput in;
      in.run_mode = RunMode::ComputeSize;
      in.known = size;
      in.parent_size = cb_opt;
      in.available = {
          AvailableSpace::definite(
              std::max(cb.width - inset.left.value_or(0.0f) - inset.right.value_or(0.0f), 0.0f)),
          AvailableSpace::definite(
              std::max(cb.height - inset.top.value_or(0.0f) - inset.bottom.value_or(0.0f), 0.0f))};
      // The width comes first; the height is the content's at that width,
      // which is as definite for the children as a fixed one.
      if (!size.width) {
        if (!size.height) in.axis = RequestedAxis::Width;
        size.width = compute_node(ctx, child, in).width;
        in.axis = RequestedAxis::Both;
        in.known = size;
      }
      if (!size.height) size.height = compute_node(ctx, child, in).height;
    }

    LayoutInput in;
    in.run_mode = RunMode::PerformLayout;
    in.known = size;
    in.known_is_definite = definite;
    in.parent_size = cb_opt;
    in.available = {AvailableSpace::definite(cb.width), AvailableSpace::definite(cb.height)};
    const Size<float> final_size = compute_node(ctx, child, in);

    // Static position: justify-content on the main axis, align-self on the cross.
    const float outer_main = main_of(final_size, row) + main_of(margin_sum, row);
    const float outer_cross = cross_of(final_size, row) + cross_of(margin_sum, row);
    // A sole item: spacing values fall back to the start or the centre.
    JustifyContent justify = c.style->justify_content;
    if (justify == JustifyContent::SpaceBetween) justify = JustifyContent::FlexStart;
    if (justify == JustifyContent::SpaceAround || justify == JustifyContent::SpaceEvenly) {
      justify = JustifyContent::Center;
    }
    const Distribution dm = distribute(justify, c.inner_main - outer_main, 1, c.main_reverse);
    float cross_offset = 0.0f;
    const float cross_free = c.inner_cross - outer_cross;
    switch (effective_align(*c.style, s)) {
      case Align::FlexEnd:
        cross_offset = cross_free;
        break;
      case Align::Center:
        cross_offset = cross_free / 2.0f;
        break;
      // A box out of flow shares no baseline: it falls back to the start.
      case Align::Start:
      case Align::Baseline:
        cross_offset = c.cross_reverse ? cross_free : 0.0f;
        break;
      case Align::End:
        cross_offset = c.cross_reverse ? 0.0f : cross_free;
        break;
      case Align::Auto:
      case Align::FlexStart:
      case Align::Stretch:
        break;
    }
    const float static_main = static_start(
        main_start(c.pb, row), main_end(c.pb, row), main_of(outer, row), c.main_reverse, dm.leading,
        c.main_reverse ? main_end(m, row) : main_start(m, row), main_of(final_size, row));
    const float static_cross = static_start(
        cross_start(c.pb, row), cross_end(c.pb, row), cross_of(outer, row), c.cross_reverse,
        cross_offset, c.cross_reverse ? cross_end(m, row) : cross_start(m, row),
        cross_of(final_size, row));
    const float static_x = row ? static_main : static_cross;
    const float static_y = row ? static_cross : static_main;

    const AxisPlacement horizontal{inset.left,
                                   inset.right,
                                   m.left,
                                   m.right,
                                   s.margin.left.is_auto(),
                                   s.margin.right.is_auto(),
                                   c.border.left,
                                   c.border.right,
                                   outer.width};
    const AxisPlacement vertical{inset.top,    inset.bottom,           m.top,
                                 m.bottom,     s.margin.top.is_auto(), s.margin.bottom.is_auto(),
                                 c.border.top, c.border.bottom,        outer.height};
    const float x =
        (inset.left || inset.right) ? place_by_insets(horizontal, final_size.width) : static_x;
    float y = (inset.top || inset.bottom) ? place_by_insets(vertical, final_size.height) : static_y;
    if (inset.top && inset.bottom && align != Align::Auto &&
        !(s.margin.top.is_auto() || s.margin.bottom.is_auto())) {
      // The margin box is aligned between the insets (a stretched one at the
      // start). One that overflows them is pushed back inside the containing
      // block, though not past an inset that itself lies outside it; where it
      // cannot fit, its start wins. Insets that cross leave no room at the top one.
      const float cb_start = c.border.top;
      const float cb_end = outer.height - c.border.bottom;
      const float start = cb_start + *inset.top;
      const float end = std::max(cb_end - *inset.bottom, start);
      const float box = final_size.height + m.top + m.bottom;
      const float room = end - start - box;
      float pos = start;
      switch (align) {
        case Align::FlexEnd:
        case Align::End:
          pos = start + room;
          break;
        case Align::Center:
          pos = start + room / 2.0f;
          break;
        case Align::Auto:
        case Align::FlexStart:
        case Align::Start:
        case Align::Baseline:
        case Align::Stretch:
          break;
      }
      if (room < 0.0f) {
        pos = std::min(pos, std::max(end, cb_end) - box);
        pos = std::max(pos, std::min(start, cb_start));
      }
      y = pos + m.top;
    }
    ctx.nodes[child].unrounded.location = {x, y};
  }
}

}  // namespace platform::flexlayout::detail
