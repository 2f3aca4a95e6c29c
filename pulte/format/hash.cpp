/*
 * Passes the span to the platform's BLAKE3 and returns its digest unchanged.
 */
#include "pulte/format/hash.hpp"

#include "platform/blake3/blake3.hpp"

namespace pulte::format {

Resumen hash(std::span<const std::uint8_t> bytes) noexcept { return platform::blake3::hash(bytes); }

}  // namespace pulte::format
