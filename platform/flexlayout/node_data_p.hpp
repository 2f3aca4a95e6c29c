// Private: what the tree stores per node and what a layout request carries.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/flexlayout/flex_item_p.hpp"
#include "platform/flexlayout/tree.hpp"

namespace platform::flexlayout::detail {

// Whether the caller needs the children placed or only this node's size.
enum class RunMode : std::uint8_t { PerformLayout, ComputeSize };
// ContentWidth and ContentHeight ignore the node's own size properties on
// that axis, the main axis of the container asking (for a flex base size and
// the content size suggestion of the automatic minimum); the other axis keeps
// its sizes and limits, so content is still laid out at the width it gets.
enum class SizingMode : std::uint8_t { InherentSize, ContentWidth, ContentHeight };

// Which part of a size answer the caller reads. A container asked for one
// axis can stop early; the other axis of its answer is then meaningless.
enum class RequestedAxis : std::uint8_t { Both, Width, Height };

struct LayoutInput {
  RunMode run_mode = RunMode::PerformLayout;
  SizingMode sizing_mode = SizingMode::InherentSize;
  RequestedAxis axis = RequestedAxis::Both;  // ComputeSize only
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

// A request as the cache compares it: absent values and the amounts of
// indefinite spaces are zero, so equal requests are equal bytes.
struct CacheKey {
  std::uint32_t flags = 0;  // which values are present, space kinds, modes
  float known_w = 0, known_h = 0;
  float parent_w = 0, parent_h = 0;
  float avail_w = 0, avail_h = 0;

  static CacheKey of(const LayoutInput& in);
  // The key of a request as the node will see it once normalised (see
  // compute_node), straight from the request as asked.
  static CacheKey of_request(const LayoutInput& in, bool leaf, bool uses_percent,
                             bool has_size_props);
  // The same request for both axes: its answer serves a one-axis request.
  CacheKey for_both_axes() const;
  bool operator==(const CacheKey& o) const { return std::memcmp(this, &o, sizeof(CacheKey)) == 0; }
};

struct CacheEntry {
  CacheKey key{};
  Size<float> result{};
  // A size found without its baseline cannot answer a baseline question.
  bool has_baseline = false;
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
  const CacheEntry* find(const CacheKey& key, RunMode mode, bool leaf, bool want_baseline) const;
  void store(const CacheKey& key, RunMode mode, bool with_baseline, const LayoutOutput& result);
  // Forgets every result and the items.
  void clear() {
    clear_results();
    forget_items();
  }
  // Forgets the results: what the node or a descendant measures has changed.
  void clear_results() {
    has_layout_ = false;
    laid_out_ = false;
    measure_count_ = 0;
    next_ = 0;
  }
  // Forgets the items: the children, their styles or the node's own changed.
  void forget_items() { items_.valid = false; }
  // Notes a layout that needed no entry (a leaf of fixed size).
  void mark_laid_out() { laid_out_ = true; }
  bool empty() const { return !has_layout_ && !laid_out_ && measure_count_ == 0; }
  ItemCache& items() { return items_; }

 private:
  const CacheEntry* find_exact(const CacheKey& key, RunMode mode, bool leaf,
                               bool want_baseline) const;
  static constexpr std::size_t kMeasureSlots = 8;
  // Read on every lookup, so kept together at the front.
  bool has_layout_ = false;
  bool laid_out_ = false;
  std::uint8_t measure_count_ = 0;
  std::uint8_t next_ = 0;
  CacheEntry layout_{};
  std::array<CacheEntry, kMeasureSlots> measures_{};
  ItemCache items_{};
};

// What the cache needs to know about a style, worked out when it is set.
struct StyleTraits {
  bool uses_percent = false;    // its own lengths depend on the containing block
  bool has_size_props = false;  // size, min, max or aspect ratio are set
  bool hidden = false;          // display: none
};

// The fields a cache lookup reads come first: a pass touches far more nodes
// than it lays out.
struct NodeData {
  std::vector<std::uint32_t> children;
  std::uint32_t parent = kNoNode;
  std::uint32_t generation = 0;
  bool live = false;
  StyleTraits traits{};
  Cache cache{};
  Layout unrounded{};
  Layout rounded{};
  float baseline = 0;  // of the last layout, unrounded
  float rounded_baseline = 0;
  // Rounding walks only what a pass changed: a node laid out again, or one
  // that moved, is rounded again; any other keeps its box and its subtree's.
  std::uint32_t laid_out_pass = 0;  // the pass that last computed its box
  bool rounded_valid = false;
  Point<float> rounded_at{};         // absolute position it was rounded at
  Point<float> rounded_parent_at{};  // and its parent's
  // Without percentages the box model is the same in every pass: worked out
  // once when the style is set.
  BoxModel box{};
  Style style{};
};

// A node's id: the slot's generation in the high 32 bits, the slot in the low.
inline NodeId pack_id(std::uint32_t generation, std::uint32_t slot) {
  return (std::uint64_t{generation} << 32) | slot;
}

// Sets a node's style and what is worked out from it.
void set_style(NodeData& n, const Style& style);

// The node's box model against a containing block of size `cb`: the one
// worked out in advance, or one resolved into `scratch`.
inline const BoxModel& box_of(const NodeData& n, Size<OptF> cb, std::optional<BoxModel>& scratch) {
  if (!n.traits.uses_percent) return n.box;
  return scratch.emplace(resolve_box(n.style, cb));
}

}  // namespace platform::flexlayout::detail
