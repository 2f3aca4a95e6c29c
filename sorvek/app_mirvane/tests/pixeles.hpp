#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sorvek::app_mirvane::prueba {

// Bytes that differ between two images of one size. Equal images, the usual
// case, are compared in one call: counted byte by byte, unoptimised, they were
// much of a painting test's time.
inline std::size_t bytes_distintos(std::span<const std::uint8_t> a,
                                   std::span<const std::uint8_t> b) {
  if (std::equal(a.data(), a.data() + a.size(), b.data(), b.data() + b.size())) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace sorvek::app_mirvane::prueba
