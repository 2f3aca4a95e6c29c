// The content hash of the environment: BLAKE3-256 of a byte span, in plain
// hashing mode (no key, no derivation context). Content names and identity ids
// are this hash.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pulte::format {

using Resumen = std::array<std::uint8_t, 32>;

// The 32-byte BLAKE3 digest of exactly `bytes`. Pure; cannot fail.
Resumen hash(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace pulte::format
