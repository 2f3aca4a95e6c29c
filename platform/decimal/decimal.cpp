#include "platform/decimal/decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/decimal/big_p.hpp"
#include "platform/decimal/wide_add_p.hpp"
#include "platform/decimal/wide_p.hpp"

namespace platform {

using decimal::detail::Big;
using decimal::detail::Wide;

namespace {

using R = Result<Decimal, DecimalError>;

constexpr Uint128 kMantissaLimit = static_cast<Uint128>(1) << 96;
constexpr int kMaxScale = static_cast<int>(Decimal::kMaxScale);
// The longest exact power pow computes, in bits: enough for every power in
// range of a base with fewer than 28 fractional digits up to the exponent
// 350, and far more for shorter bases; a squaring at this size takes a
// fraction of a millisecond.
constexpr double kMaxPowerBits = 32768;

constexpr Uint128 pow10_128(int k) {
  Uint128 v = 1;
  for (int i = 0; i < k; ++i) v *= 10;
  return v;
}

// 10^0 .. 10^38, the powers that fit 128 bits.
struct Pow10Table {
  Uint128 v[39];
  constexpr Pow10Table() : v() {
    for (int i = 0; i < 39; ++i) v[i] = pow10_128(i);
  }
};
constexpr Pow10Table kPow10;

// a × 10^k, or false when it does not fit 128 bits.
inline bool scale_up(Uint128 a, int k, Uint128& out) {
  if ((a >> 64) == 0 && k <= 19) {
    // 64 × 64 bits cannot overflow 128.
    out = static_cast<Uint128>(static_cast<std::uint64_t>(a)) *
          static_cast<std::uint64_t>(kPow10.v[k]);
    return true;
  }
  if (k > 38) {
    out = 0;
    return a == 0;
  }
  return !__builtin_mul_overflow(a, kPow10.v[k], &out);
}

// a / 10^k and a % 10^k, with 64-bit division when the value allows it.
inline Uint128 div_pow10(Uint128 a, int k, Uint128& rem) {
  if (a <= std::numeric_limits<std::uint64_t>::max() && k <= 19) {
    const auto a64 = static_cast<std::uint64_t>(a);
    const auto d = static_cast<std::uint64_t>(kPow10.v[k]);
    rem = a64 % d;
    return a64 / d;
  }
  rem = a % kPow10.v[k];
  return a / kPow10.v[k];
}

// Removes trailing zeros from the mantissa while the scale allows it.
inline void strip_zeros(Uint128& m, int& scale) {
  if (m == 0) {
    scale = 0;
    return;
  }
  // Greedy over 16, 8, 4, 2, 1 strips min(trailing zeros, scale) digits
  // (both below 32) with at most five divisions.
  for (int k = 16; k > 0 && scale > 0; k /= 2) {
    if (k > scale) continue;
    Uint128 r;
    const Uint128 q = div_pow10(m, k, r);
    if (r != 0) continue;
    m = q;
    scale -= k;
  }
}

}  // namespace

// Builds values from their insides; the only code allowed to.
struct DecimalAccess {
  static Decimal make(Uint128 m, int scale, bool negative) noexcept {
    assert(m < kMantissaLimit && scale >= 0 && scale <= kMaxScale);
    return Decimal(static_cast<std::uint64_t>(m), static_cast<std::uint32_t>(m >> 64),
                   static_cast<std::uint8_t>(scale), negative);
  }

