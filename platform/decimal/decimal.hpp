// Exact decimal numbers: a sign, an unsigned 96-bit integer mantissa and a
// scale from 0 to 28; the value is mantissa × 10^-scale.
//
// The scale is part of the value as users and stored records see it (1.5 and
// 1.50 are equal numbers but print, serialise and hash differently), so every
// operation fixes the scale of its result by the rules below and nothing else.
//
// Scale rules
//   add, sub   the larger of the two scales.
//   mul        the sum of the two scales; a sum above 28 is rounded down to 28.
//   div        an exact quotient gets the smallest scale that holds it
//              (10 / 4 = 2.5, 1.00 / 1 = 1, 100 / 1 = 100); an inexact one is
//              rounded at the largest scale (at most 28) whose mantissa fits
//              96 bits (1 / 3 = 0.3333333333333333333333333333, 28 digits;
//              100 / 3 = 33.333333333333333333333333333, 27 digits).
//   rem        the larger of the two scales (5.5 % 2 = 1.5).
//   pow        as repeated multiplication (2.5^2 = 6.25, 1.0^3 = 1.000); a
//              negative power like div (2^-3 = 0.125).
//   sqrt       like div: the smallest scale for an exact root (sqrt(2.25) =
//              1.5, sqrt(4.00) = 2), the largest that fits for an inexact one.
//   floor, ceil, trunc give scale 0; round(n) gives min(scale, n).
//   parse      the number of digits written after the point minus the
//              exponent, at least 0 ("1.50" has scale 2, "2.5E-3" scale 4,
//              "1.5e1" scale 0, "1e23" scale 0).
// Whenever a result needs more than 28 fractional digits, or its mantissa at
// the scale above would not fit 96 bits, the scale is lowered just as far as
// needed and the value rounded half to even at that scale; the operation fails
// with Overflow only when even scale 0 cannot hold it. Results that round
// below the last digit become zero (1e-20 × 1e-20 = 0 at scale 28).
//
// Rounding is always half to even on the exact result (never double
// rounded), pow included: it rounds the exact power once.
//
// Signs and zero
//   A negative zero is a distinct representation and is kept: negation, mul,
//   div (sign = xor of the signs), rem (sign of the dividend), floor, ceil,
//   trunc and round keep or give it (-0.4 rounds to -0). A sum of two negative
//   zeros is -0; any other sum or difference that is exactly zero is +0.
//   Comparison treats -0 and +0 as equal. normalize() turns any zero into +0
//   at scale 0.
//
// Text
//   parse reads an optional sign, decimal digits with at most one "." (digits
//   may be missing on one side: "7.", ".5") and an optional exponent "e" or
//   "E" with optional sign and at least one digit. Nothing else is accepted:
//   no blanks, no "_", no hex, no "inf"/"nan". Every digit written is taken
//   into account: a text with more digits than fit (more than 28 after the
//   point, or more than the 96-bit mantissa holds) is rounded half to even
//   to the largest scale that fits, exactly as the arithmetic rounds, so
//   "0.12345678901234567890123456789" gives 0.1234567890123456789012345679;
//   a value that reaches 2^96 (79228162514264337593543950336) once rounded
//   to an integer fails with Overflow ("79228162514264337593543950335.5"
//   does), a text outside the grammar with InvalidText. The
//   exponent may have any number of digits. A zero mantissa accepts any
//   exponent and keeps the scale written, clamped to 0..28 ("0.00" has scale
//   2, "0e-40" scale 28); "-0" is negative zero.
//   to_string writes the plain form: "-" when the sign is negative (negative
//   zero included), the integer digits ("0" when there are none), then when
//   the scale is above zero "." and exactly scale fractional digits, never an
//   exponent: 1.50 is "1.50", 0.005 is "0.005", zero at scale 2 is "0.00".
//
// Binary64
//   to_double gives the nearest binary64 (ties to even). from_double keeps
//   the exact binary value's digits as far as they fit, with the scale rule
//   of div: a value that fits exactly gets the smallest scale that holds it
//   (2.5 is 2.5, 1e23 is 99999999999999991611392); any other is rounded half
//   to even at the largest scale (at most 28) that fits 96 bits, so 0.1
//   becomes 0.1000000000000000055511151231. NaN and infinities fail with
//   NotFinite, magnitudes of 2^96 or more with Overflow; -0.0 gives negative
//   zero.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"

namespace platform {

__extension__ typedef unsigned __int128 Uint128;  // -Wpedantic: GNU extension by choice

enum class DecimalError : std::uint8_t {
  Overflow,        // the result does not fit even at scale 0
  DivisionByZero,  // div or rem by zero, or a negative power of zero
  NegativeRoot,    // sqrt of a number below zero
  InvalidText,     // parse: not a decimal number
  InvalidParts,    // from_parts: scale above 28 or mantissa of 2^96 or more
  NotFinite,       // from_double: NaN or an infinity
  Unrounded,       // pow: the exact power is too long to round (a base near 1, a huge exponent)
};

// A short English description, for logs and test output.
const char* texto(DecimalError e) noexcept;

class Decimal {
 public:
  static constexpr std::uint32_t kMaxScale = 28;
  // Longest text to_string can produce ("-0." and 28 digits, or "-", 29 digits and ".").
  static constexpr std::size_t kMaxTextLength = 31;

