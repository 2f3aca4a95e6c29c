// A flat map from node id to a position in a list, built once per call: a
// list's lookups cost one probe each instead of a scan of the nodes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirvane::widgets::nodegraph::detail {

class IdMap {
 public:
  explicit IdMap(std::size_t n) {
    // At most half full, so probe runs stay short.
    const std::size_t cap = std::bit_ceil(std::max<std::size_t>(n * 2, 16));
    slots_.resize(cap);
    mask_ = cap - 1;
    shift_ = 64 - std::countr_zero(cap);
  }

  // Keeps the position already stored for `id` (the first one wins).
  void keep_first(std::uint32_t id, std::uint32_t pos) {
    Slot& r = find_slot(id);
    if (!r.used) r = {id, pos, true};
  }
  // Replaces the position stored for `id` (the last one wins).
  void keep_last(std::uint32_t id, std::uint32_t pos) { find_slot(id) = {id, pos, true}; }

  std::optional<std::uint32_t> get(std::uint32_t id) const {
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
      const Slot& r = slots_[i];
      if (!r.used) return std::nullopt;
      if (r.id == id) return r.pos;
    }
  }

 private:
  struct Slot {
    std::uint32_t id = 0;
    std::uint32_t pos = 0;
    bool used = false;
  };
  std::size_t home(std::uint32_t id) const {
    // Fibonacci hashing: the product's top bits pick the slot.
    return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> shift_);
  }
  // The slot holding `id`, or the empty one where it would go. The table is
  // never full: it has twice as many slots as ids.
  Slot& find_slot(std::uint32_t id) {
    for (std::size_t i = home(id);; i = (i + 1) & mask_) {
      Slot& r = slots_[i];
      if (!r.used || r.id == id) return r;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 60;
};

}  // namespace mirvane::widgets::nodegraph::detail
