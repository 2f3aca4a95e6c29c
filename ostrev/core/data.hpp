// The point data of a chart series: interleaved x, y coordinates with a
// version that caches compare to notice a change, and a fixed-width sweep
// buffer for streaming values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrev::core {

// Points x0, y0, x1, y1, ... in insertion order (the chart's hit test expects
// x ascending). Every mutation bumps `version`; a new buffer is at 0.
class DataBuffer {
 public:
  DataBuffer() = default;
  static DataBuffer with_capacity(std::size_t points);
  // Takes `coords` over, version 0. An odd length is a programming error and
  // ends the process.
  static DataBuffer from_interleaved(std::vector<float> coords);

  void push(float x, float y);
  // A copy of `src`, reusing the storage. An odd length ends the process.
  void replace_from(std::span<const float> src);

  std::span<const float> coords() const noexcept { return coords_; }
  std::size_t len() const noexcept { return coords_.size() / 2; }
  bool empty() const noexcept { return coords_.empty(); }
  std::uint64_t version() const noexcept { return version_; }

 private:
  std::vector<float> coords_;
  std::uint64_t version_ = 0;
};

// A sweep display: slot i sits at x = i / (capacity − 1) for good, and new
// values overwrite the oldest slot at `head`, wrapping at the end.
class RingBuffer {
 public:
  // A capacity below 2 is a programming error and ends the process.
  static RingBuffer new_(std::size_t capacity);

  // Writes the last min(len, capacity) values from `head` on; an empty
  // slice changes nothing (not even `version`).
  void push_all(std::span<const float> values);

  std::span<const float> ys() const noexcept { return ys_; }
  std::span<const float> coords() const noexcept { return coords_; }
  std::size_t capacity() const noexcept { return ys_.size(); }
  std::size_t head() const noexcept { return head_; }
  std::uint64_t total() const noexcept { return total_; }
  std::uint64_t version() const noexcept { return version_; }

 private:
  RingBuffer() = default;
  std::vector<float> ys_;
  std::vector<float> coords_;
  std::size_t head_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace ostrev::core
