// Hand-picked cases: scales, halves to even, overflow, negative zero, text.
#include "platform/decimal/decimal.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using platform::Decimal;
using platform::DecimalError;

// Pins Decimal's behaviour with literal cases. Most tests read operands from text through D, run
// one operation and turn the result or its error into a string with Show, then compare strings.
// That checks the scale and the sign of zero along with the value, so 3 does not pass for 3.00.
// PartsAndText and the integer and binary64 tests also build values without parsing, so a parsing
// mistake can be told apart from an arithmetic one. The value below is the largest mantissa and
// has 29 digits.
constexpr const char* kMax = "79228162514264337593543950335";  // 2^96 - 1

// Reads a literal that is expected to be valid. Bad text is recorded as a failure and replaced by
// a default Decimal, so the remaining rows still run.
Decimal D(const char* text) {
  auto d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

// The text of a result, or "error: <kind>".
std::string Show(const platform::Result<Decimal, DecimalError>& r) {
  if (r) return r->to_string();
  return std::string("error: ") + platform::texto(r.error());
}
// Must keep the same prefix as Show, because tables compare the two strings directly.
std::string Err(DecimalError e) { return std::string("error: ") + platform::texto(e); }

const std::string kOverflow = Err(DecimalError::Overflow);
const std::string kDivZero = Err(DecimalError::DivisionByZero);

// expected is a std::string so that a row can hold a literal, kMax or one of the prepared error
// strings.
struct BinaryCase {
  const char* a;
  char op;
  const char* b;
  std::string expected;
};

TEST(Decimal, ArithmeticTable) {
  // Rows near the limit turn on rounding. kMax + 0.4 does not fit at scale 1, so it drops to scale
  // 0 and rounds back to kMax. kMax + 0.5 is a tie on an odd mantissa, goes up to 2^96 and
  // overflows; the even number just below kMax keeps its value with the same 0.5 added.
  const BinaryCase cases[] = {
      // Addition and subtraction: the larger scale.
      {"1.5", '+', "1.50", "3.00"},
      {"0.1", '+', "0.2", "0.3"},
      {"1", '+', "0.001", "1.001"},
      {"-1.5", '+', "1.5", "0.0"},
      {"-0", '+', "-0", "-0"},
      {"-0", '+', "0", "0"},
      {"-0.00", '+', "-0", "-0.00"},
      {"1.5", '-', "1.50", "0.00"},
      {"-0", '-', "0", "-0"},
      {"0", '-', "-0", "0"},
      {"0", '-', "0", "0"},
      {"2", '-', "3.25", "-1.25"},
      {kMax, '+', "1", kOverflow},
      {"-79228162514264337593543950335", '-', "1", kOverflow},
      {kMax, '+', "0.4", kMax},
      {kMax, '+', "0.5", kOverflow},  // rounds to 2^96
      {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334"},
      {"7922816251426433759354395033.5", '+', "0.05", "7922816251426433759354395034"},
      {"7922816251426433759354395033.5", '+', "0.04", "7922816251426433759354395033.5"},
      {"1", '+', "0.0000000000000000000000000001", "1.0000000000000000000000000001"},
      {"10", '+', "0.0000000000000000000000000001", "10.000000000000000000000000000"},
      // Multiplication: the sum of scales, at most 28.
      {"1.5", '*', "1.50", "2.250"},
      {"2.5", '*', "-4", "-10.0"},
      {"-0", '*', "5", "-0"},
      {"0", '*', "-1.5", "-0.0"},
      {"0.0000000000001", '*', "0.0000000000001", "0.00000000000000000000000001"},
      {"1e-20", '*', "1e-20", "0.0000000000000000000000000000"},
      {"0.000000000000015", '*', "0.00000000000001", "0.0000000000000000000000000002"},
      {"0.000000000000025", '*', "0.00000000000001", "0.0000000000000000000000000002"},
      {"0.000000000000035", '*', "0.00000000000001", "0.0000000000000000000000000004"},
      {kMax, '*', "1.0", kMax},
      {kMax, '*', "2", kOverflow},
      {"18446744073709551616", '*', "2", "36893488147419103232"},
      {"39614081257132168796771975168", '*', "2", kOverflow},
      {"39614081257132168796771975168", '*', "1.5", "59421121885698253195157962752"},
      {"3.3333333333333333333333333333", '*', "3", "10.000000000000000000000000000"},
      {"2.3333333333333333333333333333", '*', "3", "6.9999999999999999999999999999"},
      {"1.0000000000000000000000000001", '*', "1.0000000000000000000000000001",
       "1.0000000000000000000000000002"},
      // Division: exact quotients at their smallest scale, others at the largest.
      {"10", '/', "4", "2.5"},
      {"1", '/', "8", "0.125"},
      {"1", '/', "3", "0.3333333333333333333333333333"},
      {"2", '/', "3", "0.6666666666666666666666666667"},
      {"100", '/', "3", "33.333333333333333333333333333"},
      {"1.00", '/', "1", "1"},
      {"100", '/', "1", "100"},
      {"1.5", '/', "0.5", "3"},
      {"-1", '/', "4", "-0.25"},
      {"0", '/', "5", "0"},
      {"0", '/', "-5", "-0"},
      {"1", '/', "0", kDivZero},
      {"0", '/', "0.00", kDivZero},
      {kMax, '/', "0.1", kOverflow},
      {kMax, '/', "1", kMax},
      {kMax, '/', "-1", "-79228162514264337593543950335"},
      {"1", '/', kMax, "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000001", '/', "2", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000003", '/', "2", "0.0000000000000000000000000002"},
      {"5", '/', "0.0000000000000000000000000001", "50000000000000000000000000000"},
      {"1000", '/', "250", "4"},
      {"6.0", '/', "2", "3"},
      {"6", '/', "0.02", "300"},
      {"-4.50", '/', "1.5", "-3"},
      {"10000000000000000000", '/', "0.000000001", "10000000000000000000000000000"},
      {"10000000000000000000", '/', "0.0000000001", kOverflow},
      // Remainder: truncating, sign of the dividend, the larger scale.
      {"7", '%', "3", "1"},
      {"-7", '%', "3", "-1"},
      {"7", '%', "-3", "1"},
      {"5.5", '%', "2", "1.5"},
      {"2", '%', "3.5", "2.0"},
      {"3", '%', "3", "0"},
      {"-3", '%', "3", "-0"},
      {"0", '%', "3", "0"},
      {"1", '%', "0", kDivZero},
      {kMax, '%', "0.7", "0.0"},
      {kMax, '%', "0.0000000000000000000000000003", "0.0000000000000000000000000000"},
      {"0.0000000000000000000000000001", '%', kMax, "0.0000000000000000000000000001"},
  };
  for (const auto& c : cases) {
    const Decimal a = D(c.a);
    const Decimal b = D(c.b);
    // The starting zero is a placeholder: all branches of the switch overwrite it.
    platform::Result<Decimal, DecimalError> r = Decimal();
    switch (c.op) {
      case '+':
        r = a.add(b);
        break;
      case '-':
        r = a.sub(b);
        break;
      case '*':
        r = a.mul(b);
        break;
      case '/':
        r = a.div(b);
        break;
      // Rows with '%' land here, as would any character not listed above, so a new operator needs
      // its own case.
      default:
        r = a.rem(b);
        break;
    }
    EXPECT_EQ(Show(r), c.expected) << c.a << " " << c.op << " " << c.b;
  }
}

TEST(Decimal, PowerTable) {
  struct Case {
    const char* base;
    // 64 bits wide so that both extremes of the exponent type can be given. The minimum has no
    // positive counterpart in the type, so it cannot simply be negated.
    std::int64_t exponent;
    std::string expected;
  };
  // A positive power sums the scales: 1.0^3 is 1.000, and 1.0^2000000000 stops at 28 places.
  // Exponents in the billions must still give an answer, whether 1, zero or overflow.
  // 0.5^-2000000000 overflows because it equals 2^2000000000, and 0^0 counts as 1.
  const Case cases[] = {
      {"2", 10, "1024"},
      {"2.5", 2, "6.25"},
      {"1.0", 3, "1.000"},
      {"-2", 3, "-8"},
      {"0", 0, "1"},
      {"1.5", 0, "1"},
      {"10", 28, "10000000000000000000000000000"},
      {"10", 29, kOverflow},
      {"1", 2000000000, "1"},
      {"-1", 2000000001, "-1"},
      {"2", 2000000000, kOverflow},
      {"1.0", 2000000000, "1.0000000000000000000000000000"},
      {"0.5", 2000000000, "0.0000000000000000000000000000"},
      {"1", std::numeric_limits<std::int64_t>::max(), "1"},
      {"1", std::numeric_limits<std::int64_t>::min(), "1"},
      {"2", -3, "0.125"},
      {"3", -1, "0.3333333333333333333333333333"},
      {"0", -1, kDivZero},
      {"0.5", -2000000000, kOverflow},
      {"1.1", 2, "1.21"},
      {"0.1", 28, "0.0000000000000000000000000001"},
      // Rounded once from the exact power (…222168 rounds up), not at every
      // squaring (…22215); a negative power from the exact power too (0.2^40
      // is 1.0995e-28, which rounds to 1e-28).
      {"896114.539279215", 3, "719599033163984023.90659022217"},
      {"0.2", -40, "9094947017729282379150390625"},
      {"-0.2", -39, "-1818989403545856475830078125"},
      // A base near 1 whose exact power is too long to round.
      {"1.0001", 100000, Err(DecimalError::Unrounded)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(D(c.base).pow(c.exponent)), c.expected) << c.base << " ^ " << c.exponent;
}

TEST(Decimal, SquareRoot) {
  // Exact roots take their smallest scale, so 4.00 gives 2. Others keep what fits: the root of
  // kMax is about 1.8e-15 below 2^48, which rounds to 2^48 at 14 places, and the zeros stay
  // because the root is inexact. Negative zero passes through, while -1 is an error.
  const std::pair<const char*, std::string> cases[] = {
      {"2.25", "1.5"},
      {"4.00", "2"},
      {"0", "0"},
      {"0.00", "0"},
      {"-0", "-0"},
      {"-1", Err(DecimalError::NegativeRoot)},
      {"2", "1.4142135623730950488016887242"},
      {"0.0001", "0.01"},
      {"1e-28", "0.00000000000001"},
      {"0.0000000000000000000000000002", "0.0000000000000141421356237310"},
      {kMax, "281474976710656.00000000000000"},
      {"1000000", "1000"},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(Show(D(x).sqrt()), expected) << x;
}

TEST(Decimal, RoundingToPlaces) {
  struct Case {
    const char* x;
    std::string floor, ceil, trunc, round0;
  };
  // The four results have scale 0, so 5.00 becomes 5. Halves go to the even neighbour in round0:
  // 2.5 gives 2 and 3.5 gives 4. A zero reached from below keeps its sign, so -0.5 gives -0 for
  // ceil, trunc and round0, but -1 for floor.
  const Case cases[] = {
      {"2.7", "2", "3", "2", "3"},
      {"-2.7", "-3", "-2", "-2", "-3"},
      {"2.5", "2", "3", "2", "2"},
      {"3.5", "3", "4", "3", "4"},
      {"-2.5", "-3", "-2", "-2", "-2"},
      {"-0.5", "-1", "-0", "-0", "-0"},
      {"-0.4", "-1", "-0", "-0", "-0"},
      {"0.5", "0", "1", "0", "0"},
      {"5.00", "5", "5", "5", "5"},
      {"-0", "-0", "-0", "-0", "-0"},
      {"7922816251426433759354395033.5", "7922816251426433759354395033",
       "7922816251426433759354395034", "7922816251426433759354395033",
       "7922816251426433759354395034"},
      {kMax, kMax, kMax, kMax, kMax},
  };
  for (const auto& c : cases) {
    const Decimal x = D(c.x);
    EXPECT_EQ(x.floor().to_string(), c.floor) << c.x;
    EXPECT_EQ(x.ceil().to_string(), c.ceil) << c.x;
    EXPECT_EQ(x.trunc().to_string(), c.trunc) << c.x;
    EXPECT_EQ(x.round(0).to_string(), c.round0) << c.x;
  }
  // A true tie in decimal: 267 is odd, so it becomes 268. The binary64 nearest to 2.675 lies
  // slightly below it and would round to 2.67.
  EXPECT_EQ(D("2.675").round(2).to_string(), "2.68");
  EXPECT_EQ(D("1.25").round(1).to_string(), "1.2");
  EXPECT_EQ(D("1.35").round(1).to_string(), "1.4");
  // The digits after the 5 count: 1.2501 is above the half, so it rounds up where 1.25 did not.
  EXPECT_EQ(D("1.2501").round(1).to_string(), "1.3");
  EXPECT_EQ(D("1.5").round(5).to_string(), "1.5");  // the scale is never raised
  // A tie between 0 and 1 in the 27th place goes to the even 0, and the zero keeps its 27 places.
  EXPECT_EQ(D("0.0000000000000000000000000005").round(27).to_string(),
            "0.000000000000000000000000000");
}

TEST(Decimal, Normalize) {
  EXPECT_EQ(D("1.500").normalize().to_string(), "1.5");
  // Normalizing drops the sign of zero as well as its scale, unlike the rounding functions, which
  // keep the sign.
  EXPECT_EQ(D("-0.00").normalize().to_string(), "0");
  // Zeros before the point stay, since removing them would need a negative scale.
  EXPECT_EQ(D("100").normalize().to_string(), "100");
  EXPECT_EQ(D("100.0").normalize().to_string(), "100");
  EXPECT_EQ(D("0.0000000000000000000000000010").normalize().to_string(),
            "0.000000000000000000000000001");
  EXPECT_EQ(D("-2.50").normalize().to_string(), "-2.5");
}

TEST(Decimal, Comparison) {
  // == compares values and identical compares parts, so the same pair is equal here and not
  // identical in the next line.
  EXPECT_EQ(D("1.5"), D("1.50"));
  EXPECT_FALSE(D("1.5").identical(D("1.50")));
  EXPECT_TRUE(D("1.5").identical(D("1.5")));
  // Zeros are equal whatever their sign or scale.
  EXPECT_EQ(D("-0"), D("0.000"));
  EXPECT_LT(D("1.5"), D("1.51"));
  EXPECT_LT(D("-2"), D("-1.99"));
  // The smallest negative step is still below zero, even when that zero is written as -0.
  EXPECT_LT(D("-0.0000000000000000000000000001"), D("-0"));
  // Both sides have the same mantissa at scales 0 and 28, so comparing mantissas alone would call
  // them equal. Written at scale 28 the left side is about 7.9e56, far past 128 bits.
  EXPECT_GT(D(kMax), D("7.9228162514264337593543950335"));
  EXPECT_GT(D("0.0000000000000000000000000001"), D("-79228162514264337593543950335"));
  EXPECT_GT(D(kMax), D("79228162514264337593543950334"));
  // Same scale, with mantissas that differ in the last unit; a comparison through double would see
  // no difference.
  EXPECT_LT(D("7.9228162514264337593543950334"), D("7.9228162514264337593543950335"));
  EXPECT_NE(D("1"), D("1.0000000000000000000000000001"));
  // Looks at the value and not the scale: 5.00 has two places and is still an integer.
  EXPECT_TRUE(D("5.00").is_integer());
  EXPECT_FALSE(D("5.01").is_integer());
}

TEST(Decimal, ParseTable) {
  // The scale is the digits after the point minus the exponent, not below 0: 1.50e1 has 2 - 1 = 1
  // and reads as 15.0, while 0.1e1 reads as 1. Past 28 places the value is rounded, so 5e-29 is a
  // tie that goes to zero and 1.5e-28 goes up to 2e-28. Exponents too long for a machine integer
  // must still give overflow or zero, and a zero mantissa stays zero under a huge one. In the long
  // rows a final 1, dozens of digits later, still breaks the tie.
  const std::pair<const char*, std::string> cases[] = {
      {"1.5", "1.5"},
      {"-0.25", "-0.25"},
      {"1e23", "100000000000000000000000"},
      {"2.5E-3", "0.0025"},
      {"7.", "7"},
      {".5", "0.5"},
      {"+3", "3"},
      {"007", "7"},
      {"1.5e1", "15"},
      {"1.50e1", "15.0"},
      {"0.1e1", "1"},
      {"123e-2", "1.23"},
      {"1E+2", "100"},
      {"1e-28", "0.0000000000000000000000000001"},
      {"1e-29", "0.0000000000000000000000000000"},
      {"5e-29", "0.0000000000000000000000000000"},
      {"1.5e-28", "0.0000000000000000000000000002"},
      {"0.12345678901234567890123456789", "0.1234567890123456789012345679"},
      {kMax, kMax},
      {"79228162514264337593543950335.4", kMax},
      {"7922816251426433759354395033.55", "7922816251426433759354395034"},
      {"79228162514264337593543950336", kOverflow},
      {"999999999999999999999999999999", kOverflow},
      {"1e29", kOverflow},
      {"1e999999999999999999999", kOverflow},
      {"1e-99999999999", "0.0000000000000000000000000000"},
      {"0e999999999999", "0"},
      {"0.000", "0.000"},
      {"0e-40", "0.0000000000000000000000000000"},
      {"-0", "-0"},
      {"-0.00", "-0.00"},
      {"0.00000000000000000000000000005000000000000000000000000000000000000000000000001",
       "0.0000000000000000000000000001"},
      {"0.000000000000000000000000000050000000000000000000000000000000000000000000000",
       "0.0000000000000000000000000000"},
      {"1.00000000000000000000000000000000000000000000000000000000000000000000000000001",
       "1.0000000000000000000000000000"},
      {"100000000000000000000000000000000000000000000000000000000000000000000000e-60",
       "100000000000.00000000000000000"},
      {"123456789012345678901234567890123456789012345678901234567890123456789e-60",
       "123456789.01234567890123456789"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Show(Decimal::parse(text)), expected) << text;

  // Covers missing digits, signs or points out of place, spaces, separators, hexadecimal, names of
  // special values, and a digit outside ASCII. These must be reported as InvalidText and not read
  // up to the first bad character.
  for (const char* bad :
       {"",    "-",   "+",    ".",   "-.",  "e5",    "1e",  "1e+", "1e-", "1.2.3", " 1",   "1 ",
        "1,5", "abc", "0x10", "inf", "nan", "1e5.5", "--1", "+-1", "1_0", "1e+x",  "1ee5", "١"}) {
    auto r = Decimal::parse(bad);
    // Stops the test if a text is accepted, because error() below is meaningful just for a failed
    // result.
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error(), DecimalError::InvalidText) << bad;
  }
}

TEST(Decimal, PartsAndText) {
  // Goes straight from parts to text, so these checks do not depend on parse.
  auto show = [](bool neg, platform::Uint128 m, std::uint32_t s) {
    return Show(Decimal::from_parts(neg, m, s));
  };
  EXPECT_EQ(show(false, 150, 2), "1.50");
  // The mantissa has fewer digits than the scale, so zeros must be filled in after the point as
  // well as before it.
  EXPECT_EQ(show(false, 5, 3), "0.005");
  EXPECT_EQ(show(false, 0, 2), "0.00");
  EXPECT_EQ(show(false, 0, 0), "0");
  EXPECT_EQ(show(true, 0, 0), "-0");
  EXPECT_EQ(show(true, 0, 2), "-0.00");
  EXPECT_EQ(show(false, 1, 28), "0.0000000000000000000000000001");
  EXPECT_EQ(show(false, 1000000000, 9), "1.000000000");
  EXPECT_EQ(show(false, 1000000000000000000, 0), "1000000000000000000");
  // Largest 96-bit mantissa, computed here instead of read from kMax.
  const platform::Uint128 max = (static_cast<platform::Uint128>(1) << 96) - 1;
  EXPECT_EQ(show(true, max, 28), "-7.9228162514264337593543950335");
  // 31 characters: the sign, one digit before the point, the point and 28 digits after it. A
  // mantissa of 1 at the same scale is padded to the same length.
  EXPECT_EQ(show(true, max, 28).size(), 31u);
  EXPECT_EQ(show(true, 1, 28).size(), 31u);
  // One past each limit: a mantissa of 2^96 here, and a scale of 29 in the next line.
  EXPECT_EQ(show(false, max + 1, 0), Err(DecimalError::InvalidParts));
  EXPECT_EQ(show(false, 1, 29), Err(DecimalError::InvalidParts));

  // The 32-bit words are passed lowest first. Their bit patterns differ, so swapped words would
  // show up in the accessors below.
  auto d = Decimal::from_parts(true, 0xFFFFFFFFu, 0x12345678u, 0x9ABCDEF0u, 7);
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(d->is_negative());
  EXPECT_EQ(d->lo(), 0xFFFFFFFFu);
  EXPECT_EQ(d->mid(), 0x12345678u);
  EXPECT_EQ(d->hi(), 0x9ABCDEF0u);
  EXPECT_EQ(d->scale(), 7u);
  // Fixes the layout: hi starts at bit 64, mid at bit 32 and lo at bit 0.
  EXPECT_EQ(d->mantissa(), (static_cast<platform::Uint128>(0x9ABCDEF0u) << 64) |
                               (static_cast<platform::Uint128>(0x12345678u) << 32) | 0xFFFFFFFFu);
  EXPECT_EQ(Show(Decimal::from_parts(false, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0)), kMax);
}

TEST(Decimal, Integers) {
  // The magnitude is 2^63, which does not fit a signed 64-bit integer, so the conversion cannot
  // just negate its argument.
  EXPECT_EQ(Decimal::from_int64(std::numeric_limits<std::int64_t>::min()).to_string(),
            "-9223372036854775808");
  EXPECT_EQ(Decimal::from_uint64(std::numeric_limits<std::uint64_t>::max()).to_string(),
            "18446744073709551615");
  // The fraction is cut off toward zero, so 2.7 gives 2 and -2.7 gives -2.
  EXPECT_EQ(D("2.7").to_int64(), 2);
  EXPECT_EQ(D("-2.7").to_int64(), -2);
  EXPECT_EQ(D("9223372036854775807").to_int64(), std::numeric_limits<std::int64_t>::max());
  // One past the maximum gives an empty result instead of a wrapped number. The negative side
  // reaches one further, so -9223372036854775808 below still converts.
  EXPECT_EQ(D("9223372036854775808").to_int64(), std::nullopt);
  EXPECT_EQ(D("-9223372036854775808").to_int64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(D("-9223372036854775809").to_int64(), std::nullopt);
  EXPECT_EQ(D(kMax).to_int64(), std::nullopt);
}

TEST(Decimal, Binary64) {
  EXPECT_EQ(D("0.1").to_double(), 0.1);
  EXPECT_EQ(D("1e23").to_double(), 1e23);
  // kMax needs 96 significant bits and a double has 53, so both sides round to 2^96.
  EXPECT_EQ(D(kMax).to_double(), 79228162514264337593543950335.0);
  EXPECT_EQ(D("0.3333333333333333333333333333").to_double(), 1.0 / 3.0);
  EXPECT_EQ(D("-2.5").to_double(), -2.5);
  // Checked with signbit because -0.0 == 0.0 is true and would not reveal a lost sign.
  EXPECT_TRUE(std::signbit(D("-0").to_double()));

  // The exact binary value is converted, not its short printed form: the double written 0.1 is
  // slightly larger, and its digits show at 28 places. The double 1e23 is really
  // 99999999999999991611392. 2^96 itself overflows, while the double just below it, 2^96 - 2^43,
  // fits. NaN and infinity are refused as NotFinite, and 1e-300 rounds to zero with 28 places.
  const std::pair<double, std::string> cases[] = {
      {0.1, "0.1000000000000000055511151231"},
      {2.5, "2.5"},
      {-0.375, "-0.375"},
      {1e23, "99999999999999991611392"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1e-300, "0.0000000000000000000000000000"},
      {std::nextafter(79228162514264337593543950336.0, 0.0), "79228162514264328797450928128"},
      {79228162514264337593543950336.0, kOverflow},
      {1e29, kOverflow},
      {std::numeric_limits<double>::quiet_NaN(), Err(DecimalError::NotFinite)},
      {-std::numeric_limits<double>::infinity(), Err(DecimalError::NotFinite)},
  };
  for (const auto& [v, expected] : cases) EXPECT_EQ(Show(Decimal::from_double(v)), expected) << v;
}

}  // namespace