  // Rounds n × 10^-scale, plus `sticky` (something non-zero below n's last
  // digit), half to even at the largest scale of at most 28 whose mantissa
  // fits 96 bits. `scale` may lie outside 0..28 (parsing, products, quotients).
  // Sets *inexact when anything non-zero was rounded away.
  static R finish(Wide n, std::int64_t scale, bool negative, bool sticky,
                  bool* inexact = nullptr) noexcept {
    if (scale < 0) {
      assert(!sticky);
      if (!n.is_zero()) {
        if (scale < -29) return Err(DecimalError::Overflow);
        n.mul_pow10(static_cast<std::uint32_t>(-scale));
        if (!n.fits96()) return Err(DecimalError::Overflow);
      }
      if (inexact != nullptr) *inexact = false;
      return make(n.low128(), 0, negative);
    }
    std::uint32_t digit = 0;  // the most significant digit dropped so far
    auto drop = [&](std::int64_t k) {
      // Drops k digits: all but the last only feed the sticky bit.
      sticky = sticky || digit != 0;
      scale -= k;
      std::int64_t left = k - 1;
      for (; left >= 9 && !n.is_zero(); left -= 9)
        if (n.div_by<1000000000u>() != 0) sticky = true;
      if (left > 0 && !n.is_zero()) {
        // Constant divisors: multiplications instead of hardware divisions.
        std::uint32_t r = 0;
        switch (left) {
          case 1:
            r = n.div_by<10u>();
            break;
          case 2:
            r = n.div_by<100u>();
            break;
          case 3:
            r = n.div_by<1000u>();
            break;
          case 4:
            r = n.div_by<10000u>();
            break;
          case 5:
            r = n.div_by<100000u>();
            break;
          case 6:
            r = n.div_by<1000000u>();
            break;
          case 7:
            r = n.div_by<10000000u>();
            break;
          default:
            r = n.div_by<100000000u>();
            break;
        }
        if (r != 0) sticky = true;
      }
      digit = n.is_zero() ? 0 : n.div_by<10u>();
    };
    if (scale > kMaxScale) drop(scale - kMaxScale);
    for (;;) {
      if (!n.fits96()) {
        if (scale == 0) return Err(DecimalError::Overflow);
        // A lower bound of the digits still to drop, so that one or two
        // rounds suffice.
        std::int64_t k = (static_cast<std::int64_t>(n.bit_length()) - 97) * 30102 / 100000;
        if (k < 1) k = 1;
        if (k > scale) k = scale;
        drop(k);
        continue;
      }
      const bool up = digit > 5 || (digit == 5 && (sticky || n.is_odd()));
      Uint128 m = n.low128();
      if (up) {
        ++m;
        if (m >= kMantissaLimit) {
          // Rounding carried into a 97th bit: one digit less, from the unrounded value.
          if (scale == 0) return Err(DecimalError::Overflow);
          drop(1);
          continue;
        }
      }
      if (inexact != nullptr) *inexact = digit != 0 || sticky;
      return make(m, static_cast<int>(scale), negative);
    }
  }

  // finish for an exact 128-bit n at a scale of 0 to 66, in 128-bit arithmetic.
  static R finish128(Uint128 n, int scale, bool negative) noexcept {
    if (n < kMantissaLimit && scale <= kMaxScale) return make(n, scale, negative);
    // 2^96 × 10^k for k = 0..9; any 128-bit value is below the last times 10.
    static constexpr Uint128 kFit[10] = {kMantissaLimit,
                                         kMantissaLimit * 10,
                                         kMantissaLimit * 100,
                                         kMantissaLimit * 1000,
                                         kMantissaLimit * 10000,
                                         kMantissaLimit * 100000,
                                         kMantissaLimit * 1000000,
                                         kMantissaLimit * 10000000,
                                         kMantissaLimit * 100000000,
                                         kMantissaLimit * 1000000000};
    int k = scale > kMaxScale ? scale - kMaxScale : 0;
    while (k < 10 && n >= kFit[k]) ++k;  // the fewest digits to drop so that n fits
    for (;; ++k) {
      if (k > scale) return Err(DecimalError::Overflow);
      if (k > 38) return make(0, kMaxScale, negative);  // n < 10^39: all digits drop
      const Uint128 p = kPow10.v[k];
      Uint128 q = n / p;
      const Uint128 r = n - q * p;
      const Uint128 half = p / 2;
      if (r > half || (r == half && k > 0 && (q & 1) != 0)) ++q;
      if (q < kMantissaLimit) return make(q, scale - k, negative);
      // Rounding carried into a 97th bit: one digit more, from the exact value.
    }
  }

  static Wide wide(const Decimal& d) noexcept { return Wide(d.mantissa()); }

