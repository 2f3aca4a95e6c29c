// Arithmetic modulo 2^255 - 19, just enough to decode an Edwards point: five
// 51-bit limbs with 128-bit products. Private to pulte/core.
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
Fe fe_neg(const Fe& a) noexcept;
Fe fe_one() noexcept;
bool fe_equal(const Fe& a, const Fe& b) noexcept;
bool fe_is_zero(const Fe& a) noexcept;
// a raised to the power `e` (little-endian bytes).
Fe fe_pow(const Fe& a, const FeBytes& e) noexcept;

}  // namespace pulte::core::detail
