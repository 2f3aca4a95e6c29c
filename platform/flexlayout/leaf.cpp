// A node without children: its content is whatever the measure callback says,
// its baseline whatever the baseline callback says.
#include "platform/flexlayout/context_p.hpp"
#include "platform/flexlayout/resolve_p.hpp"

namespace platform::flexlayout::detail {

Size<float> compute_leaf(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in) {
  const NodeData& n = ctx.nodes[node];
  std::optional<BoxModel> scratch;
  const BoxModel& box = box_of(n, in.parent_size, scratch);
  const Size<float> pb_sum = box.pb_sum;
  const Size<float> margin_sum = box.margin_sum;

  // Sizes the style fixes, unless the caller already fixed them. Read one by
  // one rather than through a modified copy of the record: a copy written
  // piecewise and read back whole stalls on every leaf.
  const bool own_w = in.sizing_mode != SizingMode::ContentWidth;
  const bool own_h = in.sizing_mode != SizingMode::ContentHeight;
  const ResolvedSizes& sizes = box.sizes;
  const OptF min_w = own_w ? sizes.min.width : OptF{};
  const OptF max_w = own_w ? sizes.max.width : OptF{};
  const OptF min_h = own_h ? sizes.min.height : OptF{};
  const OptF max_h = own_h ? sizes.max.height : OptF{};
  Size<OptF> known = in.known;
  if (!known.width && own_w) known.width = clamp_opt(sizes.size.width, min_w, max_w);
  if (!known.height && own_h) known.height = clamp_opt(sizes.size.height, min_h, max_h);
  known = apply_aspect_ratio(known, box.ratio);
  if (known.width && known.height) {
    return {std::max(*known.width, pb_sum.width), std::max(*known.height, pb_sum.height)};
  }

  // Ask the callback about the content box.
  auto measure = [&](Size<OptF> outer_known) {
    if (!ctx.measure) return Size<float>{0.0f, 0.0f};
    const Size<OptF> inner_known{sub_nonneg(outer_known.width, pb_sum.width),
                                 sub_nonneg(outer_known.height, pb_sum.height)};
    const Size<AvailableSpace> inner_available{
        inner_known.width ? AvailableSpace::definite(*inner_known.width)
                          : shrink_space(in.available.width, margin_sum.width + pb_sum.width),
        inner_known.height ? AvailableSpace::definite(*inner_known.height)
                           : shrink_space(in.available.height, margin_sum.height + pb_sum.height)};
    ++ctx.measure_calls;
    const Size<float> m = ctx.measure(inner_known, inner_available, ctx.id_of(node));
    return Size<float>{sanitize(m.width), sanitize(m.height)};
  };
  Size<float> content = measure(known);

  Size<float> out{known.width.value_or(content.width + pb_sum.width),
                  known.height.value_or(content.height + pb_sum.height)};
  if (!known.width) {
    out.width = std::max(clamp_opt(out.width, min_w, max_w), pb_sum.width);
    if (out.width != content.width + pb_sum.width && !known.height) {
      // A clamped width changes how the content wraps: measure again at it.
      content = measure({out.width, std::nullopt});
      out.height = content.height + pb_sum.height;
    }
  }
  if (!known.height) out.height = clamp_opt(out.height, min_h, max_h);
  return {std::max(out.width, pb_sum.width), std::max(out.height, pb_sum.height)};
}

float leaf_baseline(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in,
                    Size<float> size) {
  if (!ctx.baseline) return size.height;
  std::optional<BoxModel> scratch;
  const BoxModel& box = box_of(ctx.nodes[node], in.parent_size, scratch);
  const Size<float> content{std::max(size.width - box.pb_sum.width, 0.0f),
                            std::max(size.height - box.pb_sum.height, 0.0f)};
  ++ctx.baseline_calls;
  const std::optional<float> b = ctx.baseline(content, ctx.id_of(node));
  // Content without a baseline, or a nonsensical one, has it synthesized.
  if (!b || !std::isfinite(*b)) return size.height;
  return box.pb.top + *b;
}

}  // namespace platform::flexlayout::detail