  static R add(const Decimal& a, const Decimal& b, bool flip) noexcept {
    const bool bneg = b.negative_ != flip;
    int sa = a.scale_;
    int sb = b.scale_;
    Uint128 ma = a.mantissa();
    Uint128 mb = b.mantissa();
    const int s = sa > sb ? sa : sb;
    bool fits = true;
    if (sa < s) fits = scale_up(ma, s - sa, ma);
    if (sb < s && fits) fits = scale_up(mb, s - sb, mb);
    if (fits) {
      if (a.negative_ == bneg) {
        Uint128 sum;
        if (!__builtin_add_overflow(ma, mb, &sum)) return finish128(sum, s, bneg);
      } else {
        if (ma >= mb) return finish128(ma - mb, s, ma == mb ? false : a.negative_);
        return finish128(mb - ma, s, bneg);
      }
    }
    // Aligned operands beyond 128 bits. Only the operand of the smaller
    // scale was scaled up, and it is then the larger in magnitude: the
    // result has its sign.
    const bool a_big = sa < sb;
    const bool subtract = a.negative_ != bneg;
    const bool negative = subtract && a_big ? a.negative_ : bneg;
    const auto r =
        decimal::detail::add_aligned(a_big ? a.mantissa() : b.mantissa(), a_big ? sb - sa : sa - sb,
                                     a_big ? b.mantissa() : a.mantissa(), subtract, s);
    if (!r) return Err(DecimalError::Overflow);
    return make(r->mantissa, s - r->dropped, negative);
  }

  static R mul(const Decimal& a, const Decimal& b) noexcept {
    const bool neg = a.negative_ != b.negative_;
    const int s = a.scale_ + b.scale_;
    if (a.hi_ == 0 && b.hi_ == 0) {
      const Uint128 p = static_cast<Uint128>(a.lo_) * b.lo_;
      return finish128(p, s, neg);
    }
    Uint128 p;
    if (!__builtin_mul_overflow(a.mantissa(), b.mantissa(), &p)) return finish128(p, s, neg);
    return finish(wide(a) * wide(b), s, neg, false);
  }

  static R div(const Decimal& a, const Decimal& b) noexcept {
    if (b.is_zero()) return Err(DecimalError::DivisionByZero);
    const bool neg = a.negative_ != b.negative_;
    if (a.is_zero()) return make(0, 0, neg);
    if (a.hi_ == 0 && b.hi_ == 0) {
      // Whole quotients of everyday operands: one 64-bit division.
      const std::uint64_t q0 = a.lo_ / b.lo_;
      if (q0 * b.lo_ == a.lo_) {
        // The value is q0 × 10^-t.
        const int t = a.scale_ - b.scale_;
        Uint128 m = q0;
        if (t >= 0 || (scale_up(m, -t, m) && m < kMantissaLimit)) {
          int scale = t < 0 ? 0 : t;
          strip_zeros(m, scale);
          return make(m, scale, neg);
        }
      }
    }
    // The quotient at scale 29, one digit beyond the most that can be kept,
    // so that finish sees the rounding digit:
    //   q = ma × 10^(29 + sb - sa) / mb.
    const int e = 29 + b.scale_ - a.scale_;
    Uint128 num;
    Uint128 m;
    int scale;
    if (scale_up(a.mantissa(), e, num)) {
      const Uint128 den = b.mantissa();
      Uint128 q;
      Uint128 r;
      constexpr Uint128 k64 = std::numeric_limits<std::uint64_t>::max();
      if (num <= k64 && den <= k64) {
        const auto n64 = static_cast<std::uint64_t>(num);
        const auto d64 = static_cast<std::uint64_t>(den);
        q = n64 / d64;
        r = n64 % d64;
      } else {
        q = num / den;
        r = num % den;
      }
      if (q < kMantissaLimit * 10) {
        // Quotient fits: round the last digit here.
        Uint128 digit;
        m = div_pow10(q, 1, digit);
        scale = 28;
        if (digit == 0 && r == 0) {
          strip_zeros(m, scale);
          return make(m, scale, neg);
        }
        const bool up = digit > 5 || (digit == 5 && (r != 0 || (m & 1) != 0));
        if (up) ++m;
        if (m < kMantissaLimit) return make(m, scale, neg);
      }
    }
    Wide wn = wide(a);
    wn.mul_pow10(static_cast<std::uint32_t>(e));
    Wide q;
    Wide r;
    Wide::divmod(wn, wide(b), q, r);
    bool inexact = false;
    auto out = finish(q, 29, neg, !r.is_zero(), &inexact);
    if (!out || inexact) return out;
    m = out->mantissa();
    scale = static_cast<int>(out->scale());
    strip_zeros(m, scale);
    return make(m, scale, neg);
  }

