// A stack that keeps its first N entries inline: the walks over the mounted
// list nest a handful of transforms and viewports, so a query allocates
// nothing unless a tree nests deeper than N.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace mirvane::paint {

template <class T, std::size_t N>
class InlineStack {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  void push(const T& v) {
    if (size_ < N) {
      inline_[size_] = v;
    } else {
      spill_.push_back(v);
    }
    ++size_;
  }
  void pop() {
    if (size_ > N) spill_.pop_back();
    --size_;
  }
  T& back() { return size_ > N ? spill_.back() : inline_[size_ - 1]; }
  const T& back() const { return size_ > N ? spill_.back() : inline_[size_ - 1]; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> spill_;
  std::size_t size_ = 0;
};

}  // namespace mirvane::paint
