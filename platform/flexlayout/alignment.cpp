// Steps 11 to 13: placing items along their line, within it, and the lines.
#include "platform/flexlayout/flexbox_p.hpp"

namespace platform::flexlayout::detail {

namespace {

// Shared by justify-content and align-content. `reverse` says the flow runs
// against the writing direction, which turns start/end around.
Distribution distribute_common(bool to_end, bool centre, int spacing, float free_space,
                               std::size_t count, bool reverse, bool start_end) {
  // `leading` goes before the first item and `between` is added to the ordinary gap, so free_space
  // must already have the gaps taken out. Both are measured in flow direction, and leaving them at
  // zero packs everything at the flow's start.
  Distribution d;
  const float n = static_cast<float>(count);
  switch (spacing) {
    case 1:  // space-between; without room it packs at the start
      // Three items with 100 free get 50 between neighbours. The count test also avoids dividing
      // by zero for a lone item, which stays at the start.
      if (free_space > 0.0f && count > 1) d.between = free_space / (n - 1.0f);
      return d;
    case 2:  // space-around; without room it packs at the writing-mode start
      if (free_space > 0.0f && count > 0) {
        // Each item gets half a share on either side: 90 free over three items gives 30 between
        // and 15 in front.
        d.between = free_space / n;
        d.leading = d.between / 2.0f;
      } else if (reverse) {
        // Here free space is zero or negative. In a reversed flow the writing-mode start is the
        // flow's far end, so a leading of -20 lines the last item up with that edge and lets the
        // first one overflow.
        d.leading = free_space;
      }
      return d;
    case 3:  // space-evenly; likewise
      if (free_space > 0.0f) {
        // There is one more space than there are items, so 80 free over three items gives 20
        // everywhere. The divisor is at least one, so no count test is needed.
        d.between = free_space / (n + 1.0f);
        d.leading = d.between;
      } else if (reverse) {
        d.leading = free_space;
      }
      return d;
    default:
      break;
  }
  if (centre) {
    // Negative space is halved as well: at -40 the content starts at -20 and overflows equally at
    // both ends.
    d.leading = free_space / 2.0f;
  } else {
    bool end = to_end;
    // Only Start and End follow the writing direction. In a reversed flow Start becomes the flow's
    // end, so 60 free gives a leading of 60; FlexStart and FlexEnd never swap.
    if (start_end && reverse) end = !end;
    if (end) d.leading = free_space;
  }
  return d;
}

}  // namespace

// Maps each keyword to the flags of distribute_common: pack at the end, centre, the spacing case
// from 0 to 3, and, as the last argument, whether the keyword follows the writing direction.
Distribution distribute(JustifyContent j, float free_space, std::size_t count, bool reverse) {
  switch (j) {
    case JustifyContent::FlexStart:
      return distribute_common(false, false, 0, free_space, count, reverse, false);
    case JustifyContent::FlexEnd:
      return distribute_common(true, false, 0, free_space, count, reverse, false);
    case JustifyContent::Start:
      return distribute_common(false, false, 0, free_space, count, reverse, true);
    case JustifyContent::End:
      return distribute_common(true, false, 0, free_space, count, reverse, true);
    case JustifyContent::Center:
      return distribute_common(false, true, 0, free_space, count, reverse, false);
    case JustifyContent::SpaceBetween:
      return distribute_common(false, false, 1, free_space, count, reverse, false);
    case JustifyContent::SpaceAround:
      return distribute_common(false, false, 2, free_space, count, reverse, false);
    case JustifyContent::SpaceEvenly:
      return distribute_common(false, false, 3, free_space, count, reverse, false);
  }
  return {};
}

Distribution distribute(AlignContent a, float free_space, std::size_t count, bool reverse) {
  switch (a) {
    case AlignContent::FlexStart:
    // Stretch only packs at the start here; growing the lines is not part of this step, and space
    // still left over stays behind the last line.
    case AlignContent::Stretch:
      return distribute_common(false, false, 0, free_space, count, reverse, false);
    case AlignContent::FlexEnd:
      return distribute_common(true, false, 0, free_space, count, reverse, false);
    case AlignContent::Start:
      return distribute_common(false, false, 0, free_space, count, reverse, true);
    case AlignContent::End:
      return distribute_common(true, false, 0, free_space, count, reverse, true);
    case AlignContent::Center:
      return distribute_common(false, true, 0, free_space, count, reverse, false);
    case AlignContent::SpaceBetween:
      return distribute_common(false, false, 1, free_space, count, reverse, false);
    case AlignContent::SpaceAround:
      return distribute_common(false, false, 2, free_space, count, reverse, false);
    case AlignContent::SpaceEvenly:
      return distribute_common(false, false, 3, free_space, count, reverse, false);
  }
  return {};
}

// Needs the items' final main sizes. Offsets are counted from the flow's start inside the
// container, also when that flow is reversed.
void align_main_axis(const FlexContainer& c, const FlexLine& line, std::vector<FlexItem>& items) {
  const std::size_t count = line.end - line.begin;
  if (count == 0) return;
  // Gaps lie only between items: three items with a gap of 10 in 300 leave 280 before their own
  // sizes are subtracted.
  float free_space = c.inner_main - (count > 1 ? c.main_gap * static_cast<float>(count - 1) : 0.0f);
  int auto_margins = 0;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    free_space -= items[i].outer_target_main();
    auto_margins += int{items[i].auto_main_start} + int{items[i].auto_main_end};
  }

