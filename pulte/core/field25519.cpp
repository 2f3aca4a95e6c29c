/*
 * Arithmetic modulo p = 2^255 - 19 on five limbs of 51 bits, least significant first, so limb i
 * weighs 2^(51i). Limbs may run slightly over 51 bits between operations, and one value can have
 * several limb forms. fe_to_bytes brings a value to its single form below p, which is why the
 * comparisons go through it.
 */
#include "pulte/core/field25519_p.hpp"

namespace pulte::core::detail {

namespace {

__extension__ using u128 = unsigned __int128;

constexpr std::uint64_t kMask = (std::uint64_t{1} << 51) - 1;

// Brings every limb below 2^51 (plus a little in limb 0).
Fe carry(Fe a) {
  auto& v = a.v;
  // The first pass can push limb 0 past 51 bits again when it folds the top carry; the second
  // carries that on.
  for (int pass = 0; pass < 2; ++pass) {
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      v[i] += c;
      c = v[i] >> 51;
      v[i] &= kMask;
    }
    // What passes limb 4 weighs 2^255, which equals 19 modulo p.
    v[0] += c * 19;
  }
  return a;
}

// Widening one factor first keeps the full product; a 64-bit multiplication would drop its upper
// half.
inline u128 m(std::uint64_t p, std::uint64_t q) { return static_cast<u128>(p) * q; }

// The five column sums of a product (each below 2^115 for limbs below 2^54)
// back to limbs below 2^52: 2^255 folds onto 19.
inline Fe reduce(u128 t0, u128 t1, u128 t2, u128 t3, u128 t4) {
  Fe r;
  // A sum below 2^115 leaves less than 2^64 after the shift, so the cast loses nothing; larger
  // limbs would break that.
  t1 += static_cast<std::uint64_t>(t0 >> 51);
  r.v[0] = static_cast<std::uint64_t>(t0) & kMask;
  t2 += static_cast<std::uint64_t>(t1 >> 51);
  r.v[1] = static_cast<std::uint64_t>(t1) & kMask;
  t3 += static_cast<std::uint64_t>(t2 >> 51);
  r.v[2] = static_cast<std::uint64_t>(t2) & kMask;
  t4 += static_cast<std::uint64_t>(t3 >> 51);
  r.v[3] = static_cast<std::uint64_t>(t3) & kMask;
  r.v[4] = static_cast<std::uint64_t>(t4) & kMask;
  // t4 >> 51 is below 2^64, times 19 it is not: fold in 128 bits.
  const u128 low = m(static_cast<std::uint64_t>(t4 >> 51), 19) + r.v[0];
  r.v[0] = static_cast<std::uint64_t>(low) & kMask;
  // `low` is below 2^69, so less than 2^18 moves into limb 1 and no further carry is needed.
  r.v[1] += static_cast<std::uint64_t>(low >> 51);
  return r;
}

}  // namespace

// Reads 32 little-endian bytes and rejects nothing: the bytes of p itself give an element equal to
// zero.
Fe fe_from_bytes(const FeBytes& b) noexcept {
  std::uint64_t w[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t k = 0; k < 8; ++k) w[i] |= static_cast<std::uint64_t>(b[8 * i + k]) << (8 * k);
  }
  Fe r;
  r.v[0] = w[0] & kMask;
  // Limb 1 joins the top 13 bits of the first word to the low 38 of the second; the next limbs
  // follow the same pattern.
  r.v[1] = ((w[0] >> 51) | (w[1] << 13)) & kMask;
  r.v[2] = ((w[1] >> 38) | (w[2] << 26)) & kMask;
  r.v[3] = ((w[2] >> 25) | (w[3] << 39)) & kMask;
  // The shift leaves 52 bits and the mask drops the highest, so bit 255 of the input is ignored.
  r.v[4] = (w[3] >> 12) & kMask;
  return r;
}

FeBytes fe_to_bytes(const Fe& a) noexcept {
  Fe h = carry(a);
  auto& v = h.v;
  // q is 1 exactly when h >= p: then h - p = h + 19 - 2^255.
  std::uint64_t q = (v[0] + 19) >> 51;
  for (std::size_t i = 1; i < 5; ++i) q = (v[i] + q) >> 51;
  // Adding 19 and dropping the final carry, worth 2^255, subtracts p. For h = p the carry runs
  // through all five limbs and leaves zeros.
  v[0] += 19 * q;
  std::uint64_t c = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    v[i] += c;
    c = v[i] >> 51;
    v[i] &= kMask;
  }
  const std::uint64_t w[4] = {v[0] | (v[1] << 51), (v[1] >> 13) | (v[2] << 38),
                              (v[2] >> 26) | (v[3] << 25), (v[3] >> 39) | (v[4] << 12)};
  FeBytes out{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t k = 0; k < 8; ++k) out[8 * i + k] = static_cast<std::uint8_t>(w[i] >> (8 * k));
  }
  return out;
}

Fe fe_add(const Fe& a, const Fe& b) noexcept {
  Fe r;
  for (std::size_t i = 0; i < 5; ++i) r.v[i] = a.v[i] + b.v[i];
  // Carrying at once keeps the sum within the limb bound that fe_mul relies on.
  return carry(r);
}