  static R rem(const Decimal& a, const Decimal& b) noexcept {
    if (b.is_zero()) return Err(DecimalError::DivisionByZero);
    const int s = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
    Uint128 ma;
    Uint128 mb;
    if (scale_up(a.mantissa(), s - a.scale_, ma) && scale_up(b.mantissa(), s - b.scale_, mb)) {
      // The remainder is at most the dividend and below the divisor, one of
      // which is at scale s unscaled: it always fits 96 bits.
      return make(ma % mb, s, a.negative_);
    }
    Wide wa = wide(a);
    Wide wb = wide(b);
    wa.mul_pow10(static_cast<std::uint32_t>(s - a.scale_));
    wb.mul_pow10(static_cast<std::uint32_t>(s - b.scale_));
    Wide q;
    Wide r;
    Wide::divmod(wa, wb, q, r);
    return make(r.low128(), s, a.negative_);
  }

  static R sqrt(const Decimal& a) noexcept {
    if (a.is_zero()) return make(0, 0, a.negative_);
    if (a.negative_) return Err(DecimalError::NegativeRoot);
    // The root at scale 29: isqrt(m × 10^(58 - s)).
    Wide n = wide(a);
    n.mul_pow10(static_cast<std::uint32_t>(58 - a.scale_));
    // Newton's iteration from above converges to floor(sqrt(n)).
    Wide x(Uint128{1});
    for (int i = (n.bit_length() + 1) / 2; i > 0; --i) x.mul_small(2);
    for (;;) {
      Wide q;
      Wide r;
      Wide::divmod(n, x, q, r);
      Wide y = x + q;
      y.div_small(2);
      if (compare(y, x) >= 0) break;
      x = y;
    }
    const bool sticky = compare(x * x, n) != 0;
    bool inexact = false;
    auto out = finish(x, 29, false, sticky, &inexact);
    if (!out || inexact) return out;
    Uint128 m = out->mantissa();
    int scale = static_cast<int>(out->scale());
    strip_zeros(m, scale);
    return make(m, scale, false);
  }

  // Rounds the exact n × 10^-scale as finish does, for an n of any length:
  // digits past what finish holds are divided off first into the sticky bit,
  // leaving it at least one digit to round on.
  static R finish_big(Big n, std::int64_t scale, bool negative, bool sticky,
                      bool* inexact) noexcept {
    constexpr std::int64_t kKeepBits = 300;  // about 90 digits: a Wide holds 384 bits
    if (n.bit_length() > kKeepBits) {
      const std::int64_t k = (n.bit_length() - kKeepBits) * 30102 / 100000;
      // What is left has some 88 digits or more: at a scale below 29 it is
      // beyond 2^96.
      if (scale - k < 29) return Err(DecimalError::Overflow);
      if (n.div_pow10(k)) sticky = true;
      scale -= k;
    }
    return finish(Wide::from_limbs(n.data(), n.limbs()), scale, negative, sticky, inexact);
  }

  // m^e exactly, by square-and-multiply.
  static Big power(Uint128 m, std::uint64_t e) {
    Big result(Uint128{1});
    Big base(m);
    while (e != 0) {
      if ((e & 1u) != 0) result = result * base;
      e >>= 1;
      if (e != 0) base = base * base;
    }
    return result;
  }

