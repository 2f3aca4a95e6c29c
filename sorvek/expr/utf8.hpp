// UTF-8 decoding and encoding shared by the component's text code (private).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvek::expr::utf8 {

inline constexpr char32_t kInvalido = 0xFFFFFFFF;

// Decodes the scalar value at `i` and advances `i` past it; an ill-formed
// sequence (overlong, surrogate, beyond U+10FFFF, truncated) gives kInvalido
// and advances by one byte.
inline char32_t siguiente(std::string_view s, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t n;
  char32_t cp;
  char32_t minimo;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, minimo = 0x10000;
  } else {
    ++i;
    return kInvalido;
  }
  if (s.size() - i < n) {
    ++i;
    return kInvalido;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kInvalido;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalido;
  }
  i += n;
  return cp;
}

inline bool valido(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();)
    if (siguiente(s, i) == kInvalido) return false;
  return true;
}

inline void anadir(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace sorvek::expr::utf8