  // Positive zero at scale 0.
  constexpr Decimal() noexcept = default;
  // The integer at scale 0.
  static Decimal from_int64(std::int64_t v) noexcept;
  static Decimal from_uint64(std::uint64_t v) noexcept;

  // Builds a value from its stored parts; fails with InvalidParts when the
  // scale exceeds 28 or the mantissa does not fit 96 bits.
  static Result<Decimal, DecimalError> from_parts(bool negative, Uint128 mantissa,
                                                  std::uint32_t scale) noexcept;
  static Result<Decimal, DecimalError> from_parts(bool negative, std::uint32_t lo,
                                                  std::uint32_t mid, std::uint32_t hi,
                                                  std::uint32_t scale) noexcept;

  // Plain or scientific text (see the header comment for the grammar and
  // rounding); *inexact, when given, tells whether digits were rounded away.
  static Result<Decimal, DecimalError> parse(std::string_view text,
                                             bool* inexact = nullptr) noexcept;
  // The exact binary value rounded to what fits (see the header comment).
  static Result<Decimal, DecimalError> from_double(double v) noexcept;

  // Parts.
  bool is_negative() const noexcept { return negative_; }
  std::uint32_t scale() const noexcept { return scale_; }
  Uint128 mantissa() const noexcept { return (static_cast<Uint128>(hi_) << 64) | lo_; }
  std::uint32_t lo() const noexcept { return static_cast<std::uint32_t>(lo_); }
  std::uint32_t mid() const noexcept { return static_cast<std::uint32_t>(lo_ >> 32); }
  std::uint32_t hi() const noexcept { return hi_; }

  bool is_zero() const noexcept { return lo_ == 0 && hi_ == 0; }
  // True when the fractional part is zero (the scale may still be above 0).
  bool is_integer() const noexcept;

  // Checked arithmetic; the scale of each result is given in the header comment.
  Result<Decimal, DecimalError> add(const Decimal& other) const noexcept;
  Result<Decimal, DecimalError> sub(const Decimal& other) const noexcept;
  Result<Decimal, DecimalError> mul(const Decimal& other) const noexcept;
  Result<Decimal, DecimalError> div(const Decimal& divisor) const noexcept;
  // Truncating remainder: sign of the dividend, magnitude below the divisor's.
  // Never overflows; fails only on a zero divisor.
  Result<Decimal, DecimalError> rem(const Decimal& divisor) const noexcept;
  // Integer power, the exact x^n (1 / x^-n for a negative n) rounded once.
  // Results far out of range are told by their size alone, so huge exponents
  // finish at once (1^2000000000 = 1; 2^2000000000 fails with Overflow;
  // 0.5^2000000000 is 0 at scale 28). x^0 = 1 (scale 0) for every x, zero
  // included; 0^-n fails with DivisionByZero. A base near 1 whose exact
  // power in range would run past some 32,000 bits (1.0001^100000) fails
  // with Unrounded. *inexact, when given, tells whether the result was
  // rounded.
  Result<Decimal, DecimalError> pow(std::int64_t exponent, bool* inexact = nullptr) const noexcept;
  // The binary64 nearest the exact x^n, for a power the decimal cannot hold:
  // ±infinity past binary64's range, ±0 below it (0^-n is infinity); a
  // power too long for pow to round is binary64's pow of the nearest
  // binary64 base.
  double pow_to_double(std::int64_t exponent) const noexcept;
  // Square root, rounded half to even when not exact; sqrt(-0) = -0;
  // a negative non-zero value fails with NegativeRoot.
  Result<Decimal, DecimalError> sqrt() const noexcept;

  Decimal negated() const noexcept;
  Decimal abs() const noexcept;
  Decimal floor() const noexcept;  // towards -infinity, scale 0
  Decimal ceil() const noexcept;   // towards +infinity, scale 0
  Decimal trunc() const noexcept;  // towards zero, scale 0
  // Rounds half to even to at most `places` fractional digits; a value with
  // fewer digits is returned unchanged (the scale is never raised).
  Decimal round(std::uint32_t places) const noexcept;
  // Strips trailing fractional zeros; any zero becomes +0 at scale 0.
  Decimal normalize() const noexcept;

  // Conversions.
  double to_double() const noexcept;
  // Truncates towards zero; none when the integer part does not fit int64.
  std::optional<std::int64_t> to_int64() const noexcept;
  // Plain text, scale digits kept (see the header comment).
  std::string to_string() const;
  // Writes the same text into `out`, which holds at least kMaxTextLength
  // chars; returns the number written (no terminating NUL).
  std::size_t write(char* out) const noexcept;

  // Numeric comparison: the scale and the sign of zero do not matter
  // (1.5 == 1.50, -0 == 0). A total order over the numbers.
  friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
  friend std::weak_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept;
  // Same representation: sign, mantissa and scale all equal (1.5 vs 1.50 differ).
  bool identical(const Decimal& other) const noexcept {
    return lo_ == other.lo_ && hi_ == other.hi_ && scale_ == other.scale_ &&
           negative_ == other.negative_;
  }

 private:
  constexpr Decimal(std::uint64_t lo, std::uint32_t hi, std::uint8_t scale, bool negative) noexcept
      : lo_(lo), hi_(hi), scale_(scale), negative_(negative) {}
  friend struct DecimalAccess;

  std::uint64_t lo_ = 0;  // low 64 bits of the mantissa
  std::uint32_t hi_ = 0;  // high 32 bits of the mantissa
  std::uint8_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace platform