  // The binary64 nearest num / den, both non-zero (halves to even; a
  // subnormal result may be rounded twice).
  static double nearest_double(Big num, Big den) {
    // q = num × 2^k / den with 65 or 66 bits, the rest below it sticky.
    const std::int64_t k = 65 - (num.bit_length() - den.bit_length());
    if (k > 0) num.shift_left(k);
    if (k < 0) den.shift_left(-k);
    Big q;
    bool sticky = Big::divmod(num, den, q);
    const std::int64_t drop = q.bit_length() - 64;
    const std::uint64_t top = q.top64(sticky);
    std::uint64_t mantissa = top >> 11;
    const std::uint64_t rest = top & 0x7FF;
    if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1u) != 0))) ++mantissa;
    return std::ldexp(static_cast<double>(mantissa), static_cast<int>(drop + 11 - k));
  }

  // The binary64 nearest the exact x^e, for what the decimal cannot hold.
  static double pow_double(const Decimal& x, std::int64_t e) noexcept {
    const std::uint64_t n =
        e < 0 ? 0 - static_cast<std::uint64_t>(e) : static_cast<std::uint64_t>(e);
    const double sign = x.negative_ && (n & 1u) != 0 ? -1.0 : 1.0;
    if (n == 0) return 1.0;
    if (x.is_zero()) return e < 0 ? sign * HUGE_VAL : sign * 0.0;
    Uint128 m = x.mantissa();
    int s = x.scale_;
    strip_zeros(m, s);
    const double size = static_cast<double>(n) * (std::log10(static_cast<double>(m)) - s);
    const double log10_result = e < 0 ? -size : size;
    if (log10_result > 310) return sign * HUGE_VAL;
    if (log10_result < -330) return sign * 0.0;
    if (static_cast<double>(n) * std::log2(static_cast<double>(m)) > kMaxPowerBits)
      return std::pow(x.to_double(), static_cast<double>(e));
    Big exact = power(m, n);
    Big ten(Uint128{1});
    ten.mul_pow10(static_cast<std::int64_t>(s) * static_cast<std::int64_t>(n));
    return sign * (e < 0 ? nearest_double(std::move(ten), std::move(exact))
                         : nearest_double(std::move(exact), std::move(ten)));
  }

  // x^e rounded once, from the exact power: |x|^e = m^|e| × 10^(-s·|e|) for
  // a positive e, its reciprocal for a negative one. *inexact tells whether
  // anything was rounded away.
  static R pow(const Decimal& x, std::int64_t e, bool* inexact) noexcept {
    bool rounded = false;
    auto out = pow_rounded(x, e, rounded);
    if (inexact != nullptr) *inexact = out && rounded;
    return out;
  }

  static R pow_rounded(const Decimal& x, std::int64_t e, bool& inexact) noexcept {
    const std::uint64_t n =
        e < 0 ? 0 - static_cast<std::uint64_t>(e) : static_cast<std::uint64_t>(e);
    const bool negative = x.negative_ && (n & 1u) != 0;
    if (n == 0) return make(1, 0, false);
    // The scale of repeated multiplication: the scales summed, at most 28.
    int target = 0;
    if (x.scale_ != 0)
      target = n >= 28 ? kMaxScale : std::min(kMaxScale, x.scale_ * static_cast<int>(n));
    if (x.is_zero()) {
      if (e < 0) return Err(DecimalError::DivisionByZero);
      return make(0, target, negative);
    }
    Uint128 m = x.mantissa();
    int s = x.scale_;
    strip_zeros(m, s);
    auto at_target = [&](R out) -> R {
      if (!out || inexact) return out;
      // An exact power at the scale of repeated multiplication, as far as it fits.
      Uint128 mr = out->mantissa();
      int sr = static_cast<int>(out->scale());
      while (sr < target && mr * 10 < kMantissaLimit) {
        mr *= 10;
        ++sr;
      }
      return make(mr, sr, negative);
    };
    auto smallest_scale = [&](R out) -> R {
      if (!out || inexact) return out;
      // An exact quotient at the smallest scale that holds it, as div gives.
      Uint128 mq = out->mantissa();
      int sq = static_cast<int>(out->scale());
      strip_zeros(mq, sq);
      return make(mq, sq, negative);
    };
    // Everyday powers (x^2, x^-3 of a short x) have an m^n of 128 bits:
    // no allocation, and no logarithms.
    Uint128 small = m;
    bool fits = m > 1;
    for (std::uint64_t i = 1; i < n && fits; ++i) fits = !__builtin_mul_overflow(small, m, &small);
    if (fits) {
      const std::int64_t scale = static_cast<std::int64_t>(s) * static_cast<std::int64_t>(n);
      if (e > 0) return at_target(finish(Wide(small), scale, negative, false, &inexact));
      // 10^scale / m^n with some 32 digits of quotient before rounding; a
      // quotient of more digits at scale 0 is beyond 2^96.
      const std::int64_t extra = 32 + Wide(small).bit_length() * 30103 / 100000 - scale;
      if (extra < 0) return Err(DecimalError::Overflow);
      Wide num(Uint128{1});
      num.mul_pow10(static_cast<std::uint32_t>(scale + extra));
      Wide q;
      Wide r;
      Wide::divmod(num, Wide(small), q, r);
      return smallest_scale(finish(q, extra, negative, !r.is_zero(), &inexact));
    }
    // Results far outside the range are settled from log10 |x^e| alone.
    const double size = static_cast<double>(n) * (std::log10(static_cast<double>(m)) - s);
    const double log10_result = e < 0 ? -size : size;
    if (log10_result > 29.5) return Err(DecimalError::Overflow);
    if (log10_result < -29.5) {
      inexact = true;
      return make(0, kMaxScale, negative);
    }
    // A base near 1 with a huge exponent: the exact power would have too
    // many digits to compute.
    if (static_cast<double>(n) * std::log2(static_cast<double>(m)) > kMaxPowerBits)
      return Err(DecimalError::Unrounded);
    // n is now small enough, or s zero (|x| = 1 has m = 1), for s·n to fit.
    const std::int64_t scale = static_cast<std::int64_t>(s) * static_cast<std::int64_t>(n);
    Big exact = power(m, n);
    if (e < 0) {
      // 10^scale / m^n, with some 90 digits of quotient before rounding.
      const std::int64_t digits = exact.bit_length() * 30103 / 100000 + 1;
      const std::int64_t extra = std::max<std::int64_t>(0, 90 + digits - scale);
      Big num(Uint128{1});
      num.mul_pow10(scale + extra);
      Big q;
      const bool rest = Big::divmod(num, exact, q);
      return smallest_scale(finish_big(std::move(q), extra, negative, rest, &inexact));
    }
    return at_target(finish_big(std::move(exact), scale, negative, false, &inexact));
  }

  enum class Toward { NearestEven, Floor, Ceiling, Zero };

  // Rounds to `places` fractional digits.
  static Decimal round_to(const Decimal& a, int places, Toward mode) noexcept {
    if (a.scale_ <= places) return a;
    const int k = a.scale_ - places;
    Uint128 r;
    Uint128 q = div_pow10(a.mantissa(), k, r);
    bool up = false;
    switch (mode) {
      case Toward::NearestEven: {
        const Uint128 half = kPow10.v[k] / 2;
        up = r > half || (r == half && (q & 1) != 0);
        break;
      }
      case Toward::Floor:
        up = a.negative_ && r != 0;
        break;
      case Toward::Ceiling:
        up = !a.negative_ && r != 0;
        break;
      case Toward::Zero:
        break;
    }
    if (up) ++q;
    return make(q, places, a.negative_);
  }

  static int compare_magnitude(const Decimal& a, const Decimal& b) noexcept {
    Uint128 ma = a.mantissa();
    Uint128 mb = b.mantissa();
    if (a.scale_ < b.scale_) {
      if (!scale_up(ma, b.scale_ - a.scale_, ma)) return 1;
    } else if (b.scale_ < a.scale_) {
      if (!scale_up(mb, a.scale_ - b.scale_, mb)) return -1;
    }
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
  }

  static int compare_values(const Decimal& a, const Decimal& b) noexcept {
    const bool za = a.is_zero();
    const bool zb = b.is_zero();
    if (za && zb) return 0;
    const bool na = a.negative_ && !za;
    const bool nb = b.negative_ && !zb;
    if (na != nb) return na ? -1 : 1;
    const int c = compare_magnitude(a, b);
    return na ? -c : c;
  }
};

