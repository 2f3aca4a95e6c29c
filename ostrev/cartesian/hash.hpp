// SipHash-1-3 with both keys zero: the hash behind the chart cache's key.
#pragma once

#include <cstdint>
#include <span>

namespace ostrev::cartesian {

std::uint64_t siphash13(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace ostrev::cartesian
