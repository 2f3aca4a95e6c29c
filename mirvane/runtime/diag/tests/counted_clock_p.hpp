// A steady clock that counts its reads.
#pragma once

#include <chrono>

struct CountingClock {
  using time_point = std::chrono::steady_clock::time_point;
  static inline int reads = 0;
  static time_point now() {
    ++reads;
    return std::chrono::steady_clock::now();
  }
};
