// Private to platform/decimal: the sum or difference of two operands whose
// alignment to a common scale does not fit 128 bits, rounded without ever
// forming the wide value.
#pragma once

#include <optional>

#include "platform/decimal/decimal.hpp"

namespace platform::decimal::detail {

struct Aligned {
  Uint128 mantissa;  // below 2^96
  int dropped;       // digits dropped from the common scale
};

// n = big × 10^shift + small, or big × 10^shift - small when `subtract` (then
// big × 10^shift must exceed small), for big and small below 2^96 and shift
// from 1 to `scale` (at most 28). Returns n rounded half to even at the
// largest scale of at most `scale` whose mantissa fits 96 bits, or none when
// even scale 0 cannot hold it.
std::optional<Aligned> add_aligned(Uint128 big, int shift, Uint128 small, bool subtract,
                                   int scale) noexcept;

}  // namespace platform::decimal::detail
