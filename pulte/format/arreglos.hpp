// Fixed byte arrays carried raw by the shared records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pulte::format {

using Bytes8 = std::array<std::uint8_t, 8>;
using Bytes20 = std::array<std::uint8_t, 20>;
using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;
using ByteVec = std::vector<std::uint8_t>;

}  // namespace pulte::format
