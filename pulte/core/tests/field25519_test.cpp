// The field arithmetic against GMP, modulo 2^255 - 19.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <random>

#include "pulte/core/field25519_p.hpp"

namespace {

using pulte::core::detail::Fe;
using pulte::core::detail::FeBytes;
namespace f = pulte::core::detail;

const mpz_class kP = (mpz_class(1) << 255) - 19;

// Horner's rule in radix 2^51: each step multiplies the running sum by 2^51 and adds the next
// limb, so the result is v[0] + v[1] * 2^51 + ... + v[4] * 2^204. It may be p or more, so callers
// pass it through mod before comparing.
mpz_class value(const Fe& a) {
  // The limbs as an integer, not yet reduced: checks the limbs too, not only bytes.
  mpz_class v = 0;
  // The decrement sits in the condition, so the body sees 4 down to 0 and does not use the
  // unsigned index after it wraps.
  for (std::size_t i = 5; i-- > 0;) {
    v <<= 51;
    v += mpz_class(static_cast<unsigned long>(a.v[i]));
  }
  return v;
}

// Reads the value back through fe_to_bytes. No GMP reduction is applied here, so comparing it with
// a mod() result also fails if the encoding is right modulo p but not below p.
mpz_class reduced(const Fe& a) {
  const FeBytes b = f::fe_to_bytes(a);
  mpz_class v;
  // Order -1 puts the least significant byte first, matching the little-endian encoding.
  mpz_import(v.get_mpz_t(), b.size(), -1, 1, 0, 0, b.data());
  return v;
}

// GMP's % keeps the sign of the dividend: -5 % kP is -5, which the addition turns into kP - 5.
// Differences and negations below depend on this.
mpz_class mod(const mpz_class& v) {
  mpz_class r = v % kP;
  if (r < 0) r += kP;
  return r;
}

// Limbs within what the functions promise to return.
void expect_bounded(const Fe& a) {
  // One bit of slack over the 51-bit radix: a limb may carry a small excess, but must stay below
  // 2^52.
  for (std::uint64_t l : a.v) EXPECT_LT(l, std::uint64_t{1} << 52);
}

FeBytes random_bytes(std::mt19937_64& rng) {
  FeBytes b{};
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Fe limbs(std::uint64_t l) {
  Fe a;
  a.v.fill(l);
  return a;
}

TEST(Field25519, OperationsMatchGmp) {
  // A fixed seed gives the same inputs on each run, so the index printed on failure identifies the
  // case.
  std::mt19937_64 rng(25519);
  std::vector<Fe> inputs = {
      f::fe_from_bytes(FeBytes{}),
      f::fe_one(),
      // p - 1, p and 2^255 - 1: bit 255 is dropped, so these are at or near p.
      f::fe_from_bytes({0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}),
      f::fe_from_bytes({0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f}),
      f::fe_from_bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
      // The largest limbs mul and sq accept, and the largest any result has.
      limbs((std::uint64_t{1} << 54) - 1),
      limbs((std::uint64_t{1} << 52) - 1),
  };
  // With the seven hand-picked values above this makes 207 inputs.
  for (int i = 0; i < 200; ++i) inputs.push_back(f::fe_from_bytes(random_bytes(rng)));
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Fe& a = inputs[i];
    // 7 and 207 share no factor, so each input serves exactly once as b. For example i = 0 pairs
    // with 3, and i = 34 with itself, since 241 % 207 = 34.
    const Fe& b = inputs[(i * 7 + 3) % inputs.size()];
    const mpz_class va = value(a), vb = value(b);
    const Fe prod = f::fe_mul(a, b);
    const Fe sq = f::fe_sq(a);
    expect_bounded(prod);
    expect_bounded(sq);
    // Checks the raw limbs modulo p; the next line checks the encoded bytes, so a fault in
    // fe_to_bytes can be told from one in fe_mul.
    EXPECT_EQ(mod(value(prod)), mod(va * vb)) << i;
    EXPECT_EQ(reduced(prod), mod(va * vb)) << i;
    EXPECT_EQ(reduced(sq), mod(va * va)) << i;
    // The sum, difference and negation are compared by value here, without a bound on their limbs.
    EXPECT_EQ(reduced(f::fe_add(a, b)), mod(va + vb)) << i;
    EXPECT_EQ(reduced(f::fe_sub(a, b)), mod(va - vb)) << i;
    EXPECT_EQ(reduced(f::fe_neg(a)), mod(-va)) << i;
    // The exponent is (p - 5) / 8 = (2^255 - 24) / 8 = 2^252 - 3, the power used when taking
    // square roots modulo p.
    mpz_class e = (mpz_class(1) << 252) - 3;
    mpz_class want;
    const mpz_class base = mod(va);
    mpz_powm(want.get_mpz_t(), base.get_mpz_t(), e.get_mpz_t(), kP.get_mpz_t());
    const Fe pw = f::fe_pow22523(a);
    expect_bounded(pw);
    EXPECT_EQ(reduced(pw), want) << i;
    // Five squarings raise a to the power 2^5 = 32, the exponent given to GMP below.
    const Fe sq5 = f::fe_sq_n(a, 5);
    mpz_class want5;
    const mpz_class e5 = 32;
    mpz_powm(want5.get_mpz_t(), base.get_mpz_t(), e5.get_mpz_t(), kP.get_mpz_t());
    EXPECT_EQ(reduced(sq5), want5) << i;
  }
}

// Results fed back in, as the square-root chain does, keep their bounds and values.
TEST(Field25519, LongChainsStayExact) {
  std::mt19937_64 rng(7);
  Fe x = f::fe_from_bytes(random_bytes(rng));
  mpz_class vx = mod(value(x));
  for (int i = 0; i < 2000; ++i) {
    const Fe y = f::fe_from_bytes(random_bytes(rng));
    const mpz_class vy = value(y);
    switch (rng() % 4) {
      case 0:
        // The comma runs the field step first and then its GMP mirror. Both read the values from
        // before this round, so x and vx stay in step.
        x = f::fe_mul(x, y), vx = mod(vx * vy);
        break;
      case 1:
        x = f::fe_sq(x), vx = mod(vx * vx);
        break;
      case 2:
        // The sum goes straight into fe_mul without a bound check, so this covers a product whose
        // first operand is an fe_add result.
        x = f::fe_mul(f::fe_add(x, y), x), vx = mod((vx + vy) * vx);
        break;
      case 3:
        x = f::fe_sub(x, y), vx = mod(vx - vy);
        break;
    }
    expect_bounded(x);
    // ASSERT, not EXPECT: x feeds the next round, so after one mismatch the later ones would say
    // nothing new.
    ASSERT_EQ(reduced(x), vx) << i;
  }
}

}  // namespace
