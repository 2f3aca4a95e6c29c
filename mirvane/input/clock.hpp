// The clock the input decisions run on. Every step takes the instant from its
// caller, so tests drive them with a fake one.
#pragma once

#include <chrono>

namespace mirvane::input {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;

}  // namespace mirvane::input