const char* texto(DecimalError e) noexcept {
  switch (e) {
    case DecimalError::Overflow:
      return "decimal overflow";
    case DecimalError::DivisionByZero:
      return "decimal division by zero";
    case DecimalError::NegativeRoot:
      return "square root of a negative decimal";
    case DecimalError::InvalidText:
      return "not a decimal number";
    case DecimalError::InvalidParts:
      return "invalid decimal parts";
    case DecimalError::NotFinite:
      return "binary64 value is not finite";
    case DecimalError::Unrounded:
      return "decimal power too long to round";
  }
  return "decimal error";
}

Decimal Decimal::from_int64(std::int64_t v) noexcept {
  const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return Decimal(m, 0, 0, v < 0);
}

Decimal Decimal::from_uint64(std::uint64_t v) noexcept { return Decimal(v, 0, 0, false); }

Result<Decimal, DecimalError> Decimal::from_parts(bool negative, Uint128 mantissa,
                                                  std::uint32_t scale) noexcept {
  if (scale > kMaxScale || mantissa >= kMantissaLimit) return Err(DecimalError::InvalidParts);
  return DecimalAccess::make(mantissa, static_cast<int>(scale), negative);
}

Result<Decimal, DecimalError> Decimal::from_parts(bool negative, std::uint32_t lo,
                                                  std::uint32_t mid, std::uint32_t hi,
                                                  std::uint32_t scale) noexcept {
  const Uint128 m = (static_cast<Uint128>(hi) << 64) | (static_cast<Uint128>(mid) << 32) | lo;
  return from_parts(negative, m, scale);
}

