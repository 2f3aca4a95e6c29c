// Differential test: every result is recomputed with GMP rationals and
// rounded by a plain reference of the documented rules.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "platform/decimal/decimal.hpp"

namespace {

using platform::Decimal;
using platform::DecimalError;
using platform::Uint128;

// Checks Decimal against exact arithmetic. Tests draw operands from a seeded generator, work out
// the true answer as a GMP rational, and mostly turn it into an expected mantissa, scale and sign
// through Fit, which Same then compares with what Decimal returned. Square roots, integer parts
// and garbage text are held to inequalities or a grammar instead. Tests build their own generator
// with a fixed seed, so they can run alone or in any order, and a failure repeats on the same
// build. Adding or moving a draw changes the operands that follow it in that test.
constexpr int kRounds = 4000;

// Goes through two 64-bit halves because mpz_class has no constructor for a 128-bit integer. It
// relies on unsigned long being 64 bits wide; a narrower one would cut both halves.
mpz_class ToMpz(Uint128 v) {
  mpz_class hi(static_cast<unsigned long>(static_cast<std::uint64_t>(v >> 64)));
  mpz_class lo(static_cast<unsigned long>(static_cast<std::uint64_t>(v)));
  return (hi << 64) + lo;
}

// Inverse of ToMpz, for 0 <= z < 2^128. get_ui keeps just the low word, so bits above 128 would
// vanish without an error.
Uint128 FromMpz(const mpz_class& z) {
  const mpz_class hi = z >> 64;
  const mpz_class lo = z - (hi << 64);
  return (static_cast<Uint128>(hi.get_ui()) << 64) | lo.get_ui();
}

// Exact for large k, which matters because parsed exponents and power scales go well beyond the 19
// digits a 64-bit integer holds.
mpz_class Pow10(unsigned k) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, k);
  return r;
}

// First mantissa that no longer fits 96 bits, so valid mantissas are strictly below it.
const mpz_class kLimit = mpz_class(1) << 96;

// Exact value as mantissa / 10^scale. GMP expects rationals in lowest terms, hence canonicalize:
// 150/100 becomes 3/2. Negative zero turns into plain 0 here, so tests must track the sign of a
// zero separately. The mpq_class around -q gives both arms of the conditional the same type.
mpq_class Value(const Decimal& d) {
  mpq_class q(ToMpz(d.mantissa()), Pow10(d.scale()));
  q.canonicalize();
  return d.is_negative() ? mpq_class(-q) : q;
}

// Half-even rounding of a non-negative rational to an integer.
mpz_class RoundHalfEven(const mpq_class& x) {
  mpz_class q;
  mpz_class r;
  // Floor division leaves 0 <= r < denominator, so r is the part being rounded away.
  mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), x.get_num_mpz_t(), x.get_den_mpz_t());
  // Compares 2r with the denominator to test for a half without fractions. For 5/2, q = 2 and r =
  // 1, a tie, and the even 2 stays; for 7/2, q = 3 is odd and becomes 4.
  const int c = cmp(mpz_class(2 * r), mpz_class(x.get_den()));
  if (c > 0 || (c == 0 && mpz_odd_p(q.get_mpz_t()))) ++q;
  return q;
}

// Either error is set and the other fields mean nothing, or they hold the exact parts wanted. The
// sign has its own field because a mantissa of zero can still be negative.
struct Expected {
  std::optional<DecimalError> error;
  mpz_class mantissa;
  unsigned scale = 0;
  bool negative = false;
};

// |x| at the largest scale not above `preferred` (and 28) that fits 96 bits.
Expected Fit(const mpq_class& x, int preferred, bool negative) {
  Expected e;
  // The caller supplies the sign, since x cannot carry one when it is zero, and a tiny negative
  // value that rounds to zero must still come out as -0.
  e.negative = negative;
  const mpq_class a = abs(x);
  // The starting scale is clamped to 0..28. A negative one comes from text such as 5.e3, whose
  // value is then written out in full at scale 0.
  for (int s = preferred < 28 ? (preferred < 0 ? 0 : preferred) : 28; s >= 0; --s) {
    // Each attempt rounds the exact value again, not the previous attempt. Rounding 2.349 to 2.35
    // and then to one place would give 2.4, while rounding once gives 2.3.
    const mpz_class m = RoundHalfEven(a * mpq_class(Pow10(static_cast<unsigned>(s))));
    // The limit is tested after rounding because a carry can reach 2^96. For 2^96 - 1 + 0.5, scale
    // 1 is too long, and at scale 0 the tie moves the odd mantissa up to 2^96, so the result is
    // Overflow.
    if (m < kLimit) {
      e.mantissa = m;
      e.scale = static_cast<unsigned>(s);
      return e;
    }
  }
  e.error = DecimalError::Overflow;
  return e;
}

