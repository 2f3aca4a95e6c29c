// The style record of one layout node: what the flexbox algorithm reads.
//
// Lengths are in the units of the pass (pixels for the UI). Percentages are
// given as percent (50 means half) and resolve against the containing block;
// against an indefinite size they behave as `auto` (sizes, flex-basis) or 0
// (margins, paddings, insets, gaps).
#pragma once

#include <cstdint>
#include <optional>

#include "platform/flexlayout/geometry.hpp"

namespace platform::flexlayout {

enum class Unit : std::uint8_t { Auto, Px, Percent };

struct Length {
  Unit unit = Unit::Auto;
  float value = 0.0f;

  static constexpr Length auto_() { return {Unit::Auto, 0.0f}; }
  static constexpr Length px(float v) { return {Unit::Px, v}; }
  static constexpr Length percent(float p) { return {Unit::Percent, p}; }
  constexpr bool is_auto() const { return unit == Unit::Auto; }
  friend bool operator==(const Length&, const Length&) = default;
};

// Block and grid are reserved: until their formatting contexts exist they lay
// out as flex containers.
enum class Display : std::uint8_t { Flex, None, Block, Grid };
enum class Position : std::uint8_t { Relative, Absolute };
enum class BoxSizing : std::uint8_t { BorderBox, ContentBox };
// Only the automatic minimum size of flex items reads this: a scroll
// container's automatic minimum is zero.
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
enum class JustifyContent : std::uint8_t {
  FlexStart,
  FlexEnd,
  Start,
  End,
  Center,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly
};
// `Auto` is meaningful for align-self only (take the parent's align-items).
// `Baseline` lines up the first baselines of the items of a line that use
// it (auto cross margins win over it); across a column, where boxes have no
// vertical baselines, it lines up their left border edges.
enum class Align : std::uint8_t { Auto, FlexStart, FlexEnd, Start, End, Center, Baseline, Stretch };
enum class AlignContent : std::uint8_t {
  FlexStart,
  FlexEnd,
  Start,
  End,
  Center,
  SpaceBetween,
  SpaceAround,
  SpaceEvenly,
  Stretch
};

struct Style {
  Display display = Display::Flex;
  Position position = Position::Relative;
  BoxSizing box_sizing = BoxSizing::BorderBox;
  Overflow overflow = Overflow::Visible;

  // Offsets: relative nodes move by them, absolute nodes are placed by them.
  Edges<Length> inset{};
  Size<Length> size{};
  Size<Length> min_size{};
  Size<Length> max_size{};            // auto means no maximum
  std::optional<float> aspect_ratio;  // width / height

  Edges<Length> margin{Length::px(0), Length::px(0), Length::px(0), Length::px(0)};
  Edges<Length> padding{Length::px(0), Length::px(0), Length::px(0), Length::px(0)};
  Edges<Length> border{Length::px(0), Length::px(0), Length::px(0), Length::px(0)};
  // width is the gap between columns, height the gap between rows.
  Size<Length> gap{Length::px(0), Length::px(0)};

  FlexDirection flex_direction = FlexDirection::Row;
  FlexWrap flex_wrap = FlexWrap::NoWrap;
  float flex_grow = 0.0f;
  float flex_shrink = 1.0f;
  Length flex_basis{};
  // Items are placed in ascending order, document order among equals;
  // absolutely positioned children ignore it.
  int order = 0;

  JustifyContent justify_content = JustifyContent::FlexStart;
  Align align_items = Align::Stretch;
  Align align_self = Align::Auto;
  AlignContent align_content = AlignContent::Stretch;

  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace platform::flexlayout
