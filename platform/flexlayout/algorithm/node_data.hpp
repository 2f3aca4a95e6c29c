// Private: what the tree stores per node and what a layout request carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/flexlayout/algorithm/flex_item.hpp"
#include "platform/flexlayout/tree.hpp"

namespace platform::flexlayout::detail {

// Whether the caller needs the children placed or only this node's size.
enum class RunMode : std::uint8_t { PerformLayout, ComputeSize };
// ContentSize ignores the node's own size properties (used for the content
// size suggestion of the automatic minimum).
enum class SizingMode : std::uint8_t { InherentSize, ContentSize };

struct LayoutInput {
  RunMode run_mode = RunMode::PerformLayout;
  SizingMode sizing_mode = SizingMode::InherentSize;
  Size<std::optional<float>> known{};        // border box, fixed by the caller
  Size<std::optional<float>> parent_size{};  // containing block, for percentages
  Size<AvailableSpace> available{};          // space for the margin box
  // A known size that came from content (an unstretched cross size, say) is
  // not a base for the children's percentages.
  Size<bool> known_is_definite{true, true};
  // The node's first baseline is wanted too (always so in PerformLayout mode).
  bool want_baseline = false;
};

// A border-box size and the first baseline, from the border-box top, when
// it was asked for.
struct LayoutOutput {
  Size<float> size{};
  float baseline = 0;
};

struct CacheEntry {
  SizingMode sizing_mode = SizingMode::InherentSize;
  Size<std::optional<float>> known{};
  Size<std::optional<float>> parent_size{};
  Size<AvailableSpace> available{};
  Size<bool> known_is_definite{true, true};
  // A size found without its baseline cannot answer a baseline question.
  bool has_baseline = false;
  Size<float> result{};
  float baseline = 0;
};

// A container's items as step 2 generates them, before any sizing. They
// depend only on the styles and on the base for percentages, so every size
// question with the same base reuses them. Style pointers are refreshed on
// reuse: the node store may have moved since.
struct ItemCache {
  bool valid = false;
  bool has_hidden = false;    // a display:none child, hidden again on each layout
  bool uses_percent = false;  // without percentages the base does not matter
  Size<std::optional<float>> percent_basis{};
  std::vector<FlexItem> items;
  std::vector<std::uint32_t> absolutes;
};

// Results kept between passes: the last full layout (its children's boxes are
// the ones stored in them) and a few size-only answers.
class Cache {
 public:
  const CacheEntry* find(const LayoutInput& in, bool leaf) const;
  void store(const LayoutInput& in, const LayoutOutput& result);
  void clear() {
    items_.valid = false;
    has_layout_ = false;
    measure_count_ = 0;
    next_ = 0;
  }
  bool empty() const { return !has_layout_ && measure_count_ == 0; }
  ItemCache& items() { return items_; }

 private:
  static constexpr std::size_t kMeasureSlots = 8;
  CacheEntry layout_{};
  std::array<CacheEntry, kMeasureSlots> measures_{};
  bool has_layout_ = false;
  std::uint8_t measure_count_ = 0;
  std::uint8_t next_ = 0;
  ItemCache items_{};
};

// What the cache needs to know about a style, worked out when it is set.
struct StyleTraits {
  bool uses_percent = false;    // its own lengths depend on the containing block
  bool has_size_props = false;  // size, min, max or aspect ratio are set
};
StyleTraits traits_of(const Style& s);

struct NodeData {
  Style style{};
  StyleTraits traits{};
  std::vector<std::uint32_t> children;
  std::uint32_t parent = kNoNode;
  std::uint16_t generation = 0;
  bool live = false;
  Cache cache{};
  Layout unrounded{};
  Layout rounded{};
  float baseline = 0;  // of the last layout, unrounded
  float rounded_baseline = 0;
};

}  // namespace platform::flexlayout::detail