// Strips zeros when the fitted value is exactly x.
void StripIfExact(Expected& e, const mpq_class& x) {
  // With an error set there is no mantissa to strip.
  if (e.error) return;
  mpq_class fitted(e.mantissa, Pow10(e.scale));
  fitted.canonicalize();
  // An inexact value keeps its zeros, since they are digits of the rounding: a tiny quotient that
  // rounds to zero stays at scale 28.
  if (fitted != abs(x)) return;
  if (e.mantissa == 0) {
    e.scale = 0;
    return;
  }
  // Stops at scale 0, so 100 stays 100. For 10 / 4 the fitted 2.5000... loses its zeros until
  // mantissa 25 and scale 1 remain.
  while (e.scale > 0 && e.mantissa % 10 == 0) {
    e.mantissa /= 10;
    --e.scale;
  }
}

// Used for failure messages. It prints through Decimal itself, but the verdict comes from Same, so
// a printing error cannot hide a mismatch.
std::string Describe(const Expected& e) {
  if (e.error) return platform::texto(*e.error);
  auto d = Decimal::from_parts(e.negative, FromMpz(e.mantissa), e.scale);
  return d ? d->to_string() : "bad parts";
}
std::string Describe(const platform::Result<Decimal, DecimalError>& r) {
  if (!r) return platform::texto(r.error());
  return r->to_string();
}
// Stricter than comparing values: 1.5 and 1.50 differ by scale, 0 and -0 by sign. If one side
// failed, the other must have failed with the same error.
bool Same(const Expected& e, const platform::Result<Decimal, DecimalError>& r) {
  if (e.error || !r) return e.error && !r && *e.error == r.error();
  return ToMpz(r->mantissa()) == e.mantissa && r->scale() == e.scale &&
         r->is_negative() == e.negative;
}

// Source of random operands. Lengths are chosen before digits, and edge values are mixed in,
// because uniform 96-bit mantissas would almost all be long.
class Gen {
 public:
  explicit Gen(std::uint64_t seed) : rng_(seed) {}
  // Returns n random low bits. For n <= 0 it gives 0 without advancing the generator, which lets
  // decimal() ask for bits(len - 64) on short lengths. Widths of 64 and more skip the mask because
  // shifting a 64-bit value by 64 is undefined.
  std::uint64_t bits(int n) {
    if (n <= 0) return 0;
    const std::uint64_t v = rng_();
    return n >= 64 ? v : v & ((std::uint64_t{1} << n) - 1);
  }
  // Both ends are included, so upto(7) == 0 holds about one time in eight. n must not be negative:
  // -1 would make the divisor zero.
  int upto(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n + 1)); }
  // Operands of every size and scale, with extra weight on the edges.
  Decimal decimal() {
    const int len = pick_length();
    // len is at most 96, so the upper half gets at most 32 bits and m stays below 2^96. A length
    // of 70 gives 6 high bits and 64 low ones.
    Uint128 m = (static_cast<Uint128>(bits(len - 64)) << 64) | bits(len < 64 ? len : 64);
    // About one operand in sixteen lies within 15 of the largest mantissa, where sums and products
    // overflow or lose digits.
    if (upto(15) == 0) m = (static_cast<Uint128>(1) << 96) - 1 - bits(4);
    // Small multiples of powers of ten bring trailing zeros, exact quotients and zero itself. The
    // factor stops at 7 because 7 * 10^28 fits 96 bits and 8 * 10^28 does not.
    if (upto(15) == 0) m = Pow10Small(upto(28)) * static_cast<Uint128>(upto(7));
    const auto scale = static_cast<std::uint32_t>(upto(7) == 0 ? 28 : upto(28));
    // The dereference relies on the bounds kept above: mantissa below 2^96, scale at most 28.
    return *Decimal::from_parts(upto(1) == 1, m, scale);
  }

 private:
  // A quarter of the draws are up to 20 bits, a quarter up to 64, and the remaining half anywhere
  // up to 96.
  int pick_length() {
    switch (upto(3)) {
      case 0:
        return upto(20);
      case 1:
        return upto(64);
      default:
        return upto(96);
    }
  }
  static Uint128 Pow10Small(int k) {
    Uint128 v = 1;
    for (int i = 0; i < k; ++i) v *= 10;
    return v;
  }
  std::mt19937_64 rng_;
};

