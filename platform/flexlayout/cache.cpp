// Answers a request from earlier results when the inputs match.
#include "platform/flexlayout/node_data_p.hpp"

namespace platform::flexlayout::detail {

namespace {

enum : std::uint32_t {
  kSizingShift = 13,  // two bits: the sizing mode
  kKnownW = 1u << 1,
  kKnownH = 1u << 2,
  kParentW = 1u << 3,
  kParentH = 1u << 4,
  kAvailWShift = 5,  // two bits each: the space's kind
  kAvailHShift = 7,
  kDefiniteW = 1u << 9,
  kDefiniteH = 1u << 10,
  kAxisShift = 11,  // two bits: the requested axis
  kAxisMask = 3u << kAxisShift,
  // What must agree whatever the axes say.
  kCommon = (3u << kSizingShift) | kParentW | kParentH | kDefiniteW | kDefiniteH,
};

std::uint32_t kind_bits(AvailableSpace a) { return static_cast<std::uint32_t>(a.kind); }
AvailableSpace::Kind kind_of(std::uint32_t flags, std::uint32_t shift) {
  return static_cast<AvailableSpace::Kind>((flags >> shift) & 3u);
}

// One axis of an entry against one axis of a request. A size asked for is
// answered by an entry that fixed the same size, or by one that arrived at
// exactly that size by itself: laying a box out at the size it would take
// anyway gives the same box. Not so under a min-content constraint, which
// breaks every line it can even where the width would fit more. Nor for
// containers: a fixed size gives their children's percentages a base. A known
// dimension makes the space on that axis irrelevant.
bool axis_matches(bool asked_has, float asked, bool fixed_has, float fixed, float result,
                  AvailableSpace::Kind fixed_kind, float asked_space, float fixed_space,
                  AvailableSpace::Kind asked_kind, bool leaf) {
  if (asked_has) {
    if (fixed_has) return asked == fixed;
    return leaf && asked == result && fixed_kind != AvailableSpace::Kind::MinContent;
  }
  return !fixed_has && asked_kind == fixed_kind && asked_space == fixed_space;
}

bool matches(const CacheEntry& e, const CacheKey& k, bool leaf) {
  if (e.key == k) return true;
  if ((e.key.flags & kCommon) != (k.flags & kCommon) || e.key.parent_w != k.parent_w ||
      e.key.parent_h != k.parent_h) {
    return false;
  }
  return axis_matches((k.flags & kKnownW) != 0, k.known_w, (e.key.flags & kKnownW) != 0,
                      e.key.known_w, e.result.width, kind_of(e.key.flags, kAvailWShift), k.avail_w,
                      e.key.avail_w, kind_of(k.flags, kAvailWShift), leaf) &&
         axis_matches((k.flags & kKnownH) != 0, k.known_h, (e.key.flags & kKnownH) != 0,
                      e.key.known_h, e.result.height, kind_of(e.key.flags, kAvailHShift), k.avail_h,
                      e.key.avail_h, kind_of(k.flags, kAvailHShift), leaf);
}

}  // namespace

CacheKey CacheKey::of(const LayoutInput& in) {
  CacheKey k;
  std::uint32_t f = 0;
  f |= static_cast<std::uint32_t>(in.sizing_mode) << kSizingShift;
  if (in.known.width) f |= kKnownW, k.known_w = *in.known.width;
  if (in.known.height) f |= kKnownH, k.known_h = *in.known.height;
  if (in.parent_size.width) f |= kParentW, k.parent_w = *in.parent_size.width;
  if (in.parent_size.height) f |= kParentH, k.parent_h = *in.parent_size.height;
  f |= kind_bits(in.available.width) << kAvailWShift;
  f |= kind_bits(in.available.height) << kAvailHShift;
  if (in.available.width.is_definite()) k.avail_w = in.available.width.value;
  if (in.available.height.is_definite()) k.avail_h = in.available.height.value;
  if (in.known_is_definite.width) f |= kDefiniteW;
  if (in.known_is_definite.height) f |= kDefiniteH;
  f |= static_cast<std::uint32_t>(in.axis) << kAxisShift;
  k.flags = f;
  return k;
}

CacheKey CacheKey::of_request(const LayoutInput& in, bool leaf, bool uses_percent,
                              bool has_size_props) {
  // The same as of(normalized request), worked out in registers: building
  // the normalized request in memory first costs a stalled load per node.
  CacheKey k;
  std::uint32_t f = kDefiniteW;
  const SizingMode mode = has_size_props ? in.sizing_mode : SizingMode::InherentSize;
  f |= static_cast<std::uint32_t>(mode) << kSizingShift;
  const bool known_w = in.known.width.has_value();
  const bool known_h = in.known.height.has_value();
  if (known_w) {
    f |= kKnownW | (kind_bits(AvailableSpace::definite(0)) << kAvailWShift);
    k.known_w = k.avail_w = *in.known.width;
  } else {
    f |= kind_bits(in.available.width) << kAvailWShift;
    if (in.available.width.is_definite()) k.avail_w = in.available.width.value;
  }
  if (known_h) {
    f |= kKnownH | (kind_bits(AvailableSpace::definite(0)) << kAvailHShift);
    k.known_h = k.avail_h = *in.known.height;
  } else {
    f |= kind_bits(AvailableSpace::max_content()) << kAvailHShift;
  }
  if (uses_percent) {
    if (in.parent_size.width) f |= kParentW, k.parent_w = *in.parent_size.width;
    if (in.parent_size.height) f |= kParentH, k.parent_h = *in.parent_size.height;
  }
  if (leaf || !known_h || in.known_is_definite.height) f |= kDefiniteH;
  if (!leaf && in.run_mode == RunMode::ComputeSize) {
    f |= static_cast<std::uint32_t>(in.axis) << kAxisShift;
  }
  k.flags = f;
  return k;
}

CacheKey CacheKey::for_both_axes() const {
  CacheKey k = *this;
  k.flags &= ~kAxisMask;
  return k;
}

const CacheEntry* Cache::find(const CacheKey& key, RunMode mode, bool leaf,
                              bool want_baseline) const {
  if (const CacheEntry* hit = find_exact(key, mode, leaf, want_baseline)) return hit;
  if ((key.flags & kAxisMask) == 0) return nullptr;
  return find_exact(key.for_both_axes(), mode, leaf, want_baseline);
}

const CacheEntry* Cache::find_exact(const CacheKey& key, RunMode mode, bool leaf,
                                    bool want_baseline) const {
  // A size found without its baseline cannot answer a baseline question.
  auto usable = [&](const CacheEntry& e) { return !want_baseline || e.has_baseline; };
  // A full layout also answers a size question with the same inputs; the
  // reverse holds only for leaves, which have no children to place.
  if (has_layout_ && usable(layout_) &&
      (layout_.key == key || (leaf && matches(layout_, key, true)))) {
    return &layout_;
  }
  if (mode == RunMode::PerformLayout && !leaf) return nullptr;
  // Without the leaf rule a match is byte equality.
  if (!leaf) {
    for (std::size_t i = 0; i < measure_count_; ++i) {
      if (measures_[i].key == key && usable(measures_[i])) return &measures_[i];
    }
    return nullptr;
  }
  for (std::size_t i = 0; i < measure_count_; ++i) {
    if (usable(measures_[i]) && matches(measures_[i], key, true)) return &measures_[i];
  }
  return nullptr;
}

void Cache::store(const CacheKey& key, RunMode mode, bool with_baseline,
                  const LayoutOutput& result) {
  const CacheEntry entry{key, result.size, with_baseline, with_baseline ? result.baseline : 0.0f};
  if (mode == RunMode::PerformLayout) {
    layout_ = entry;
    has_layout_ = true;
    return;
  }
  measures_[next_] = entry;
  next_ = static_cast<std::uint8_t>((next_ + 1) % kMeasureSlots);
  if (measure_count_ < kMeasureSlots) ++measure_count_;
}

}  // namespace platform::flexlayout::detail