Fe fe_sub(const Fe& a, const Fe& b) noexcept {
  // Adding 4p first keeps every limb from going below zero.
  static constexpr std::uint64_t k4p[5] = {0x1FFFFFFFFFFFB4, 0x1FFFFFFFFFFFFC, 0x1FFFFFFFFFFFFC,
                                           0x1FFFFFFFFFFFFC, 0x1FFFFFFFFFFFFC};
  // Both operands are carried first so that the limbs of `b` stay below those of 4p, which are
  // near 2^53.
  const Fe ca = carry(a), cb = carry(b);
  Fe r;
  for (std::size_t i = 0; i < 5; ++i) r.v[i] = ca.v[i] + k4p[i] - cb.v[i];
  return carry(r);
}

Fe fe_neg(const Fe& a) noexcept { return fe_sub(Fe{}, a); }

Fe fe_mul(const Fe& a, const Fe& b) noexcept {
  const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const std::uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
  // A product such as a1 * b4 weighs 2^255 and wraps to limb 0 times 19. Limbs below 2^54 times 19
  // still fit in 64 bits.
  const std::uint64_t b1n = b1 * 19, b2n = b2 * 19, b3n = b3 * 19, b4n = b4 * 19;
  return reduce(m(a0, b0) + m(a1, b4n) + m(a2, b3n) + m(a3, b2n) + m(a4, b1n),
                m(a0, b1) + m(a1, b0) + m(a2, b4n) + m(a3, b3n) + m(a4, b2n),
                m(a0, b2) + m(a1, b1) + m(a2, b0) + m(a3, b4n) + m(a4, b3n),
                m(a0, b3) + m(a1, b2) + m(a2, b1) + m(a3, b0) + m(a4, b4n),
                m(a0, b4) + m(a1, b3) + m(a2, b2) + m(a3, b1) + m(a4, b0));
}

Fe fe_sq(const Fe& a) noexcept {
  // The cross products appear twice: 15 multiplications instead of 25.
  const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  // A doubled limb covers both orders of a product: d0 * a1 stands for a0 * a1 + a1 * a0.
  const std::uint64_t d0 = 2 * a0, d1 = 2 * a1, d2 = 2 * a2;
  const std::uint64_t a3n = 19 * a3, a4n = 19 * a4;
  return reduce(m(a0, a0) + m(d1, a4n) + m(d2, a3n), m(d0, a1) + m(d2, a4n) + m(a3, a3n),
                m(d0, a2) + m(a1, a1) + m(2 * a3, a4n), m(d0, a3) + m(d1, a2) + m(a4, a4n),
                m(d0, a4) + m(d1, a3) + m(a2, a2));
}

// Raises `a` to the power 2^n; n = 0 returns it unchanged.
Fe fe_sq_n(Fe a, int n) noexcept {
  for (int i = 0; i < n; ++i) a = fe_sq(a);
  return a;
}

Fe fe_pow22523(const Fe& z) noexcept {
  // 2^252 - 3 = (2^250 - 1) * 4 + 1, with 2^250 - 1 built from runs of ones
  // (2^5 - 1, 2^10 - 1, ... 2^250 - 1): 251 squarings and 11 multiplications.
  Fe t0 = fe_sq(z);                   // 2
  // Two squarings take exponent 2 to 8, and the factor z makes it 9.
  Fe t1 = fe_mul(z, fe_sq_n(t0, 2));  // 9
  t0 = fe_mul(t0, t1);                // 11
  // The exponents add up as 2 * 11 + 9 = 31.
  t0 = fe_mul(t1, fe_sq(t0));         // 2^5 - 1
  // Five squarings shift the run of ones left and the product fills the gap: 31 * 32 + 31 = 1023.
  // The steps below repeat this with longer runs.
  t0 = fe_mul(fe_sq_n(t0, 5), t0);    // 2^10 - 1
  t1 = fe_mul(fe_sq_n(t0, 10), t0);   // 2^20 - 1
  t1 = fe_mul(fe_sq_n(t1, 20), t1);   // 2^40 - 1
  t0 = fe_mul(fe_sq_n(t1, 10), t0);   // 2^50 - 1
  t1 = fe_mul(fe_sq_n(t0, 50), t0);   // 2^100 - 1
  t1 = fe_mul(fe_sq_n(t1, 100), t1);  // 2^200 - 1
  t0 = fe_mul(fe_sq_n(t1, 50), t0);   // 2^250 - 1
  return fe_mul(fe_sq_n(t0, 2), z);   // 2^252 - 3
}

Fe fe_one() noexcept {
  Fe r;
  r.v[0] = 1;
  return r;
}

bool fe_equal(const Fe& a, const Fe& b) noexcept { return fe_to_bytes(a) == fe_to_bytes(b); }

// Testing the limbs for zero would not do: fe_neg of zero leaves p in them, which fe_to_bytes
// reduces to 0.
bool fe_is_zero(const Fe& a) noexcept { return fe_to_bytes(a) == FeBytes{}; }

}  // namespace pulte::core::detail