TEST(DecimalOracle, AddSubMul) {
  Gen g(1);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal a = g.decimal();
    const Decimal b = g.decimal();
    // Sums and differences aim for the larger scale of the two operands, so 1.5 + 1.50 is 3.00.
    const int smax = static_cast<int>(std::max(a.scale(), b.scale()));
    const mpq_class va = Value(a);
    const mpq_class vb = Value(b);

    const mpq_class sum = va + vb;
    // An exact zero is negative just when both operands are: -1.5 + 1.5 gives 0.0, while -0 + -0
    // gives -0.
    Expected e = Fit(sum, smax, sum < 0 || (sum == 0 && a.is_negative() && b.is_negative()));
    auto r = a.add(b);
    ASSERT_TRUE(Same(e, r)) << a.to_string() << " + " << b.to_string() << " = " << Describe(r)
                            << ", expected " << Describe(e);

    const mpq_class diff = va - vb;
    // Subtraction follows the rule for a + (-b), so a zero difference is negative when a is
    // negative and b is not, as in -0 - 0.
    e = Fit(diff, smax, diff < 0 || (diff == 0 && a.is_negative() && !b.is_negative()));
    r = a.sub(b);
    ASSERT_TRUE(Same(e, r)) << a.to_string() << " - " << b.to_string() << " = " << Describe(r)
                            << ", expected " << Describe(e);

    const mpq_class prod = va * vb;
    // The sign of a product comes from the operands even when it is zero: 0 * -1.5 is -0.0. The
    // summed scale may reach 56, and Fit brings it down to 28.
    e = Fit(prod, static_cast<int>(a.scale() + b.scale()), a.is_negative() != b.is_negative());
    r = a.mul(b);
    ASSERT_TRUE(Same(e, r)) << a.to_string() << " * " << b.to_string() << " = " << Describe(r)
                            << ", expected " << Describe(e);
  }
}

// Sums whose operands align beyond 128 bits, built to land on the rounding
// decisions: mantissas at the edge of keeping one more digit, remainders of
// exactly half (and one either side), and sums whose rounding carries into a
// 97th bit so that one more digit must go, or the sum overflows.
class AlignedGen {
 public:
  explicit AlignedGen(std::uint64_t seed) : g_(seed) {}

  struct Pair {
    Decimal a, b;
  };

  Pair next() {
    // shift, the gap between the two scales, is 1 to 28, and scale runs from shift to 28. That
    // keeps scale - shift, the scale of the big operand, from going negative.
    const int shift = 1 + g_.upto(27);
    const int scale = shift + g_.upto(28 - shift);
    mpz_class big;
    mpz_class small;
    if (g_.upto(3) == 0) {
      // big + small / 10^shift just at or past 2^96 - 1, at or above half a
      // unit: rounding carries (or overflows, when scale is shift).
      big = kLimit - 1 - mpz_class(static_cast<unsigned long>(g_.bits(3)));
      const mpz_class p = Pow10(static_cast<unsigned>(shift));
      const mpz_class rests[] = {p / 2, p / 2 + 1, p - 1};
      // The product closes the gap between big and 2^96 - 1, or goes one unit beyond, and the rest
      // adds half a unit or more. With shift 1 and big = 2^96 - 3, small may be 2 * 10 + 5 = 25,
      // so the sum is 2^96 - 0.5, a tie that rounds up to 2^96.
      small = (kLimit - 1 - big + g_.upto(1)) * p + rests[g_.upto(2)];
      // With a large shift the product can pass 96 bits, for example 8 * 10^28, and from_parts
      // would then refuse the mantissa.
      if (small >= kLimit) small = kLimit - 1;
    } else {
      big = Big(shift);
      small = Small(shift);
    }
    const Decimal d_big = Make(big, scale - shift);
    const Decimal d_small = Make(small, scale);
    // Either operand may come first, so both directions of scale alignment are exercised.
    if (g_.upto(1) == 0) return {d_big, d_small};
    return {d_small, d_big};
  }

