// Ed25519 signature verification (pure Ed25519, SHA-512, no context).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/result/result.hpp"
#include "pulte/core/error.hpp"

namespace pulte::core {

using PublicKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// Checks `signature` (R then S) over exactly `message` against `public_key`.
// InvalidPublicKey when the key does not decode to a curve point; otherwise
// InvalidSignature unless S < L and [S]B - [k]A encodes to R. Small-order keys
// and R are not refused for that alone. Pure and thread-safe.
// Takes `PublicKey` and `Signature` arrays as well as fixed-size views into a
// larger buffer.
platform::Result<void, PulteError> verify_signature(
    std::span<const std::uint8_t, 32> public_key, std::span<const std::uint8_t> message,
    std::span<const std::uint8_t, 64> signature) noexcept;

// Whether the 32 bytes decode to a point of the curve: y below 2^255 - 19, a
// square root exists for x, and x = 0 does not carry the sign bit.
bool decodes_to_point(std::span<const std::uint8_t, 32> public_key) noexcept;

}  // namespace pulte::core
