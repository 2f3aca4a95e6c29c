// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pulte::format::detail {

// Walks the span one sequence at a time: the lead byte gives the length and narrows the second
// byte's range, which is where overlongs, surrogates and values that are too high show up. An
// empty span is valid.
inline bool utf8_valido(std::span<const std::uint8_t> s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n;
    std::uint8_t min2 = 0x80, max2 = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) {
      n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 3;
      if (c == 0xe0) min2 = 0xa0;
      if (c == 0xed) max2 = 0x9f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 4;
      if (c == 0xf0) min2 = 0x90;
      if (c == 0xf4) max2 = 0x8f;
    } else {
      return false;
    }
    // Must come before the reads past i; i is below the size here, so the subtraction cannot wrap.
    if (s.size() - i < n) return false;
    if (s[i + 1] < min2 || s[i + 1] > max2) return false;
    for (std::size_t k = 2; k < n; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace pulte::format::detail