Result<Decimal, DecimalError> Decimal::parse(std::string_view text, bool* inexact) noexcept {
  if (inexact != nullptr) *inexact = false;
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Enough digits to round correctly to 29 significant ones; later digits
  // only matter as to whether they are all zero.
  constexpr int kKeptDigits = 60;
  Wide n;
  std::uint64_t chunk = 0;  // digits not yet folded into n
  std::uint32_t chunk_len = 0;
  int kept = 0;
  std::int64_t scale = 0;
  bool sticky = false;
  bool any_digit = false;
  bool point = false;
  auto flush = [&] {
    if (chunk_len == 0) return;
    n.mul_pow10(chunk_len);
    n.add_small(static_cast<std::uint32_t>(chunk));
    chunk = 0;
    chunk_len = 0;
  };
  for (; p != end; ++p) {
    const char c = *p;
    if (c == '.') {
      if (point) break;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    const auto d = static_cast<std::uint32_t>(c - '0');
    if (kept == 0 && d == 0) {
      // Leading zeros carry no digits, only the point's position.
      if (point) ++scale;
      continue;
    }
    if (kept < kKeptDigits) {
      chunk = chunk * 10 + d;
      if (++chunk_len == 9) flush();
      ++kept;
      if (point) ++scale;
    } else {
      sticky = sticky || d != 0;
      if (!point) --scale;
    }
  }
  flush();
  if (!any_digit) return Err(DecimalError::InvalidText);
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
      exp_negative = *p == '-';
      ++p;
    }
    if (p == end) return Err(DecimalError::InvalidText);
    std::int64_t exp = 0;
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      // Saturate: far beyond any exponent that changes the outcome.
      if (exp < 1000000000) exp = exp * 10 + (*p - '0');
    }
    if (p != end) return Err(DecimalError::InvalidText);
    scale += exp_negative ? exp : -exp;
  }
  if (p != end) return Err(DecimalError::InvalidText);
  if (n.is_zero()) {
    // Zero: any exponent is fine; the scale is what was written, within bounds.
    if (scale < 0) scale = 0;
    if (scale > kMaxScale) scale = kMaxScale;
    return DecimalAccess::make(0, static_cast<int>(scale), negative);
  }
  if (scale < 0 && sticky) return Err(DecimalError::Overflow);
  return DecimalAccess::finish(n, scale, negative, sticky, inexact);
}

Result<Decimal, DecimalError> Decimal::from_double(double v) noexcept {
  if (!std::isfinite(v)) return Err(DecimalError::NotFinite);
  const bool negative = std::signbit(v);
  if (v == 0) return DecimalAccess::make(0, 0, negative);
  // v = f × 2^e exactly, with f a 53-bit integer.
  int e2 = 0;
  const double frac = std::frexp(std::fabs(v), &e2);
  const auto f = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  const int e = e2 - 53;
  if (e >= 0) {
    if (e2 > 96) return Err(DecimalError::Overflow);
    return DecimalAccess::make(static_cast<Uint128>(f) << e, 0, negative);
  }
  // f × 10^29 / 2^-e, then rounded by finish like any other result.
  Wide n(static_cast<Uint128>(f));
  n.mul_pow10(29);
  bool sticky = false;
  n.shift_right(static_cast<std::uint32_t>(-e), sticky);
  bool inexact = false;
  auto out = DecimalAccess::finish(n, 29, negative, sticky, &inexact);
  if (!out || inexact) return out;
  Uint128 m = out->mantissa();
  int scale = static_cast<int>(out->scale());
  strip_zeros(m, scale);
  return DecimalAccess::make(m, scale, negative);
}

bool Decimal::is_integer() const noexcept {
  if (scale_ == 0) return true;
  Uint128 r;
  div_pow10(mantissa(), scale_, r);
  return r == 0;
}

Result<Decimal, DecimalError> Decimal::add(const Decimal& other) const noexcept {
  return DecimalAccess::add(*this, other, false);
}
Result<Decimal, DecimalError> Decimal::sub(const Decimal& other) const noexcept {
  return DecimalAccess::add(*this, other, true);
}
Result<Decimal, DecimalError> Decimal::mul(const Decimal& other) const noexcept {
  return DecimalAccess::mul(*this, other);
}
Result<Decimal, DecimalError> Decimal::div(const Decimal& divisor) const noexcept {
  return DecimalAccess::div(*this, divisor);
}
Result<Decimal, DecimalError> Decimal::rem(const Decimal& divisor) const noexcept {
  return DecimalAccess::rem(*this, divisor);
}

