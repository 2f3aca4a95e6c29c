// Private: one flex item and one flex line, as the steps of the flex
// algorithm see them. Kept apart so a node's cache can hold its items.
#pragma once

#include <cstdint>

#include "platform/flexlayout/resolve_p.hpp"

namespace platform::flexlayout::detail {

inline constexpr std::uint32_t kNoNode = 0xffffffffu;

struct FlexItem {
  std::uint32_t node = kNoNode;
  const Style* style = nullptr;
  Align align_self = Align::Stretch;
  Size<OptF> size{};  // border-box size properties, resolved
  Size<OptF> min_size{};
  Size<OptF> max_size{};
  OptF ratio;
  // Margins by flow-relative side; auto margins count as zero for sizing.
  float margin_main_start = 0, margin_main_end = 0, margin_cross_start = 0, margin_cross_end = 0;
  bool auto_main_start = false, auto_main_end = false;
  bool auto_cross_start = false, auto_cross_end = false;
  Size<float> pb_sum{};
  Edges<OptF> inset{};  // relative offsets, physical sides

  bool basis_is_definite = false;
  float flex_basis = 0;  // flex base size, border box
  float hypothetical_main = 0;
  float hypothetical_cross = 0;
  float target_main = 0;
  float target_cross = 0;
  bool frozen = false;
  float violation = 0;
  OptF auto_min_main;  // filled on demand: it costs a min-content measure
  // A leaf's unconstrained content size, when step 3 measured one.
  float content_main = 0;
  OptF content_cross;
  float offset_main = 0;   // margin-box start within the line
  float offset_cross = 0;  // margin-box start within the line
  // For baseline-aligned items: in a row from the border-box top, in a
  // column from the border-box left edge.
  float baseline = 0;

  // Stretching needs an auto cross size (an unresolvable percentage is not
  // auto) and no auto margins on the cross axis.
  bool stretches(bool row) const {
    const Length cross = row ? style->size.height : style->size.width;
    return align_self == Align::Stretch && cross.is_auto() && !auto_cross_start && !auto_cross_end;
  }
  // Auto cross margins win over baseline alignment.
  bool aligns_baseline() const {
    return align_self == Align::Baseline && !auto_cross_start && !auto_cross_end;
  }
  float margin_main() const { return margin_main_start + margin_main_end; }
  float margin_cross() const { return margin_cross_start + margin_cross_end; }
  float outer_hypothetical_main() const { return hypothetical_main + margin_main(); }
  float outer_target_main() const { return target_main + margin_main(); }
  float outer_hypothetical_cross() const { return hypothetical_cross + margin_cross(); }
  float outer_target_cross() const { return target_cross + margin_cross(); }
};

struct FlexLine {
  std::size_t begin = 0;  // items [begin, end)
  std::size_t end = 0;
  float cross_size = 0;
  float offset_cross = 0;  // from the content box's cross start
  // The shared baseline of its baseline-aligned items, from its cross start.
  float baseline = 0;
};

}  // namespace platform::flexlayout::detail