 private:
  // Reduces 128 random bits modulo below, which must be positive. The smallest bound passed in is
  // 7, from 2^96 / 10^28.
  mpz_class Random(const mpz_class& below) {
    return ToMpz((static_cast<Uint128>(g_.bits(64)) << 64) | g_.bits(64)) % below;
  }

  mpz_class Big(int shift) {
    switch (g_.upto(4)) {
      case 0:  // the largest mantissas
        return kLimit - 1 - mpz_class(static_cast<unsigned long>(g_.bits(3)));
      case 1: {  // at the edge of ceil(2^96 / 10^i): one more digit fits or not
        // i runs from 1 to shift + 1, capped at 28.
        const auto i = static_cast<unsigned>(g_.upto(shift < 28 ? shift : 27) + 1);
        mpz_class edge;
        // The ceiling is the smallest mantissa that cannot take i more digits. For i = 1 it is
        // 7922816251426433759354395034: ten times that passes 2^96, while ten times the number
        // below it fits.
        mpz_cdiv_q(edge.get_mpz_t(), kLimit.get_mpz_t(), Pow10(i).get_mpz_t());
        return edge - 1 + mpz_class(static_cast<unsigned long>(g_.upto(2)));
      }
      default:  // anything long enough to overflow 128 bits once aligned
        // Subtracting from the top keeps the result in range, and a larger right shift keeps it
        // closer to 2^96 - 1.
        return kLimit - 1 - Random(kLimit >> static_cast<unsigned long>(g_.upto(40)));
    }
  }

  mpz_class Small(int shift) {
    // small = t * 10^k + r with r at the rounding edges of k digits.
    const auto k = static_cast<unsigned>(1 + g_.upto(shift - 1));
    const mpz_class p = Pow10(k);
    const mpz_class half = p / 2;
    // For k = 1 the last digit is one of 0, 1, 4, 5, 6 or 9: just around zero, just around the
    // half, and just below the next unit.
    const mpz_class edges[] = {0, 1, half - 1, half, half + 1, p - 1};
    // The multiplier is at most kLimit / p - 1, so even with p - 1 added the mantissa stays below
    // 2^96.
    return Random(kLimit / p) * p + edges[g_.upto(5)];
  }

  // Signs are random, but the test both adds and subtracts each pair, so one of the two operations
  // adds the magnitudes that next() tuned.
  Decimal Make(const mpz_class& m, int scale) {
    return *Decimal::from_parts(g_.upto(1) == 1, FromMpz(m), static_cast<std::uint32_t>(scale));
  }

  Gen g_;
};

