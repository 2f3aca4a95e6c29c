#include "pulte/core/field25519.hpp"

namespace pulte::core::detail {

namespace {

__extension__ using u128 = unsigned __int128;

constexpr std::uint64_t kMask = (std::uint64_t{1} << 51) - 1;

// Brings every limb below 2^51 (plus a little in limb 0).
Fe carry(Fe a) {
  auto& v = a.v;
  for (int pass = 0; pass < 2; ++pass) {
    std::uint64_t c = 0;
    for (std::size_t i = 0; i < 5; ++i) {
      v[i] += c;
      c = v[i] >> 51;
      v[i] &= kMask;
    }
    v[0] += c * 19;
  }
  return a;
}

}  // namespace

Fe fe_from_bytes(const FeBytes& b) noexcept {
  std::uint64_t w[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t k = 0; k < 8; ++k) w[i] |= static_cast<std::uint64_t>(b[8 * i + k]) << (8 * k);
  }
  Fe r;
  r.v[0] = w[0] & kMask;
  r.v[1] = ((w[0] >> 51) | (w[1] << 13)) & kMask;
  r.v[2] = ((w[1] >> 38) | (w[2] << 26)) & kMask;
  r.v[3] = ((w[2] >> 25) | (w[3] << 39)) & kMask;
  r.v[4] = (w[3] >> 12) & kMask;
  return r;
}

FeBytes fe_to_bytes(const Fe& a) noexcept {
  Fe h = carry(a);
  auto& v = h.v;
  // q is 1 exactly when h >= p: then h - p = h + 19 - 2^255.
  std::uint64_t q = (v[0] + 19) >> 51;
  for (std::size_t i = 1; i < 5; ++i) q = (v[i] + q) >> 51;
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
  return carry(r);
}

Fe fe_sub(const Fe& a, const Fe& b) noexcept {
  // Adding 4p first keeps every limb from going below zero.
  static constexpr std::uint64_t k4p[5] = {0x1FFFFFFFFFFFB4, 0x1FFFFFFFFFFFFC, 0x1FFFFFFFFFFFFC,
                                           0x1FFFFFFFFFFFFC, 0x1FFFFFFFFFFFFC};
  const Fe ca = carry(a), cb = carry(b);
  Fe r;
  for (std::size_t i = 0; i < 5; ++i) r.v[i] = ca.v[i] + k4p[i] - cb.v[i];
  return carry(r);
}

Fe fe_neg(const Fe& a) noexcept { return fe_sub(Fe{}, a); }

Fe fe_mul(const Fe& x, const Fe& y) noexcept {
  const Fe a = carry(x), b = carry(y);
  const auto m = [](std::uint64_t p, std::uint64_t q) { return static_cast<u128>(p) * q; };
  const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const std::uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
  const std::uint64_t b1n = b1 * 19, b2n = b2 * 19, b3n = b3 * 19, b4n = b4 * 19;
  u128 t[5];
  t[0] = m(a0, b0) + m(a1, b4n) + m(a2, b3n) + m(a3, b2n) + m(a4, b1n);
  t[1] = m(a0, b1) + m(a1, b0) + m(a2, b4n) + m(a3, b3n) + m(a4, b2n);
  t[2] = m(a0, b2) + m(a1, b1) + m(a2, b0) + m(a3, b4n) + m(a4, b3n);
  t[3] = m(a0, b3) + m(a1, b2) + m(a2, b1) + m(a3, b0) + m(a4, b4n);
  t[4] = m(a0, b4) + m(a1, b3) + m(a2, b2) + m(a3, b1) + m(a4, b0);
  Fe r;
  u128 c = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    t[i] += c;
    r.v[i] = static_cast<std::uint64_t>(t[i]) & kMask;
    c = t[i] >> 51;
  }
  r.v[0] += static_cast<std::uint64_t>(c) * 19;
  return carry(r);
}

Fe fe_sq(const Fe& a) noexcept { return fe_mul(a, a); }

Fe fe_one() noexcept {
  Fe r;
  r.v[0] = 1;
  return r;
}

bool fe_equal(const Fe& a, const Fe& b) noexcept { return fe_to_bytes(a) == fe_to_bytes(b); }

bool fe_is_zero(const Fe& a) noexcept { return fe_to_bytes(a) == FeBytes{}; }

Fe fe_pow(const Fe& a, const FeBytes& e) noexcept {
  Fe r = fe_one();
  for (std::size_t bit = 256; bit-- > 0;) {
    r = fe_sq(r);
    if ((e[bit / 8] >> (bit % 8)) & 1) r = fe_mul(r, a);
  }
  return r;
}

}  // namespace pulte::core::detail
