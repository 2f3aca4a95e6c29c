/*
 * Builds and changes the two point buffers. The factories fill the members directly and leave the
 * version at 0, while the mutating methods write the storage first and bump the version
 * afterwards. The ring keeps each value twice, in `ys_` and as the y of its slot in `coords_`, and
 * the two must stay in step.
 */
#include "ostrev/core/data.hpp"

#include <algorithm>

#include "platform/fatal/fatal.hpp"

namespace ostrev::core {

DataBuffer DataBuffer::with_capacity(std::size_t points) {
  DataBuffer b;
  b.coords_.reserve(points * 2);
  return b;
}

DataBuffer DataBuffer::from_interleaved(std::vector<float> coords) {
  if (coords.size() % 2 != 0) platform::fatal::error("interleaved coords deben ser pares");
  DataBuffer b;
  b.coords_ = std::move(coords);
  return b;
}

void DataBuffer::push(float x, float y) {
  coords_.push_back(x);
  coords_.push_back(y);
  ++version_;
}

void DataBuffer::replace_from(std::span<const float> src) {
  if (src.size() % 2 != 0) platform::fatal::error("assertion failed: src.len() % 2 == 0");
  coords_.assign(src.begin(), src.end());
  ++version_;
}

RingBuffer RingBuffer::new_(std::size_t capacity) {
  // A single slot would make the divisor `capacity - 1` zero.
  if (capacity < 2) platform::fatal::error("RingBuffer requiere capacity >= 2");
  RingBuffer r;
  r.ys_.assign(capacity, 0.0f);
  r.coords_.assign(capacity * 2, 0.0f);
  const auto last = static_cast<float>(capacity - 1);
  for (std::size_t i = 0; i < capacity; ++i) r.coords_[2 * i] = static_cast<float>(i) / last;
  return r;
}

void RingBuffer::push_all(std::span<const float> values) {
  if (values.empty()) return;
  const std::size_t cap = ys_.size();
  const std::size_t k = std::min(values.size(), cap);
  const auto used = values.last(k);
  std::size_t slot = head_;
  for (const float v : used) {
    ys_[slot] = v;
    coords_[2 * slot + 1] = v;
    slot = slot + 1 == cap ? 0 : slot + 1;
  }
  head_ = slot;
  // Counts values stored, not offered: five values pushed into three slots add 3.
  total_ += k;
  ++version_;
}

}  // namespace ostrev::core