TEST(DecimalOracle, AlignedBeyond128BitsAtRoundingEdges) {
  AlignedGen gen(34);
  // These tallies prove that the generator reaches the cases it is built for; they are checked
  // after the loop.
  int wide = 0;
  int carried = 0;
  int overflowed = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto [a, b] = gen.next();
    const int smax = static_cast<int>(std::max(a.scale(), b.scale()));
    const mpq_class va = Value(a);
    const mpq_class vb = Value(b);
    const mpz_class aligned_a =
        ToMpz(a.mantissa()) * Pow10(static_cast<unsigned>(smax) - a.scale());
    const mpz_class aligned_b =
        ToMpz(b.mantissa()) * Pow10(static_cast<unsigned>(smax) - b.scale());
    // Signs are left out: this asks whether the magnitudes, both written at the larger scale, add
    // up past 128 bits.
    if (aligned_a + aligned_b >= (mpz_class(1) << 128)) ++wide;

    const mpq_class sum = va + vb;
    Expected e = Fit(sum, smax, sum < 0 || (sum == 0 && a.is_negative() && b.is_negative()));
    auto r = a.add(b);
    ASSERT_TRUE(Same(e, r)) << a.to_string() << " + " << b.to_string() << " = " << Describe(r)
                            << ", expected " << Describe(e);
    // The overflow and carry tallies look at the sum alone, not the difference.
    if (e.error) ++overflowed;
    // A carry: the value truncated at the kept scale was 2^96 - 1 and rounded up.
    if (!e.error && e.scale < static_cast<unsigned>(smax)) {
      // Fit refused scale e.scale + 1. If the value cut off at that scale is still below 2^96,
      // rounding up must be what pushed it over.
      const mpq_class at = abs(sum) * mpq_class(Pow10(e.scale + 1));
      const mpz_class truncated = at.get_num() / at.get_den();
      if (truncated < kLimit) ++carried;
    }

    const mpq_class diff = va - vb;
    e = Fit(diff, smax, diff < 0 || (diff == 0 && a.is_negative() && !b.is_negative()));
    r = a.sub(b);
    ASSERT_TRUE(Same(e, r)) << a.to_string() << " - " << b.to_string() << " = " << Describe(r)
                            << ", expected " << Describe(e);
  }
  // Lower bounds of 2000, 80 and 20 out of 4000 rounds. Without them a change to the generator
  // could leave the test passing while it no longer met these cases.
  EXPECT_GT(wide, kRounds / 2);
  EXPECT_GT(carried, kRounds / 50);
  EXPECT_GT(overflowed, kRounds / 200);
}

TEST(DecimalOracle, DivRem) {
  Gen g(2);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal a = g.decimal();
    const Decimal b = g.decimal();
    const bool neg = a.is_negative() != b.is_negative();
    // Both calls come before the zero check because both must report DivisionByZero themselves.
    auto q = a.div(b);
    auto r = a.rem(b);
    if (b.is_zero()) {
      ASSERT_FALSE(q.has_value());
      EXPECT_EQ(q.error(), DecimalError::DivisionByZero);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), DecimalError::DivisionByZero);
      // The round ends here, since GMP cannot divide by a zero Value(b).
      continue;
    }
    const mpq_class quotient = Value(a) / Value(b);
    // Quotients start at scale 28 and shrink just when exact: 10 / 4 becomes 2.5, while 1 / 3
    // keeps 28 digits.
    Expected e = Fit(quotient, 28, neg);
    StripIfExact(e, quotient);
    ASSERT_TRUE(Same(e, q)) << a.to_string() << " / " << b.to_string() << " = " << Describe(q)
                            << ", expected " << Describe(e);

    const unsigned s = std::max(a.scale(), b.scale());
    // Writing both operands at one scale turns the remainder into integer work: 5.5 % 2 is 55 % 20
    // = 15 at scale 1, or 1.5.
    const mpz_class ma = ToMpz(a.mantissa()) * Pow10(s - a.scale());
    const mpz_class mb = ToMpz(b.mantissa()) * Pow10(s - b.scale());
    Expected er;
    // No Fit is needed. The remainder is at most ma and below mb, and the operand that already has
    // scale s was not multiplied, so the result is under 2^96.
    er.mantissa = ma % mb;
    er.scale = s;
    // The sign follows the dividend, even for a zero remainder: -3 % 3 is -0.
    er.negative = a.is_negative();
    ASSERT_TRUE(Same(er, r)) << a.to_string() << " % " << b.to_string() << " = " << Describe(r)
                             << ", expected " << Describe(er);
  }
}

