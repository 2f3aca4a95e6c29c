// Steps 4 to 6: the container's main size, line breaking and flexing.
#include <cmath>

#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// Slack for sums of floats that should fit exactly.
constexpr float kFitEpsilon = 1e-3f;

float gaps(float gap, std::size_t count) {
  return count > 1 ? gap * static_cast<float>(count - 1) : 0.0f;
}

// The min-content or max-content contribution of an item to a row
// container's width: its own width, else its content's. With a definite
// flex-basis, an item that cannot grow gives at most its base size and one
// that cannot shrink at least that. Then its min (the automatic one
// included) and max widths. A cross size that is already definite (a
// stretched item of a single line) is the one the content is sized under:
// a wrapping column breaks its lines against it. Without `with_basis` the
// flex-basis does not count: the plain contribution a wrapping container's
// min-content size uses.
float content_contribution(LayoutContext& ctx, const FlexContainer& c, FlexItem& item,
                           AvailableSpace space, bool with_basis = true) {
  LayoutInput in;
  in.run_mode = RunMode::ComputeSize;
  in.axis = c.row ? RequestedAxis::Width : RequestedAxis::Height;
  set_axes(in.known, OptF{}, definite_cross(c, item), c.row);
  in.parent_size = c.percent_basis;
  set_axes(in.available, space, cross_of(c.inner_available, c.row), c.row);
  const float content = main_of(compute_node(ctx, item.node, in), c.row);
  float size = content;
  if (with_basis && item.basis_is_definite) {
    if (!(item.style->flex_grow > 0.0f)) size = std::min(size, item.flex_basis);
    if (!(item.style->flex_shrink > 0.0f)) size = std::max(size, item.flex_basis);
  }
  // The automatic minimum never exceeds the content's own contribution, so it
  // only matters once the base size has cut that down.
  OptF min = main_of(item.min_size, c.row);
  if (!min && size < content) min = min_main_size(ctx, c, item);
  size = clamp_opt(size, min, main_of(item.max_size, c.row));
  return std::max(size, main_of(item.pb_sum, c.row)) + item.margin_main();
}

}  // namespace

float intrinsic_cross_size(LayoutContext& ctx, const FlexContainer& c,
                           std::vector<FlexItem>& items) {
  const bool row = c.row;
  const AvailableSpace space = cross_of(c.inner_available, row);
  float largest = 0.0f;
  for (FlexItem& item : items) {
    const OptF min = cross_of(item.min_size, row);
    const OptF max = cross_of(item.max_size, row);
    float size;
    if (OptF own = cross_of(item.size, row)) {
      size = *own;
    } else {
      LayoutInput in;
      in.run_mode = RunMode::ComputeSize;
      in.axis = row ? RequestedAxis::Height : RequestedAxis::Width;
      set_axes(in.known, main_of(item.size, row), OptF{}, row);
      in.parent_size = c.percent_basis;
      set_axes(in.available, main_of(c.inner_available, row), space, row);
      size = cross_of(compute_node(ctx, item.node, in), row);
    }
    size = std::max(clamp_opt(size, min, max), cross_of(item.pb_sum, row));
    largest = std::max(largest, size + item.margin_cross());
  }
  const float pb = cross_of(c.pb_sum, row);
  const float inner = std::max(clamp_opt(largest, sub_nonneg(cross_of(c.sizes.min, row), pb),
                                         sub_nonneg(cross_of(c.sizes.max, row), pb)),
                               0.0f);
  return inner + pb;
}

float determine_container_main_size(LayoutContext& ctx, const FlexContainer& c,
                                    std::vector<FlexItem>& items) {
  if (OptF fixed = main_of(c.inner, c.row)) return *fixed;

  // Columns sum their items' hypothetical sizes; rows their contributions.
  float max_content = gaps(c.main_gap, items.size());
  bool any_definite_basis = false;
  for (FlexItem& item : items) {
    max_content += c.row ? content_contribution(ctx, c, item, AvailableSpace::max_content())
                         : item.outer_hypothetical_main();
    any_definite_basis = any_definite_basis || item.basis_is_definite;
  }
  // A wrapping row's min-content width (below) ignores the flex-basis, so it
  // can exceed the sum above, which a max-content width never falls short of.
  // Without a definite flex-basis it cannot.
  if (c.row && c.multi_line && any_definite_basis) {
    for (FlexItem& item : items) {
      max_content = std::max(
          max_content, content_contribution(ctx, c, item, AvailableSpace::min_content(), false));
    }
  }

  // The block axis (columns) is as tall as its content. The inline axis
  // (rows) fits its content into the space offered: max-content when it fits,
  // never below min-content.
  float inner = max_content;
  const AvailableSpace space = main_of(c.inner_available, c.row);
  if (c.row && space.kind != AvailableSpace::Kind::MaxContent &&
      !(space.is_definite() && max_content <= space.value)) {
    // A wrapping row may put each item on a line of its own: its min-content
    // width is the largest item's, whatever their flex-basis says.
    float min_content = 0.0f;
    for (FlexItem& item : items) {
      const float m =
          content_contribution(ctx, c, item, AvailableSpace::min_content(), !c.multi_line);
      min_content = c.multi_line ? std::max(min_content, m) : min_content + m;
    }
    if (!c.multi_line) min_content += gaps(c.main_gap, items.size());
    inner = space.is_definite() ? std::max(min_content, space.value) : min_content;
  }

  const float pb = main_of(c.pb_sum, c.row);
  inner = clamp_opt(inner, sub_nonneg(main_of(c.sizes.min, c.row), pb),
                    sub_nonneg(main_of(c.sizes.max, c.row), pb));
  return std::max(inner, 0.0f);
}

