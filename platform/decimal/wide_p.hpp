// Private to platform/decimal: a small fixed-width unsigned integer for the
// intermediates that do not fit 128 bits (192-bit products, dividends scaled
// by up to 10^57, square-root radicands). Little-endian 32-bit limbs.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>

#include "platform/decimal/decimal.hpp"

namespace platform::decimal::detail {

// Long division (Knuth's algorithm D) on little-endian 32-bit limbs:
// q[0..len_u - n] = u / v, and the remainder left in un[0..n-1]. v has
// n >= 2 limbs and a non-zero top limb, u at least n; un (len_u + 1 limbs)
// and vn (n limbs) are the caller's room.
inline void divide_limbs(const std::uint32_t* u, int len_u, const std::uint32_t* v, int n,
                         std::uint32_t* q, std::uint32_t* un, std::uint32_t* vn) noexcept {
  const int m = len_u - n;
  const int s = std::countl_zero(v[n - 1]);
  for (int i = n - 1; i > 0; --i) vn[i] = (v[i] << s) | (s == 0 ? 0u : v[i - 1] >> (32 - s));
  vn[0] = v[0] << s;
  un[len_u] = s == 0 ? 0u : u[len_u - 1] >> (32 - s);
  for (int i = len_u - 1; i > 0; --i) un[i] = (u[i] << s) | (s == 0 ? 0u : u[i - 1] >> (32 - s));
  un[0] = u[0] << s;

  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  for (int j = m; j >= 0; --j) {
    // Estimate the quotient digit from the top two limbs, then correct it.
    const std::uint64_t num = (static_cast<std::uint64_t>(un[j + n]) << 32) | un[j + n - 1];
    std::uint64_t qhat = num / vn[n - 1];
    std::uint64_t rhat = num % vn[n - 1];
    while (qhat >= kBase || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= kBase) break;
    }
    // Multiply and subtract.
    std::int64_t k = 0;
    std::int64_t t = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t p = qhat * vn[i];
      t = static_cast<std::int64_t>(un[i + j]) - k - static_cast<std::int64_t>(p & 0xFFFFFFFFu);
      un[i + j] = static_cast<std::uint32_t>(t);
      k = static_cast<std::int64_t>(p >> 32) - (t >> 32);
    }
    t = static_cast<std::int64_t>(un[j + n]) - k;
    un[j + n] = static_cast<std::uint32_t>(t);
    q[j] = static_cast<std::uint32_t>(qhat);
    if (t < 0) {
      // The estimate was one too large: add the divisor back.
      --q[j];
      std::uint64_t carry = 0;
      for (int i = 0; i < n; ++i) {
        const std::uint64_t sum = static_cast<std::uint64_t>(un[i + j]) + vn[i] + carry;
        un[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      un[j + n] = static_cast<std::uint32_t>(un[j + n] + carry);
    }
  }
  // Undo the normalising shift of the remainder.
  for (int i = 0; i < n; ++i) un[i] = (un[i] >> s) | (s == 0 ? 0u : un[i + 1] << (32 - s));
}

class Wide {
 public:
  // 384 bits: the largest value built is below 2^290, and long division needs
  // one spare limb for the normalising shift.
  static constexpr int kLimbs = 12;

