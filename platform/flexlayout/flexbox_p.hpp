// Private: the flex formatting context, written axis-agnostic. Every "start"
// and "end" below is flow-relative: with a reversed direction the main start
// is the physical right (or bottom), with wrap-reverse the cross start is the
// physical bottom (or right).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/flexlayout/context_p.hpp"
#include "platform/flexlayout/flex_item_p.hpp"
#include "platform/flexlayout/resolve_p.hpp"

namespace platform::flexlayout::detail {

struct FlexContainer {
  std::uint32_t node = kNoNode;
  const Style* style = nullptr;
  LayoutInput in{};
  bool row = true;
  bool main_reverse = false;
  bool cross_reverse = false;  // wrap-reverse
  bool multi_line = false;
  Edges<float> margin{};
  Edges<float> border{};
  Edges<float> pb{};  // padding + border
  Size<float> pb_sum{};
  ResolvedSizes sizes{};       // border-box size properties
  Size<OptF> outer_known{};    // border-box size where already fixed
  Size<OptF> inner{};          // content box where already fixed
  Size<OptF> percent_basis{};  // content box where definite: items' percentages use it
  Size<AvailableSpace> inner_available{};
  float main_gap = 0.0f;
  float cross_gap = 0.0f;
  float inner_main = 0.0f;   // the content box's used main size (step 4)
  float inner_cross = 0.0f;  // and its used cross size (step 9)
};

// Step 1: the container's own box and the space inside it.
FlexContainer resolve_container(LayoutContext& ctx, std::uint32_t node, const LayoutInput& in);
// Step 2: in-flow children become items; absolute ones are set aside.
// The container's kept items double as the pass's working set, so a pass
// over the same container must not start while another is using them (the
// algorithm only ever restarts one in tail position).
ItemCache& generate_items(LayoutContext& ctx, const FlexContainer& c);
// Step 3: flex base sizes and hypothetical main sizes.
void determine_flex_base_sizes(LayoutContext& ctx, const FlexContainer& c,
                               std::vector<FlexItem>& items);
// The cross size an item is known to end with before any line exists: its
// own definite cross size, or the container's when a single line stretches it.
OptF definite_cross(const FlexContainer& c, const FlexItem& item);
// The used minimum main size, the automatic minimum included.
float min_main_size(LayoutContext& ctx, const FlexContainer& c, FlexItem& item);
// Step 4: the main size of the container's content box.
float determine_container_main_size(LayoutContext& ctx, const FlexContainer& c,
                                    std::vector<FlexItem>& items);
// The min- or max-content cross size of a single-line container (the
// constraint is the cross axis's available space): the largest outer
// contribution of its items, clamped by the container's own sizes.
float intrinsic_cross_size(LayoutContext& ctx, const FlexContainer& c,
                           std::vector<FlexItem>& items);
// Step 5: break the items into lines.
void collect_lines(const FlexContainer& c, const std::vector<FlexItem>& items,
                   std::vector<FlexLine>& lines);
// The longest line's hypothetical outer main size, clamped by the container.
float longest_line(const FlexContainer& c, const std::vector<FlexItem>& items,
                   const std::vector<FlexLine>& lines);
// Step 6: grow or shrink the items of each line.
void resolve_flexible_lengths(LayoutContext& ctx, const FlexContainer& c, FlexLine& line,
                              std::vector<FlexItem>& items);
// Step 7: each item's cross size as if it were not stretched.
void determine_hypothetical_cross_sizes(LayoutContext& ctx, const FlexContainer& c,
                                        std::vector<FlexItem>& items);
// Step 7, continued: the baselines of the items that align by them.
void determine_item_baselines(LayoutContext& ctx, const FlexContainer& c,
                              std::vector<FlexItem>& items);
// The distance from a baseline-aligned item's outer cross-start edge to its baseline.
float baseline_ascent(const FlexContainer& c, const FlexItem& item);
// Step 8: each line's cross size.
void determine_line_cross_sizes(const FlexContainer& c, const std::vector<FlexItem>& items,
                                std::vector<FlexLine>& lines);
// Step 9: the container's cross size; align-content: stretch grows the lines.
float determine_container_cross_size(const FlexContainer& c, const std::vector<FlexItem>& items,
                                     std::vector<FlexLine>& lines);
void stretch_lines(const FlexContainer& c, std::vector<FlexLine>& lines);
// Step 10: stretched items take the line's cross size; in a wrapping column
// the items of content width fit themselves to their line.
void determine_used_cross_sizes(LayoutContext& ctx, const FlexContainer& c,
                                const std::vector<FlexLine>& lines, std::vector<FlexItem>& items);
// Step 11: auto margins and justify-content along each line.
void align_main_axis(const FlexContainer& c, const FlexLine& line, std::vector<FlexItem>& items);
// Step 12: auto margins and align-self inside each line.
void align_cross_axis(const FlexContainer& c, const FlexLine& line, std::vector<FlexItem>& items);
// Step 13: align-content places the lines.
void align_lines(const FlexContainer& c, std::vector<FlexLine>& lines);
// Step 14: what an item is laid out with, and where its border box lands
// before relative offsets (from the container's border-box origin).
LayoutInput final_item_input(const FlexContainer& c, const FlexItem& item);
Point<float> item_position(const FlexContainer& c, const FlexLine& line, const FlexItem& item);
// The container's first baseline, from its border-box top, once its lines
// and items are placed: that of the line nearest the top (or left) and of
// the item nearest the left (or top) in it; synthesized without items.
float container_baseline(LayoutContext& ctx, const FlexContainer& c,
                         const std::vector<FlexLine>& lines, const std::vector<FlexItem>& items,
                         Size<float> outer);
// Step 15: absolutely positioned children against the padding box.
void layout_absolute_children(LayoutContext& ctx, const FlexContainer& c, Size<float> outer,
                              const std::vector<std::uint32_t>& absolutes);

// The offset of the first item and the space between items for a
// justify-content value and free space along a line of `count` items.
struct Distribution {
  float leading = 0;
  float between = 0;
};
Distribution distribute(JustifyContent j, float free_space, std::size_t count, bool reverse);
Distribution distribute(AlignContent a, float free_space, std::size_t count, bool reverse);

// The resolved align-self of an item.
Align effective_align(const Style& container, const Style& item);

}  // namespace platform::flexlayout::detail
