// Arithmetic modulo 2^255 - 19, just enough to decode an Edwards point: five
// 51-bit limbs with 128-bit products. Private to pulte/core.
//
// Every Fe these functions return has limbs below 2^52; mul and sq accept
// limbs below 2^54, so a sum of two results may be multiplied directly.
#pragma once

#include <array>
#include <cstdint>

namespace pulte::core::detail {

struct Fe {
  std::array<std::uint64_t, 5> v{};
};

using FeBytes = std::array<std::uint8_t, 32>;

// Loads 255 bits little-endian; bit 255 is ignored.
Fe fe_from_bytes(const FeBytes& b) noexcept;
// The canonical encoding, fully reduced below p.
FeBytes fe_to_bytes(const Fe& a) noexcept;
Fe fe_add(const Fe& a, const Fe& b) noexcept;
Fe fe_sub(const Fe& a, const Fe& b) noexcept;
Fe fe_mul(const Fe& a, const Fe& b) noexcept;
Fe fe_sq(const Fe& a) noexcept;
// a squared n times: a^(2^n).
Fe fe_sq_n(Fe a, int n) noexcept;
Fe fe_neg(const Fe& a) noexcept;
Fe fe_one() noexcept;
bool fe_equal(const Fe& a, const Fe& b) noexcept;
bool fe_is_zero(const Fe& a) noexcept;
// z^((p - 5) / 8) = z^(2^252 - 3), the power behind square roots modulo p.
Fe fe_pow22523(const Fe& z) noexcept;

}  // namespace pulte::core::detail