TEST(DecimalOracle, RoundingAndComparison) {
  Gen g(3);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal a = g.decimal();
    const Decimal b = g.decimal();
    const int c = cmp(Value(a), Value(b));
    const auto order = a <=> b;
    ASSERT_EQ(c < 0, order < 0) << a.to_string() << " <=> " << b.to_string();
    ASSERT_EQ(c == 0, order == 0) << a.to_string() << " <=> " << b.to_string();
    // Equality must agree with the ordering, so 1.5 == 1.50 and -0 == 0 hold despite different
    // parts.
    ASSERT_EQ(c == 0, a == b);

    const auto places = static_cast<std::uint32_t>(g.upto(28));
    const Decimal rounded = a.round(places);
    // Rounding does not raise a scale; such a call must hand back the same parts.
    if (places >= a.scale()) {
      ASSERT_TRUE(rounded.identical(a));
    } else {
      Expected e;
      // At least one digit is dropped here, so the rounded mantissa cannot reach 2^96 and no
      // overflow is expected.
      e.mantissa = RoundHalfEven(abs(Value(a)) * mpq_class(Pow10(places)));
      e.scale = places;
      e.negative = a.is_negative();
      ASSERT_TRUE(Same(e, rounded)) << a.to_string() << " round " << places << " = "
                                    << rounded.to_string() << ", expected " << Describe(e);
    }

    // floor <= a < floor + 1, and the others by symmetry.
    const mpq_class va = Value(a);
    const mpq_class fl = Value(a.floor());
    ASSERT_TRUE(fl <= va && va < fl + 1) << a.to_string();
    const mpq_class ce = Value(a.ceil());
    ASSERT_TRUE(ce - 1 < va && va <= ce) << a.to_string();
    // Truncation goes toward zero, which is the ceiling for negative values and the floor for the
    // others: -2.7 gives -2.
    ASSERT_EQ(Value(a.trunc()), a.is_negative() ? ce : fl) << a.to_string();

    ASSERT_EQ(Value(a.normalize()), va);
    const Decimal n = a.normalize();
    // An integer may keep its zeros, as 100 does, because the scale cannot drop below 0.
    ASSERT_TRUE(n.scale() == 0 || n.mantissa() % 10 != 0) << a.to_string();
    // A normalized zero loses both its sign and its scale, so -0.00 becomes 0.
    ASSERT_TRUE(!n.is_zero() || (!n.is_negative() && n.scale() == 0)) << a.to_string();
  }
}

TEST(DecimalOracle, TextRoundTripsAndReading) {
  Gen g(4);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal a = g.decimal();
    const std::string text = a.to_string();
    auto back = Decimal::parse(text);
    // Uses identical instead of ==, which would accept 1.5 for 1.50.
    ASSERT_TRUE(back.has_value() && back->identical(a)) << text;

    // Long random texts: digits, a point somewhere, perhaps an exponent.
    std::string digits;
    const int n = 1 + g.upto(70);
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + g.upto(9));
    // The point may stand before the first digit or after the last one, giving texts such as .123
    // and 123. as well.
    const int point = g.upto(n);
    const int exponent = g.upto(3) == 0 ? g.upto(80) - 40 : 0;
    const bool negative = g.upto(1) == 1;
    std::string written = (negative ? "-" : "") +
                          digits.substr(0, static_cast<std::size_t>(point)) + "." +
                          digits.substr(static_cast<std::size_t>(point));
    if (exponent != 0) written += "e" + std::to_string(exponent);
    // Base 10 is spelled out because with the default base a leading zero would mean octal.
    const mpz_class whole(digits, 10);
    // Digits after the point minus the exponent: 12.34e1 has 2 - 1 = 1, so 1234 is read at scale 1
    // as 123.4.
    const int scale = (n - point) - exponent;
    mpq_class exact = scale >= 0 ? mpq_class(whole, Pow10(static_cast<unsigned>(scale)))
                                 : mpq_class(whole * Pow10(static_cast<unsigned>(-scale)));
    exact.canonicalize();
    Expected e = Fit(exact, scale, negative);
    bool inexact = false;
    auto r = Decimal::parse(written, &inexact);
    ASSERT_TRUE(Same(e, r)) << written << " read " << Describe(r) << ", expected " << Describe(e);
    if (r) {
      // The flag must be set exactly when the stored value differs from the text. exact has no
      // sign, hence the abs.
      ASSERT_EQ(inexact, abs(Value(*r)) != exact) << written << " read " << r->to_string();
    }
  }
}

