// A hash map from 64-bit ids to values: open addressing over xxHash with a
// fresh random seed per map. Emptying keeps the storage, so a table refilled
// every frame stops allocating once it has grown. Entries of one map live
// in one list, so pointers into it stay valid only until the next insert or
// erase.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace mirvane::mount {

namespace detail {
std::uint64_t fresh_seed();
std::size_t hash_id(std::uint64_t key, std::uint64_t seed);
}  // namespace detail

template <class V>
class IdMap {
 public:
  IdMap() : seed_(detail::fresh_seed()) {}

  std::size_t size() const { return dense_.size(); }
  bool empty() const { return dense_.empty(); }

  V* find(std::uint64_t key) {
    const std::size_t b = locate(key);
    return b == kAbsent ? nullptr : &dense_[index_[b] - 1].value;
  }
  const V* find(std::uint64_t key) const { return const_cast<IdMap*>(this)->find(key); }
  bool contains(std::uint64_t key) const { return locate(key) != kAbsent; }

  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    dense_.reserve(n);
    std::size_t buckets = index_.empty() ? 16 : index_.size();
    while (n * 4 > buckets * 3) buckets *= 2;
    if (buckets > index_.size()) rehash(buckets);
  }

  // Inserts, or replaces (and releases) the value under `key`.
  V& insert_or_assign(std::uint64_t key, V value) {
    if ((dense_.size() + 1) * 4 > index_.size() * 3) grow();
    std::size_t b = bucket(key);
    while (index_[b] != 0) {
      Entry& e = dense_[index_[b] - 1];
      if (e.key == key) {
        e.value = std::move(value);
        return e.value;
      }
      b = (b + 1) & mask();
    }
    dense_.push_back({key, std::move(value)});
    index_[b] = static_cast<std::uint32_t>(dense_.size());
    return dense_.back().value;
  }

  // Removes the value under `key`, if any; true when there was one.
  bool erase(std::uint64_t key) {
    std::size_t hole = locate(key);
    if (hole == kAbsent) return false;
    const std::uint32_t gone = index_[hole];
    // Backward-shift deletion in the index: later members of the probe run
    // move up, so no tombstones are needed.
    for (std::size_t j = (hole + 1) & mask(); index_[j] != 0; j = (j + 1) & mask()) {
      const std::size_t home = bucket(dense_[index_[j] - 1].key);
      const bool movable = (j > hole) ? (home <= hole || home > j) : (home <= hole && home > j);
      if (movable) {
        index_[hole] = index_[j];
        hole = j;
      }
    }
    index_[hole] = 0;
    // The last value fills the gap in the dense storage.
    const std::uint32_t last = static_cast<std::uint32_t>(dense_.size());
    if (gone != last) {
      const std::size_t b = locate(dense_.back().key);
      dense_[gone - 1] = std::move(dense_.back());
      index_[b] = gone;
    }
    dense_.pop_back();
    return true;
  }

  // Empties the map, releasing every value and keeping the storage.
  void clear() {
    if (dense_.empty()) return;
    std::fill(index_.begin(), index_.end(), 0u);
    dense_.clear();
  }

  // Calls f(key, value) for every entry, in no particular order.
  template <class F>
  void for_each(F&& f) const {
    for (const Entry& e : dense_) f(e.key, e.value);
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
  struct Entry {
    std::uint64_t key = 0;
    V value{};
  };
  static constexpr std::size_t kAbsent = ~std::size_t{0};

  std::size_t mask() const { return index_.size() - 1; }
  std::size_t bucket(std::uint64_t key) const { return detail::hash_id(key, seed_) & mask(); }
  std::size_t locate(std::uint64_t key) const {
    if (dense_.empty()) return kAbsent;
    for (std::size_t b = bucket(key); index_[b] != 0; b = (b + 1) & mask())
      if (dense_[index_[b] - 1].key == key) return b;
    return kAbsent;
  }
  void grow() { rehash(index_.empty() ? 16 : index_.size() * 2); }
  void rehash(std::size_t n) {
    index_.assign(n, 0u);
    for (std::size_t i = 0; i < dense_.size(); ++i) {
      std::size_t b = bucket(dense_[i].key);
      while (index_[b] != 0) b = (b + 1) & mask();
      index_[b] = static_cast<std::uint32_t>(i + 1);
    }
  }

  // Values sit densely in insertion order; the index holds position + 1 per
  // bucket (0: empty), so probing reads a small array.
  std::vector<Entry> dense_;
  std::vector<std::uint32_t> index_;
  std::uint64_t seed_;
};

}  // namespace mirvane::mount