  // 1. Positive free space goes to auto margins first, in equal parts.
  Distribution d;
  // When the line is full or overflows, auto margins get nothing and justify-content decides
  // alone.
  if (free_space > 0.0f && auto_margins > 0) {
    // An item with both margins auto counts twice. With 60 free, it and a neighbour with one auto
    // margin share three parts of 20. `d` stays zero, so justify-content has no further effect.
    const float each = free_space / static_cast<float>(auto_margins);
    for (std::size_t i = line.begin; i < line.end; ++i) {
      if (items[i].auto_main_start) items[i].margin_main_start += each;
      if (items[i].auto_main_end) items[i].margin_main_end += each;
    }
  } else {
    // 2. Otherwise justify-content shares it out.
    d = distribute(c.style->justify_content, free_space, count, c.main_reverse);
  }
  float pos = d.leading;
  for (std::size_t i = line.begin; i < line.end; ++i) {
    items[i].offset_main = pos;
    // Outer sizes are read again after the auto margins have grown. With outer sizes 50 and 70, a
    // gap of 10 and 20 between, the second item starts at 80.
    pos += items[i].outer_target_main() + c.main_gap + d.between;
  }
}

void align_cross_axis(const FlexContainer& c, const FlexLine& line, std::vector<FlexItem>& items) {
  for (std::size_t i = line.begin; i < line.end; ++i) {
    FlexItem& it = items[i];
    // Negative when the item is larger than its line; FlexEnd and Center then push it out past the
    // cross start.
    const float free_space = line.cross_size - it.outer_target_cross();
    // This zero is the final answer for auto margins and for the cases below that just break.
    it.offset_cross = 0.0f;
    // 1. Auto margins take the free space; without room the start one is zero.
    if (it.auto_cross_start || it.auto_cross_end) {
      if (free_space > 0.0f) {
        if (it.auto_cross_start && it.auto_cross_end) {
          it.margin_cross_start += free_space / 2.0f;
          it.margin_cross_end += free_space / 2.0f;
        } else if (it.auto_cross_start) {
          it.margin_cross_start += free_space;
        } else {
          it.margin_cross_end += free_space;
        }
      }
      // An auto margin on either side overrides align-self, even when there was no room to hand
      // out.
      continue;
    }
    // 2. Otherwise align-self; stretched items already fill the line.
    switch (it.align_self) {
      case Align::FlexEnd:
        it.offset_cross = free_space;
        break;
      case Align::Center:
        it.offset_cross = free_space / 2.0f;
        break;
      case Align::Start:
        // Under a reversed cross axis the writing-mode start is the far side of the line, so Start
        // takes the whole free space and End takes none.
        it.offset_cross = c.cross_reverse ? free_space : 0.0f;
        break;
      case Align::End:
        it.offset_cross = c.cross_reverse ? 0.0f : free_space;
        break;
      case Align::Baseline:
        // Moves the item until its ascent meets the line's shared baseline: a baseline at 20 and
        // an ascent of 14 give an offset of 6.
        it.offset_cross = line.baseline - baseline_ascent(c, it);
        break;
      case Align::Auto:
      case Align::FlexStart:
      case Align::Stretch:
        break;
    }
  }
}

// Runs on final line sizes. Two lines of 40 with a gap of 10 in 150 leave 60 free; space-between
// then puts the second line at 40 + 10 + 60 = 110.
void align_lines(const FlexContainer& c, std::vector<FlexLine>& lines) {
  float free_space = c.inner_cross -
                     (lines.size() > 1 ? c.cross_gap * static_cast<float>(lines.size() - 1) : 0.0f);
  for (const FlexLine& line : lines) free_space -= line.cross_size;
  // A single-line container's line is the container: align-content has no say.
  const Distribution d =
      c.multi_line ? distribute(c.style->align_content, free_space, lines.size(), c.cross_reverse)
                   : Distribution{};
  float pos = d.leading;
  for (FlexLine& line : lines) {
    line.offset_cross = pos;
    pos += line.cross_size + c.cross_gap + d.between;
  }
}

}  // namespace platform::flexlayout::detail