Result<Decimal, DecimalError> Decimal::pow(std::int64_t exponent, bool* inexact) const noexcept {
  return DecimalAccess::pow(*this, exponent, inexact);
}

double Decimal::pow_to_double(std::int64_t exponent) const noexcept {
  return DecimalAccess::pow_double(*this, exponent);
}

Result<Decimal, DecimalError> Decimal::sqrt() const noexcept { return DecimalAccess::sqrt(*this); }

Decimal Decimal::negated() const noexcept { return Decimal(lo_, hi_, scale_, !negative_); }
Decimal Decimal::abs() const noexcept { return Decimal(lo_, hi_, scale_, false); }
Decimal Decimal::floor() const noexcept {
  return DecimalAccess::round_to(*this, 0, DecimalAccess::Toward::Floor);
}
Decimal Decimal::ceil() const noexcept {
  return DecimalAccess::round_to(*this, 0, DecimalAccess::Toward::Ceiling);
}
Decimal Decimal::trunc() const noexcept {
  return DecimalAccess::round_to(*this, 0, DecimalAccess::Toward::Zero);
}

Decimal Decimal::round(std::uint32_t places) const noexcept {
  if (places >= scale_) return *this;
  return DecimalAccess::round_to(*this, static_cast<int>(places),
                                 DecimalAccess::Toward::NearestEven);
}

Decimal Decimal::normalize() const noexcept {
  Uint128 m = mantissa();
  int scale = scale_;
  strip_zeros(m, scale);
  return DecimalAccess::make(m, scale, m == 0 ? false : negative_);
}

double Decimal::to_double() const noexcept {
  const Uint128 m = mantissa();
  double v;
  if (m < (static_cast<Uint128>(1) << 53) && scale_ <= 22) {
    // Both operands exact in binary64: one correctly rounded division.
    static constexpr double kPow10Double[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    v = static_cast<double>(static_cast<std::uint64_t>(m)) / kPow10Double[scale_];
  } else {
    // The library's correctly rounded reading of our own digits.
    char buf[kMaxTextLength];
    const std::size_t len = abs().write(buf);
    v = 0;
    std::from_chars(buf, buf + len, v);
  }
  return negative_ ? -v : v;
}

std::optional<std::int64_t> Decimal::to_int64() const noexcept {
  const Uint128 m = trunc().mantissa();
  constexpr auto kMax = static_cast<Uint128>(std::numeric_limits<std::int64_t>::max());
  if (negative_) {
    if (m > kMax + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(m));
  }
  if (m > kMax) return std::nullopt;
  return static_cast<std::int64_t>(m);
}

std::size_t Decimal::write(char* out) const noexcept {
  // Mantissa digits, least significant first, nine at a time.
  char digits[32];
  int len = 0;
  std::uint64_t hi = hi_;
  std::uint64_t mid = lo_ >> 32;
  std::uint64_t lo = lo_ & 0xFFFFFFFFu;
  while ((hi | mid | lo) != 0) {
    mid |= (hi % 1000000000u) << 32;
    hi /= 1000000000u;
    lo |= (mid % 1000000000u) << 32;
    mid /= 1000000000u;
    std::uint64_t chunk = lo % 1000000000u;
    lo /= 1000000000u;
    const bool last = (hi | mid | lo) == 0;
    for (int i = 0; i < 9 && (!last || chunk != 0); ++i) {
      digits[len++] = static_cast<char>('0' + chunk % 10);
      chunk /= 10;
    }
  }
  char* p = out;
  if (negative_) *p++ = '-';
  const int s = scale_;
  if (len <= s) {
    *p++ = '0';
    if (s > 0) {
      *p++ = '.';
      for (int i = s; i > len; --i) *p++ = '0';
    }
    for (int i = len - 1; i >= 0; --i) *p++ = digits[i];
  } else {
    for (int i = len - 1; i >= 0; --i) {
      *p++ = digits[i];
      if (i == s && s > 0) *p++ = '.';
    }
  }
  return static_cast<std::size_t>(p - out);
}

std::string Decimal::to_string() const {
  char buf[kMaxTextLength];
  return std::string(buf, write(buf));
}

bool operator==(const Decimal& a, const Decimal& b) noexcept {
  return DecimalAccess::compare_values(a, b) == 0;
}

std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
  const int c = DecimalAccess::compare_values(a, b);
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

}  // namespace platform