// Random strings over the characters of numbers: accepted exactly when they
// match the grammar, and then only refused for size.
TEST(DecimalOracle, ReadingGarbage) {
  const std::regex grammar(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  // The point is listed twice to make it likelier. x and the space belong to no valid number, so a
  // text holding either must be refused.
  static constexpr char kAlphabet[] = "0123456789..eE+-x ";
  Gen g(7);
  for (int i = 0; i < kRounds; ++i) {
    std::string text;
    const int n = g.upto(12);
    // sizeof counts the terminating NUL and upto includes its bound, so subtracting 2 lands on the
    // last real character.
    for (int k = 0; k < n; ++k) text += kAlphabet[g.upto(static_cast<int>(sizeof kAlphabet) - 2)];
    auto r = Decimal::parse(text);
    const bool valid = std::regex_match(text, grammar);
    if (valid) {
      // A well-formed text such as 1e99 may still be too large, which is the one refusal allowed
      // here.
      ASSERT_TRUE(r.has_value() || r.error() == DecimalError::Overflow) << text;
    } else {
      ASSERT_FALSE(r.has_value()) << text;
      ASSERT_EQ(r.error(), DecimalError::InvalidText) << text;
    }
  }
}

TEST(DecimalOracle, Binary64) {
  Gen g(5);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal a = g.decimal();
    const double d = a.to_double();
    const std::string text = a.to_string();
    // The C library reading the printed digits is the reference, and equality is exact, with no
    // tolerance. It does not see the sign of a zero.
    ASSERT_EQ(d, std::strtod(text.c_str(), nullptr)) << text;

    // Random binary64 values across the decimal's range and below it.
    const double v = std::ldexp(static_cast<double>(g.bits(53)) + 1, g.upto(220) - 160) *
                     (g.upto(1) == 1 ? -1 : 1);
    // The conversion from double is exact. v ranges in size from 2^-160 to 2^113, so some values
    // round to zero and others overflow.
    mpq_class exact(v);
    Expected e = Fit(exact, 28, std::signbit(v));
    StripIfExact(e, exact);
    auto r = Decimal::from_double(v);
    ASSERT_TRUE(Same(e, r)) << v << " read " << Describe(r) << ", expected " << Describe(e);
  }
}

TEST(DecimalOracle, SquareRootAndPower) {
  Gen g(6);
  for (int i = 0; i < kRounds / 4; ++i) {
    // abs removes the sign, so the root must exist in each round.
    const Decimal a = g.decimal().abs();
    auto r = a.sqrt();
    ASSERT_TRUE(r.has_value()) << a.to_string();
    // Within half a unit of the last place: (M - 1/2)^2 <= x * 10^2s <= (M + 1/2)^2.
    const mpq_class x = Value(a) * mpq_class(Pow10(2 * r->scale()));
    // A root is rarely rational, so the result is checked by squaring. For 2 at scale 1, m = 14
    // and x = 200, which lies between 13.5^2 = 182.25 and 14.5^2 = 210.25.
    const mpq_class m = mpq_class(ToMpz(r->mantissa()));
    const mpq_class half(1, 2);
    // The lower bound is skipped for m = 0, where (-1/2)^2 = 1/4 would reject smaller values of x
    // that rightly round to zero.
    ASSERT_TRUE((m == 0 || (m - half) * (m - half) <= x) && x <= (m + half) * (m + half))
        << a.to_string();
    if (m * m == x) {
      ASSERT_TRUE(r->scale() == 0 || r->mantissa() % 10 != 0) << a.to_string();
    } else {
      // Inexact: no digit more would have fitted.
      ASSERT_TRUE(r->scale() == 28 || ToMpz(r->mantissa()) * 10 + 9 >= kLimit) << a.to_string();
    }

    // Powers whose exact value fits are exact, at the sum of the scales.
    const Decimal base = *Decimal::from_parts(g.upto(1) == 1, g.bits(g.upto(40)),
                                              static_cast<std::uint32_t>(g.upto(6)));
    const int n = g.upto(12);
    mpq_class exact = 1;
    for (int k = 0; k < n; ++k) exact *= Value(base);
    const unsigned scale = base.scale() * static_cast<unsigned>(n);
    auto p = base.pow(n);
    if (scale <= 28) {
      const mpz_class mant = ToMpz(base.mantissa());
      mpz_class mn;
      mpz_pow_ui(mn.get_mpz_t(), mant.get_mpz_t(), static_cast<unsigned long>(n));
      if (mn < kLimit) {
        Expected e;
        e.mantissa = mn;
        e.scale = scale;
        e.negative = base.is_negative() && n % 2 == 1;
        ASSERT_TRUE(Same(e, p)) << base.to_string() << " ^ " << n << " = " << Describe(p);
      } else if (base.scale() == 0) {
        // An integer base has no fraction digits to give up, so a power of 2^96 or more has to
        // fail.
        ASSERT_FALSE(p.has_value()) << base.to_string() << " ^ " << n;
      }
    }
    // The bound has a relative part and an absolute one. The absolute part covers tiny powers,
    // which keep few significant digits at scale 28.
    if (p) {
      // Rounded or not, never far from the exact power.
      const mpq_class err = abs(Value(*p) - exact);
      ASSERT_TRUE(err <= abs(exact) / mpq_class(Pow10(20)) + mpq_class(1, Pow10(27)))
          << base.to_string() << " ^ " << n << " = " << p->to_string();
    }
  }
}

}  // namespace

