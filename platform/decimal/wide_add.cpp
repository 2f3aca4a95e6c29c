#include <bit>
#include <cassert>
#include <cstdint>

#include "platform/decimal/wide_add_p.hpp"

namespace platform::decimal::detail {

namespace {

constexpr Uint128 kLimit = static_cast<Uint128>(1) << 96;

struct Tables {
  Uint128 pow10[29];       // 10^0 .. 10^28
  std::uint64_t pow5[28];  // 5^0 .. 5^27, the powers below 2^64
  Uint128 fit_below[29];   // ceil(2^96 / 10^i): x × 10^i < 2^96 exactly when x < fit_below[i]
  constexpr Tables() : pow10(), pow5(), fit_below() {
    Uint128 p = 1;
    for (int i = 0; i < 29; ++i, p *= 10) {
      pow10[i] = p;
      fit_below[i] = (kLimit + p - 1) / p;
    }
    std::uint64_t f = 1;
    for (int i = 0; i < 28; ++i, f *= 5) pow5[i] = f;
  }
};
constexpr Tables kT;

// (hi × 2^64 + lo) / d for hi < d, which keeps the quotient within 64 bits.
inline std::uint64_t div_128_by_64(std::uint64_t hi, std::uint64_t lo, std::uint64_t d,
                                   std::uint64_t& rem) {
#if defined(__x86_64__)
  // One hardware division; the compiler would call a generic 128-bit routine.
  std::uint64_t q;
  __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  return q;
#else
  const Uint128 n = (static_cast<Uint128>(hi) << 64) | lo;
  rem = static_cast<std::uint64_t>(n % d);
  return static_cast<std::uint64_t>(n / d);
#endif
}

inline Uint128 div_by_64(Uint128 x, std::uint64_t d, Uint128& rem) {
  auto hi = static_cast<std::uint64_t>(x >> 64);
  std::uint64_t q_hi = 0;
  if (hi >= d) {
    q_hi = hi / d;
    hi %= d;
  }
  std::uint64_t r = 0;
  const std::uint64_t q_lo = div_128_by_64(hi, static_cast<std::uint64_t>(x), d, r);
  rem = r;
  return (static_cast<Uint128>(q_hi) << 64) | q_lo;
}

// x / 10^k and x % 10^k for k up to 28: 10^k = 2^k × 5^k, so a shift and a
// division by 5^k, each step at most two hardware divisions.
inline Uint128 div_pow10(Uint128 x, int k, Uint128& rem) {
  if (k == 0) {
    rem = 0;
    return x;
  }
  const Uint128 y = x >> k;
  const Uint128 low = x & ((static_cast<Uint128>(1) << k) - 1);
  Uint128 q;
  Uint128 r5;
  if (k < 28) {
    q = div_by_64(y, kT.pow5[k], r5);
  } else {
    // 5^28 does not fit 64 bits: 5^14 twice.
    Uint128 r1;
    Uint128 r2;
    q = div_by_64(div_by_64(y, kT.pow5[14], r1), kT.pow5[14], r2);
    r5 = r2 * kT.pow5[14] + r1;
  }
  rem = (r5 << k) | low;
  return q;
}

// floor(n / 10^k), and how the digits dropped compare with half of 10^k.
struct Cut {
  Uint128 q;
  int vs_half;  // -1 below half (or nothing dropped), 0 exactly half, 1 above
};

int three_way(Uint128 a, Uint128 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The cut of n = big × 10^shift ± small at k digits, k at most shift + 1, from
// 128-bit pieces: big × 10^(shift - k) and small / 10^k.
Cut cut(Uint128 big, int shift, Uint128 small, bool subtract, int k) {
  assert(k >= 0 && k <= shift + 1);
  Cut c{};
  if (k <= shift) {
    Uint128 r;
    const Uint128 t = div_pow10(small, k, r);
    c.q = big * kT.pow10[shift - k];
    if (!subtract) {
      c.q += t;
    } else {
      // Borrow one 10^k when small leaves a remainder.
      c.q -= t;
      if (r != 0) {
        c.q -= 1;
        r = kT.pow10[k] - r;
      }
    }
    c.vs_half = k == 0 ? -1 : three_way(r, kT.pow10[k] / 2);
    return c;
  }
  // n = x × 10^shift + y with y below 10^shift, then one digit of x drops.
  Uint128 y;
  const Uint128 t = div_pow10(small, shift, y);
  Uint128 x = big + t;
  if (subtract) {
    x = big - t;
    if (y != 0) {
      x -= 1;
      y = kT.pow10[shift] - y;
    }
  }
  Uint128 digit;
  c.q = div_pow10(x, 1, digit);
  c.vs_half = digit != 5 ? (digit > 5 ? 1 : -1) : (y != 0 ? 1 : 0);
  return c;
}

int bit_width(Uint128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return 128 - std::countl_zero(hi);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

}  // namespace

std::optional<Aligned> add_aligned(Uint128 big, int shift, Uint128 small, bool subtract,
                                   int scale) noexcept {
  assert(big < kLimit && small < kLimit && shift >= 1 && shift <= scale && scale <= 28);
  // 1. The most digits i of the shift that big keeps within 96 bits; the
  //    estimate from its length is at most one short.
  int i = ((96 - bit_width(big)) * 77) >> 8;  // 77 / 256 is just below log10(2)
  if (i > shift) i = shift;
  while (i < shift && big < kT.fit_below[i + 1]) ++i;
  // 2. small moves the fewest digits to drop, k, by at most one either way.
  int k = shift - i;
  Cut c{};
  if (subtract && k > 0) {
    c = cut(big, shift, small, subtract, k - 1);
    if (c.q < kLimit) {
      --k;
    } else {
      c = cut(big, shift, small, subtract, k);
    }
  } else {
    c = cut(big, shift, small, subtract, k);
    if (!subtract && c.q >= kLimit) c = cut(big, shift, small, subtract, ++k);
  }
  // 3. Round half to even; a carry into a 97th bit drops one digit more, from
  //    the exact value.
  for (;;) {
    if (k > scale) return std::nullopt;
    Uint128 q = c.q;
    if (c.vs_half > 0 || (c.vs_half == 0 && (q & 1) != 0)) ++q;
    if (q < kLimit) return Aligned{q, k};
    c = cut(big, shift, small, subtract, ++k);
  }
}

}  // namespace platform::decimal::detail
