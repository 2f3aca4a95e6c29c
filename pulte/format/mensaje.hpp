// Builder for the fixed signing messages: ASCII tag, version byte, then fields
// in fixed width, little-endian. The caller reserves the whole message up front.
// Public: the records here and the identity layer (pulte/core) both sign
// messages laid out this way.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pulte::format {

class Mensaje {
 public:
  explicit Mensaje(std::size_t capacidad) { b_.reserve(capacidad); }

  Mensaje& ascii(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Mensaje& u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Mensaje& u32(std::uint32_t v) { return le(v, 4); }
  Mensaje& u64(std::uint64_t v) { return le(v, 8); }
  Mensaje& bytes(std::span<const std::uint8_t> s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  std::vector<std::uint8_t> fin() && { return std::move(b_); }

 private:
  Mensaje& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> b_;
};

}  // namespace pulte::format
