// Private to platform/decimal: an unsigned integer of any length, for the
// exact integer powers that pow rounds once (a 96-bit mantissa to the n-th
// power). Little-endian 32-bit limbs, no leading zero limb. Only the few
// operations pow needs, in schoolbook form: the operands stay below a few
// tens of thousands of bits.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include "platform/decimal/decimal.hpp"
#include "platform/decimal/wide_p.hpp"

namespace platform::decimal::detail {

class Big {
 public:
  Big() = default;
  explicit Big(Uint128 v) {
    while (v != 0) {
      w_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }

  bool is_zero() const noexcept { return w_.empty(); }
  int limbs() const noexcept { return static_cast<int>(w_.size()); }
  const std::uint32_t* data() const noexcept { return w_.data(); }
  std::int64_t bit_length() const noexcept {
    if (w_.empty()) return 0;
    return 32 * (static_cast<std::int64_t>(w_.size()) - 1) + (32 - std::countl_zero(w_.back()));
  }

  void mul_small(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (std::uint32_t& x : w_) {
      const std::uint64_t p = static_cast<std::uint64_t>(x) * m + carry;
      x = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) w_.push_back(static_cast<std::uint32_t>(carry));
    if (m == 0) w_.clear();
  }

  void mul_pow10(std::int64_t k) {
    for (; k >= 9; k -= 9) mul_small(1000000000u);
    static constexpr std::uint32_t kSmall[9] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    if (k > 0) mul_small(kSmall[k]);
  }

  void shift_left(std::int64_t bits) {
    if (w_.empty() || bits <= 0) return;
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const auto rest = static_cast<unsigned>(bits % 32);
    if (rest != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& x : w_) {
        const std::uint32_t next = x >> (32 - rest);
        x = (x << rest) | carry;
        carry = next;
      }
      if (carry != 0) w_.push_back(carry);
    }
    w_.insert(w_.begin(), limbs, 0u);
  }

  // The top 64 bits when the value has 64 to 128 bits, the rest below them
  // only telling whether it was non-zero.
  std::uint64_t top64(bool& sticky) const noexcept {
    const std::int64_t drop = bit_length() - 64;
    assert(drop >= 0 && drop < 64);
    Uint128 v = 0;
    for (std::size_t i = w_.size(); i-- > 0;) v = (v << 32) | w_[i];
    if (drop > 0 && (v & ((Uint128{1} << drop) - 1)) != 0) sticky = true;
    return static_cast<std::uint64_t>(v >> drop);
  }

  // Divides in place by 10^k; returns whether the remainder was non-zero.
  bool div_pow10(std::int64_t k) {
    bool rest = false;
    for (; k > 0 && !w_.empty(); k -= 9) {
      static constexpr std::uint32_t kSmall[10] = {
          1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
      const std::uint32_t d = kSmall[k >= 9 ? 9 : k];
      std::uint64_t r = 0;
      for (std::size_t i = w_.size(); i-- > 0;) {
        const std::uint64_t cur = (r << 32) | w_[i];
        w_[i] = static_cast<std::uint32_t>(cur / d);
        r = cur % d;
      }
      trim();
      rest = rest || r != 0;
    }
    return rest;
  }

  friend Big operator*(const Big& a, const Big& b) {
    Big r;
    if (a.is_zero() || b.is_zero()) return r;
    r.w_.assign(a.w_.size() + b.w_.size(), 0);
    for (std::size_t i = 0; i < a.w_.size(); ++i) {
      std::uint64_t carry = 0;
      const std::uint64_t x = a.w_[i];
      for (std::size_t j = 0; j < b.w_.size(); ++j) {
        const std::uint64_t t = x * b.w_[j] + r.w_[i + j] + carry;
        r.w_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r.w_[i + b.w_.size()] = static_cast<std::uint32_t>(carry);
    }
    r.trim();
    return r;
  }

  // q = u / v; returns whether u % v is non-zero. v non-zero.
  static bool divmod(const Big& u, const Big& v, Big& q) {
    assert(!v.is_zero());
    q = Big();
    if (less(u, v)) return !u.is_zero();
    const std::size_t n = v.w_.size();
    if (n == 1) {
      q = u;
      std::uint64_t r = 0;
      for (std::size_t i = q.w_.size(); i-- > 0;) {
        const std::uint64_t cur = (r << 32) | q.w_[i];
        q.w_[i] = static_cast<std::uint32_t>(cur / v.w_[0]);
        r = cur % v.w_[0];
      }
      q.trim();
      return r != 0;
    }
    std::vector<std::uint32_t> vn(n), un(u.w_.size() + 1);
    q.w_.assign(u.w_.size() - n + 1, 0);
    divide_limbs(u.w_.data(), static_cast<int>(u.w_.size()), v.w_.data(), static_cast<int>(n),
                 q.w_.data(), un.data(), vn.data());
    q.trim();
    for (std::size_t i = 0; i < n; ++i)
      if (un[i] != 0) return true;
    return false;
  }

 private:
  static bool less(const Big& a, const Big& b) noexcept {
    if (a.w_.size() != b.w_.size()) return a.w_.size() < b.w_.size();
    for (std::size_t i = a.w_.size(); i-- > 0;)
      if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i];
    return false;
  }
  void trim() noexcept {
    while (!w_.empty() && w_.back() == 0) w_.pop_back();
  }

  std::vector<std::uint32_t> w_;
};

}  // namespace platform::decimal::detail