  Wide() = default;
  explicit Wide(Uint128 v) noexcept {
    while (v != 0) {
      w_[n_++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }

  // The value of `n` little-endian limbs; n at most kLimbs.
  static Wide from_limbs(const std::uint32_t* limbs, int n) noexcept {
    assert(n <= kLimbs);
    Wide w;
    for (int i = 0; i < n; ++i) w.w_[i] = limbs[i];
    w.n_ = n;
    w.trim();
    return w;
  }

  bool is_zero() const noexcept { return n_ == 0; }
  bool is_odd() const noexcept { return n_ > 0 && (w_[0] & 1u) != 0; }
  // Below 2^96: fits a decimal mantissa.
  bool fits96() const noexcept { return n_ <= 3; }
  Uint128 low128() const noexcept {
    Uint128 v = 0;
    for (int i = (n_ < 4 ? n_ : 4) - 1; i >= 0; --i) v = (v << 32) | w_[i];
    return v;
  }
  int bit_length() const noexcept {
    return n_ == 0 ? 0 : 32 * (n_ - 1) + (32 - std::countl_zero(w_[n_ - 1]));
  }

  void mul_small(std::uint32_t m) noexcept {
    std::uint64_t carry = 0;
    for (int i = 0; i < n_; ++i) {
      const std::uint64_t p = static_cast<std::uint64_t>(w_[i]) * m + carry;
      w_[i] = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) push(static_cast<std::uint32_t>(carry));
    if (m == 0) n_ = 0;
  }

  void add_small(std::uint32_t a) noexcept {
    std::uint64_t carry = a;
    for (int i = 0; i < n_ && carry != 0; ++i) {
      const std::uint64_t s = static_cast<std::uint64_t>(w_[i]) + carry;
      w_[i] = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
    if (carry != 0) push(static_cast<std::uint32_t>(carry));
  }

  // Divides in place; returns the remainder.
  std::uint32_t div_small(std::uint32_t d) noexcept {
    std::uint64_t r = 0;
    for (int i = n_ - 1; i >= 0; --i) {
      const std::uint64_t cur = (r << 32) | w_[i];
      w_[i] = static_cast<std::uint32_t>(cur / d);
      r = cur % d;
    }
    trim();
    return static_cast<std::uint32_t>(r);
  }

  // div_small by a constant, which the compiler turns into multiplications.
  template <std::uint32_t D>
  std::uint32_t div_by() noexcept {
    std::uint64_t r = 0;
    for (int i = n_ - 1; i >= 0; --i) {
      const std::uint64_t cur = (r << 32) | w_[i];
      w_[i] = static_cast<std::uint32_t>(cur / D);
      r = cur % D;
    }
    trim();
    return static_cast<std::uint32_t>(r);
  }

  void mul_pow10(std::uint32_t k) noexcept {
    for (; k >= 9; k -= 9) mul_small(1000000000u);
    static constexpr std::uint32_t kSmall[9] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    if (k > 0) mul_small(kSmall[k]);
  }

  // Shifts right by `bits`, setting `sticky` when a one bit falls off.
  void shift_right(std::uint32_t bits, bool& sticky) noexcept {
    const int limbs = static_cast<int>(bits / 32);
    const unsigned rest = bits % 32;
    if (limbs >= n_) {
      sticky = sticky || n_ > 0;
      n_ = 0;
      return;
    }
    for (int i = 0; i < limbs; ++i) sticky = sticky || w_[i] != 0;
    if (rest != 0 && (w_[limbs] & ((1u << rest) - 1u)) != 0) sticky = true;
    for (int i = 0; i + limbs < n_; ++i) {
      std::uint32_t v = w_[i + limbs] >> rest;
      if (rest != 0 && i + limbs + 1 < n_) v |= w_[i + limbs + 1] << (32 - rest);
      w_[i] = v;
    }
    for (int i = n_ - limbs; i < n_; ++i) w_[i] = 0;
    n_ -= limbs;
    trim();
  }

  friend int compare(const Wide& a, const Wide& b) noexcept {
    if (a.n_ != b.n_) return a.n_ < b.n_ ? -1 : 1;
    for (int i = a.n_ - 1; i >= 0; --i)
      if (a.w_[i] != b.w_[i]) return a.w_[i] < b.w_[i] ? -1 : 1;
    return 0;
  }

  friend Wide operator*(const Wide& a, const Wide& b) noexcept {
    Wide r;
    if (a.n_ == 0 || b.n_ == 0) return r;
    assert(a.n_ + b.n_ <= kLimbs);
    for (int i = 0; i < a.n_; ++i) {
      std::uint64_t carry = 0;
      for (int j = 0; j < b.n_; ++j) {
        const std::uint64_t t = static_cast<std::uint64_t>(a.w_[i]) * b.w_[j] + r.w_[i + j] + carry;
        r.w_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r.w_[i + b.n_] = static_cast<std::uint32_t>(carry);
    }
    r.n_ = a.n_ + b.n_;
    r.trim();
    return r;
  }

  friend Wide operator+(const Wide& a, const Wide& b) noexcept {
    Wide r;
    const int n = a.n_ > b.n_ ? a.n_ : b.n_;
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t s =
          static_cast<std::uint64_t>(i < a.n_ ? a.w_[i] : 0u) + (i < b.n_ ? b.w_[i] : 0u) + carry;
      r.w_[i] = static_cast<std::uint32_t>(s);
      carry = s >> 32;
    }
    r.n_ = n;
    if (carry != 0) r.push(static_cast<std::uint32_t>(carry));
    return r;
  }

  // a - b for a >= b.
  friend Wide operator-(const Wide& a, const Wide& b) noexcept {
    assert(compare(a, b) >= 0);
    Wide r;
    std::int64_t borrow = 0;
    for (int i = 0; i < a.n_; ++i) {
      std::int64_t d = static_cast<std::int64_t>(a.w_[i]) -
                       static_cast<std::int64_t>(i < b.n_ ? b.w_[i] : 0u) - borrow;
      borrow = d < 0 ? 1 : 0;
      if (d < 0) d += std::int64_t{1} << 32;
      r.w_[i] = static_cast<std::uint32_t>(d);
    }
    r.n_ = a.n_;
    r.trim();
    return r;
  }

  // Long division (Knuth's algorithm D): q = u / v, r = u % v, v non-zero.
  static void divmod(const Wide& u, const Wide& v, Wide& q, Wide& r) noexcept {
    assert(!v.is_zero());
    q = Wide();
    if (compare(u, v) < 0) {
      r = u;
      return;
    }
    if (v.n_ == 1) {
      q = u;
      r = Wide(q.div_small(v.w_[0]));
      return;
    }
    const int n = v.n_;
    const int m = u.n_ - n;
    std::uint32_t vn[kLimbs];
    std::uint32_t un[kLimbs + 1];
    divide_limbs(u.w_, u.n_, v.w_, n, q.w_, un, vn);
    q.n_ = m + 1;
    q.trim();
    r = Wide();
    for (int i = 0; i < n; ++i) r.w_[i] = un[i];
    r.n_ = n;
    r.trim();
  }

 private:
  void push(std::uint32_t limb) noexcept {
    assert(n_ < kLimbs);
    w_[n_++] = limb;
  }
  void trim() noexcept {
    while (n_ > 0 && w_[n_ - 1] == 0) --n_;
  }

  std::uint32_t w_[kLimbs] = {};
  int n_ = 0;
};

}  // namespace platform::decimal::detail
