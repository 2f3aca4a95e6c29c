// A hash map from 64-bit ids to values: open addressing over xxHash with a
// fresh random seed per map. Emptying keeps the storage, so a table refilled
// every frame stops allocating once it has grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace mirvane::compositor {

namespace detail {
std::uint64_t fresh_seed();
std::size_t hash_id(std::uint64_t key, std::uint64_t seed);
}  // namespace detail

template <class V>
class IdMap {
 public:
  IdMap() : seed_(detail::fresh_seed()) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  V* find(std::uint64_t key) {
    const std::size_t i = locate(key);
    return i == kAbsent ? nullptr : &slots_[i].value;
  }
  const V* find(std::uint64_t key) const { return const_cast<IdMap*>(this)->find(key); }
  bool contains(std::uint64_t key) const { return locate(key) != kAbsent; }

  // Inserts, or replaces (and releases) the value under `key`.
  V& insert_or_assign(std::uint64_t key, V value) {
    if ((size_ + 1) * 4 > used_.size() * 3) grow();
    std::size_t i = bucket(key);
    while (used_[i] && slots_[i].key != key) i = (i + 1) & mask();
    if (!used_[i]) {
      used_[i] = 1;
      slots_[i].key = key;
      ++size_;
    }
    slots_[i].value = std::move(value);
    return slots_[i].value;
  }

  // Removes the value under `key`, if any; true when there was one.
  bool erase(std::uint64_t key) {
    std::size_t i = locate(key);
    if (i == kAbsent) return false;
    // Backward-shift deletion: later members of the probe run move up so
    // that no tombstones are needed.
    for (std::size_t j = (i + 1) & mask(); used_[j]; j = (j + 1) & mask()) {
      const std::size_t home = bucket(slots_[j].key);
      const bool movable = (j > i) ? (home <= i || home > j) : (home <= i && home > j);
      if (movable) {
        slots_[i].key = slots_[j].key;
        slots_[i].value = std::move(slots_[j].value);
        i = j;
      }
    }
    used_[i] = 0;
    slots_[i].value = V{};
    --size_;
    return true;
  }

  // Empties the map, releasing every value and keeping the storage.
  void clear() {
    if (size_ == 0) return;
    for (std::size_t i = 0; i < used_.size(); ++i) {
      if (used_[i]) {
        used_[i] = 0;
        slots_[i].value = V{};
      }
    }
    size_ = 0;
  }

  // Calls f(key, value) for every entry, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < used_.size(); ++i)
      if (used_[i]) f(slots_[i].key, slots_[i].value);
  }
  // Removes every entry for which keep(key, value) is false.
  template <class F>
  void retain(F&& keep) {
    std::vector<std::uint64_t> gone;
    for_each([&](std::uint64_t k, const V& v) {
      if (!keep(k, v)) gone.push_back(k);
    });
    for (std::uint64_t k : gone) erase(k);
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    V value{};
  };
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  std::size_t mask() const { return used_.size() - 1; }
  std::size_t bucket(std::uint64_t key) const { return detail::hash_id(key, seed_) & mask(); }
  std::size_t locate(std::uint64_t key) const {
    if (size_ == 0) return kAbsent;
    for (std::size_t i = bucket(key); used_[i]; i = (i + 1) & mask())
      if (slots_[i].key == key) return i;
    return kAbsent;
  }
  void grow() {
    std::vector<std::uint8_t> old_used = std::move(used_);
    std::vector<Slot> old_slots = std::move(slots_);
    const std::size_t n = old_used.empty() ? 16 : old_used.size() * 2;
    used_.assign(n, 0);
    slots_.clear();
    slots_.resize(n);
    size_ = 0;
    for (std::size_t i = 0; i < old_used.size(); ++i)
      if (old_used[i]) insert_or_assign(old_slots[i].key, std::move(old_slots[i].value));
  }

  std::vector<std::uint8_t> used_;
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  std::uint64_t seed_;
};

}  // namespace mirvane::compositor
