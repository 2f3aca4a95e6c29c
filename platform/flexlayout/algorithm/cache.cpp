// Answers a request from earlier results when the inputs match.
#include "platform/flexlayout/algorithm/node_data.hpp"

namespace platform::flexlayout::detail {

namespace {

// A size asked for is answered by an entry that fixed the same size, or by
// one that arrived at exactly that size by itself: laying a box out at the
// size it would take anyway gives the same box. Not so under a min-content
// constraint, which breaks every line it can even where the width would fit more.
// Nor for containers: a fixed size gives their children's percentages a base.
bool axis_matches(const std::optional<float>& asked, const std::optional<float>& fixed,
                  float result, AvailableSpace space, bool leaf) {
  return asked == fixed || (leaf && asked && !fixed && *asked == result &&
                            space.kind != AvailableSpace::Kind::MinContent);
}

bool matches(const CacheEntry& e, const LayoutInput& in, bool leaf) {
  if (in.want_baseline && !e.has_baseline) return false;
  if (e.sizing_mode != in.sizing_mode || e.parent_size != in.parent_size ||
      e.known_is_definite != in.known_is_definite) {
    return false;
  }
  if (!axis_matches(in.known.width, e.known.width, e.result.width, e.available.width, leaf) ||
      !axis_matches(in.known.height, e.known.height, e.result.height, e.available.height, leaf)) {
    return false;
  }
  // A known dimension makes the space on that axis irrelevant.
  if (!in.known.width && e.available.width != in.available.width) return false;
  if (!in.known.height && e.available.height != in.available.height) return false;
  return true;
}

CacheEntry entry_for(const LayoutInput& in, const LayoutOutput& out) {
  return {in.sizing_mode,
          in.known,
          in.parent_size,
          in.available,
          in.known_is_definite,
          in.want_baseline,
          out.size,
          in.want_baseline ? out.baseline : 0.0f};
}

}  // namespace

const CacheEntry* Cache::find(const LayoutInput& in, bool leaf) const {
  // A full layout also answers a size question with the same inputs; the
  // reverse holds only for leaves, which have no children to place.
  if (has_layout_ && matches(layout_, in, leaf)) return &layout_;
  if (in.run_mode == RunMode::PerformLayout && !leaf) return nullptr;
  for (std::size_t i = 0; i < measure_count_; ++i) {
    if (matches(measures_[i], in, leaf)) return &measures_[i];
  }
  return nullptr;
}

void Cache::store(const LayoutInput& in, const LayoutOutput& result) {
  if (in.run_mode == RunMode::PerformLayout) {
    layout_ = entry_for(in, result);
    has_layout_ = true;
    return;
  }
  measures_[next_] = entry_for(in, result);
  next_ = static_cast<std::uint8_t>((next_ + 1) % kMeasureSlots);
  if (measure_count_ < kMeasureSlots) ++measure_count_;
}

}  // namespace platform::flexlayout::detail