// Integer powers of both signs are the exact power rounded once: a positive
// one at the scale of repeated multiplication (the scales summed, at most
// 28) as far as it fits, a negative one as the quotient 1 / x^-n is.
TEST(DecimalOracle, PowerRoundedOnce) {
  Gen g(8);
  for (int i = 0; i < kRounds; ++i) {
    const Decimal base = g.upto(3) == 0
                             ? *Decimal::from_parts(g.upto(1) == 1, g.bits(g.upto(40)),
                                                    static_cast<std::uint32_t>(g.upto(12)))
                             : g.decimal();
    const int n = g.upto(3) == 0 ? -1 - g.upto(8) : g.upto(12);
    mpq_class exact = 1;
    for (int k = 0; k < (n < 0 ? -n : n); ++k) exact *= Value(base);
    auto p = base.pow(n);
    // A negative power of zero has no value, and this must be settled before exact is inverted
    // below.
    if (n < 0 && exact == 0) {
      ASSERT_FALSE(p.has_value()) << base.to_string() << " ^ " << n;
      ASSERT_EQ(p.error(), DecimalError::DivisionByZero);
      continue;
    }
    if (n < 0) exact = 1 / exact;
    // Tests for != 0 because n % 2 is -1 for a negative odd n.
    const bool negative = base.is_negative() && n % 2 != 0;
    Expected e;
    if (n >= 0) {
      // The scale may come to 28 * 12 = 336, which Fit brings down to 28. Zeros stay here, so
      // 1.0^3 is 1.000, whereas the negative branch strips exact results and 2^-3 is 0.125.
      e = Fit(exact, static_cast<int>(base.scale()) * n, negative);
    } else {
      e = Fit(exact, 28, negative);
      StripIfExact(e, exact);
    }
    ASSERT_TRUE(Same(e, p)) << base.to_string() << " ^ " << n << " = " << Describe(p)
                            << ", expected " << Describe(e);
    bool inexact = false;
    auto q = base.pow(n, &inexact);
    if (q) {
      ASSERT_EQ(inexact, Value(*q) != exact) << base.to_string() << " ^ " << n;
    }
    // The binary64 of the same power is the nearest one: no neighbour is
    // closer, and a tie goes to the even significand.
    const double d = base.pow_to_double(n);
    // Zero, subnormal and infinite results are left out; an infinity could not be turned into a
    // rational either.
    if (exact == 0 || !std::isnormal(d)) continue;
    const mpq_class err = abs(mpq_class(d) - exact);
    for (const double other : {std::nextafter(d, HUGE_VAL), std::nextafter(d, -HUGE_VAL)}) {
      // The neighbour above the largest finite double is infinity, which has no exact value to
      // compare.
      if (!std::isfinite(other)) continue;
      const mpq_class err_other = abs(mpq_class(other) - exact);
      int exponent = 0;
      // frexp gives a fraction of magnitude 0.5 up to 1, and scaling by 2^53 makes the significand
      // a whole number whose parity decides ties.
      const bool even = std::fmod(std::ldexp(std::frexp(d, &exponent), 53), 2.0) == 0;
      ASSERT_TRUE(err < err_other || (err == err_other && even))
          << base.to_string() << " ^ " << n << " = " << d;
    }
  }
}
