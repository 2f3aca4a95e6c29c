// A steady clock that counts its reads.
#pragma once

#include <chrono>

struct RelojContado {
  using time_point = std::chrono::steady_clock::time_point;
  static inline int lecturas = 0;
  static time_point now() {
    ++lecturas;
    return std::chrono::steady_clock::now();
  }
};
