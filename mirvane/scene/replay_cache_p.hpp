// The replay's caches of what is costly to rebuild between frames: a map
// from a 64-bit key to a cairo object, least recently used first out of a
// byte budget or a count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

namespace mirvane::scene::detail {

template <class V, void (*Release)(V)>
class Lru {
 public:
  Lru() = default;
  Lru(const Lru&) = delete;
  Lru& operator=(const Lru&) = delete;
  ~Lru() { clear(); }
  V* get(std::uint64_t k) {
    auto it = m_.find(k);
    if (it == m_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.pos);
    return &it->second.value;
  }
  void put(std::uint64_t k, V v, std::size_t bytes, std::size_t budget, std::size_t max_entries) {
    order_.push_front(k);
    m_[k] = Entry{v, bytes, order_.begin()};
    total_ += bytes;
    // Never evict the entry just made: the caller is about to use it.
    while ((total_ > budget || m_.size() > max_entries) && order_.size() > 1) {
      const std::uint64_t oldest = order_.back();
      auto it = m_.find(oldest);
      if (it == m_.end()) break;
      total_ -= it->second.bytes;
      Release(it->second.value);
      m_.erase(it);
      order_.pop_back();
    }
  }
  void erase(std::uint64_t k) {
    auto it = m_.find(k);
    if (it == m_.end()) return;
    total_ -= it->second.bytes;
    Release(it->second.value);
    order_.erase(it->second.pos);
    m_.erase(it);
  }
  void clear() {
    for (auto& [k, e] : m_) Release(e.value);
    m_.clear();
    order_.clear();
    total_ = 0;
  }
  std::size_t size() const { return m_.size(); }

 private:
  struct Entry {
    V value;
    std::size_t bytes = 0;
    std::list<std::uint64_t>::iterator pos;
  };
  std::unordered_map<std::uint64_t, Entry> m_;
  std::list<std::uint64_t> order_;
  std::size_t total_ = 0;
};

// Folds `v` into the key `h`.
inline std::uint64_t mix_key(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

}  // namespace mirvane::scene::detail