void collect_lines(const FlexContainer& c, const std::vector<FlexItem>& items,
                   std::vector<FlexLine>& lines) {
  if (!c.multi_line) {
    lines.push_back({0, items.size()});
    return;
  }
  // Greedy: an item starts a new line when it would overflow the current one;
  // every line holds at least one item.
  std::size_t begin = 0;
  float used = 0.0f;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const float outer = items[i].outer_hypothetical_main();
    if (i > begin && used + c.main_gap + outer > c.inner_main + kFitEpsilon) {
      lines.push_back({begin, i});
      begin = i;
      used = outer;
    } else {
      used += (i > begin ? c.main_gap : 0.0f) + outer;
    }
  }
  if (begin < items.size() || lines.empty()) lines.push_back({begin, items.size()});
}

float longest_line(const FlexContainer& c, const std::vector<FlexItem>& items,
                   const std::vector<FlexLine>& lines) {
  float longest = 0.0f;
  for (const FlexLine& line : lines) {
    float sum = gaps(c.main_gap, line.end - line.begin);
    for (std::size_t i = line.begin; i < line.end; ++i) sum += items[i].outer_hypothetical_main();
    longest = std::max(longest, sum);
  }
  const float pb = main_of(c.pb_sum, c.row);
  return std::max(clamp_opt(longest, sub_nonneg(main_of(c.sizes.min, c.row), pb),
                            sub_nonneg(main_of(c.sizes.max, c.row), pb)),
                  0.0f);
}

void resolve_flexible_lengths(LayoutContext& ctx, const FlexContainer& c, FlexLine& line,
                              std::vector<FlexItem>& items) {
  const bool row = c.row;
  const std::size_t count = line.end - line.begin;
  if (count == 0) return;
  const float line_gaps = gaps(c.main_gap, count);

  // 1. Grow if the hypothetical sizes leave room, else shrink.
  float hypothetical_sum = line_gaps;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    hypothetical_sum += items[i].outer_hypothetical_main();
  }
  const bool growing = hypothetical_sum < c.inner_main;

  // 2. Freeze inflexible items at their hypothetical size: no factor, or the
  //    clamp already moved them the wrong way.
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& it = items[i];
    const float factor = growing ? it.style->flex_grow : it.style->flex_shrink;
    it.target_main = it.hypothetical_main;
    it.frozen = !(factor > 0.0f) || (growing && it.flex_basis > it.hypothetical_main) ||
                (!growing && it.flex_basis < it.hypothetical_main);
  }

  auto free_space = [&] {
    float used = line_gaps;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& it = items[i];
      used += (it.frozen ? it.target_main : it.flex_basis) + it.margin_main();
    }
    return c.inner_main - used;
  };

  // 3. The initial free space.
  const float initial_free = free_space();

  // 4. Distribute, clamp, freeze the violators; repeat until all are frozen.
  for (std::size_t round = 0; round <= count; ++round) {
    bool any_unfrozen = false;
    float factor_sum = 0.0f;
    float scaled_shrink_sum = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const FlexItem& it = items[i];
      if (it.frozen) continue;
      any_unfrozen = true;
      factor_sum += growing ? it.style->flex_grow : it.style->flex_shrink;
      scaled_shrink_sum += it.style->flex_shrink * (it.flex_basis - main_of(it.pb_sum, row));
    }
    if (!any_unfrozen) break;

    // a. Remaining free space, scaled down when the factors sum below one.
    float remaining = free_space();
    if (factor_sum < 1.0f) {
      const float scaled = initial_free * factor_sum;
      if (std::fabs(scaled) < std::fabs(remaining)) remaining = scaled;
    }

    // b. Share it out by grow factor, or by shrink factor times inner base size.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = items[i];
      if (it.frozen) continue;
      if (remaining != 0.0f && std::isfinite(remaining)) {
        if (growing) {
          it.target_main = it.flex_basis + remaining * it.style->flex_grow / factor_sum;
        } else if (scaled_shrink_sum > 0.0f) {
          const float scaled = it.style->flex_shrink * (it.flex_basis - main_of(it.pb_sum, row));
          it.target_main = it.flex_basis + remaining * scaled / scaled_shrink_sum;
        } else {
          it.target_main = it.flex_basis;
        }
      } else {
        it.target_main = it.flex_basis;
      }
    }

    // c. Clamp to the min and max sizes (never below padding and border) and
    //    note which way each item was pushed.
    float total_violation = 0.0f;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = items[i];
      if (it.frozen) continue;
      // The automatic minimum can only bind below a content-based base size.
      OptF min = main_of(it.min_size, row);
      if (!min && (it.basis_is_definite || it.target_main < it.flex_basis)) {
        min = min_main_size(ctx, c, it);
      }
      float clamped = clamp_opt(it.target_main, min, main_of(it.max_size, row));
      clamped = std::max(clamped, main_of(it.pb_sum, row));
      it.violation = clamped - it.target_main;
      it.target_main = clamped;
      total_violation += it.violation;
    }

    // d. Freeze the min violators if the total is positive, the max violators
    //    if negative, everyone if zero.
    for (std::size_t i = line.begin; i < line.end; ++i) {
      FlexItem& it = items[i];
      if (it.frozen) continue;
      if (total_violation == 0.0f || (total_violation > 0.0f && it.violation > 0.0f) ||
          (total_violation < 0.0f && it.violation < 0.0f)) {
        it.frozen = true;
      }
    }
  }
}

}  // namespace platform::flexlayout::detail
