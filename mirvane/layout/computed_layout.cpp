/*
 * A hash map with linear probing over two parallel arrays, taken flags and slots, whose length is
 * zero or a power of two. A probe starts at the key's seeded bucket and steps forward, wrapping
 * round, until it meets the key or a free slot. Entries leave only when the whole map is emptied,
 * so a free slot proves that a key is absent. Insert grows the table before it can fill, which
 * guarantees every probe a free slot to stop at.
 */
#include "mirvane/layout/computed_layout.hpp"

// Inlined: a bucket's hash is a few instructions, not a call per probe.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <random>

namespace mirvane::layout {

namespace {
constexpr std::size_t kMinBuckets = 4;
}

ComputedLayout::ComputedLayout() {
  std::random_device rd;
  seed_ = (std::uint64_t{rd()} << 32) ^ rd();
}

// Up to 7/8 full (all but one slot for the smallest tables), like common
// swiss-table maps, so probe runs stay short.
std::size_t ComputedLayout::capacity_for_buckets(std::size_t buckets) {
  if (buckets == 0) return 0;
  return buckets < 8 ? buckets - 1 : buckets / 8 * 7;
}

// Smallest power of two from 4 up whose capacity covers n: for 20 it passes 4, 8 and 16
// (capacities 3, 7, 14) and stops at 32 (28).
std::size_t ComputedLayout::buckets_for(std::size_t n) {
  if (n == 0) return 0;
  std::size_t b = kMinBuckets;
  while (capacity_for_buckets(b) < n) b *= 2;
  return b;
}

// Needs a table with storage: the mask picks a bucket only because the length is a power of two,
// and callers handle the empty table first.
std::size_t ComputedLayout::bucket_of(std::uint64_t key) const {
  return static_cast<std::size_t>(XXH3_64bits_withSeed(&key, sizeof key, seed_)) &
         (ctrl_.size() - 1);
}

std::optional<Rect> ComputedLayout::get(std::uint64_t id) const {
  if (ctrl_.empty()) return std::nullopt;
  for (std::size_t i = bucket_of(id);; i = (i + 1) & (ctrl_.size() - 1)) {
    if (!ctrl_[i]) return std::nullopt;
    if (slots_[i].key == id) return slots_[i].value;
  }
}

std::optional<BoxEdges> ComputedLayout::edges(std::uint64_t id) const {
  if (ctrl_.empty()) return std::nullopt;
  for (std::size_t i = bucket_of(id);; i = (i + 1) & (ctrl_.size() - 1)) {
    if (!ctrl_[i]) return std::nullopt;
    if (slots_[i].key == id) return slots_[i].edges;
  }
}

std::optional<Placement> ComputedLayout::placement(std::uint64_t id) const {
  if (ctrl_.empty()) return std::nullopt;
  for (std::size_t i = bucket_of(id);; i = (i + 1) & (ctrl_.size() - 1)) {
    if (!ctrl_[i]) return std::nullopt;
    if (slots_[i].key == id) return Placement{slots_[i].value, slots_[i].edges};
  }
}

void ComputedLayout::placements(std::span<const std::uint64_t> ids,
                                std::span<std::optional<Placement>> out) const {
  if (ctrl_.empty()) {
    for (std::size_t k = 0; k < ids.size(); ++k) out[k].reset();
    return;
  }
  // A few dozen at a time: their buckets stay in registers' reach and their
  // lines in flight together.
  constexpr std::size_t kBatch = 32;
  std::size_t buckets[kBatch];
  const std::size_t mask = ctrl_.size() - 1;
  for (std::size_t s = 0; s < ids.size(); s += kBatch) {
    const std::size_t n = std::min(kBatch, ids.size() - s);
    for (std::size_t k = 0; k < n; ++k) {
      buckets[k] = bucket_of(ids[s + k]);
      __builtin_prefetch(&ctrl_[buckets[k]]);
      __builtin_prefetch(&slots_[buckets[k]]);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint64_t id = ids[s + k];
      std::optional<Placement>& o = out[s + k];
      // Clears what the caller left in the slot, so an absent id reads as none.
      o.reset();
      for (std::size_t i = buckets[k]; ctrl_[i]; i = (i + 1) & mask) {
        if (slots_[i].key == id) {
          o = Placement{slots_[i].value, slots_[i].edges};
          break;
        }
      }
    }
  }
}

void ComputedLayout::insert(std::uint64_t id, Rect r, BoxEdges e) {
  // Runs before the probe, so replacing a key in a full table grows it too. A first insert gives
  // max(4, 0) = 4 buckets.
  if (size_ + 1 > capacity()) rehash(std::max(buckets_for(size_ + 1), ctrl_.size() * 2));
  for (std::size_t i = bucket_of(id);; i = (i + 1) & (ctrl_.size() - 1)) {
    if (!ctrl_[i]) {
      ctrl_[i] = 1;
      slots_[i] = {id, r, e};
      ++size_;
      return;
    }
    if (slots_[i].key == id) {
      slots_[i].value = r;
      slots_[i].edges = e;
      return;
    }
  }
}

void ComputedLayout::rehash(std::size_t buckets) {
  std::vector<std::uint8_t> old_ctrl(buckets, 0);
  std::vector<Slot> old_slots(buckets);
  // After the swaps the members are the zeroed new arrays and the locals hold the old entries. The
  // new table has room for them all, so the inserts below do not rehash again.
  old_ctrl.swap(ctrl_);
  old_slots.swap(slots_);
  ctrl_.shrink_to_fit();
  slots_.shrink_to_fit();
  size_ = 0;
  for (std::size_t i = 0; i < old_ctrl.size(); ++i) {
    if (old_ctrl[i]) insert(old_slots[i].key, old_slots[i].value, old_slots[i].edges);
  }
}

void ComputedLayout::limpiar() {
  const std::size_t m = std::max<std::size_t>(size_, 1);
  if (capacity() > 4 * m) {
    ctrl_.assign(buckets_for(2 * m), 0);
    ctrl_.shrink_to_fit();
    slots_.assign(ctrl_.size(), Slot{});
    slots_.shrink_to_fit();
  } else {
    // Clearing the flags is enough: a slot's old contents are not read behind a 0 flag.
    std::fill(ctrl_.begin(), ctrl_.end(), 0);
  }
  size_ = 0;
}

}  // namespace mirvane::layout
