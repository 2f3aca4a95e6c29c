// Shared helpers of the identity tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pulte/core/keypair.hpp"

namespace prueba {

// Fills the whole seed with n, so a test can name a signer by a small number and rebuild the same
// pair anywhere.
inline pulte::core::Keypair par(std::uint8_t n) {
  pulte::core::Semilla s{};
  s.fill(n);
  return pulte::core::Keypair::from_seed(s);
}

inline std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Needs at least 2 * N lowercase hex digits and checks neither: "9d" gives 9 * 16 + 13 = 157.
template <std::size_t N>
std::array<std::uint8_t, N> de_hex(std::string_view h) {
  std::array<std::uint8_t, N> a{};
  auto d = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  for (std::size_t i = 0; i < N; ++i) {
    a[i] = static_cast<std::uint8_t>(d(h[2 * i]) * 16 + d(h[2 * i + 1]));
  }
  return a;
}

}  // namespace prueba
