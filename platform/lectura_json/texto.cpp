/*
 * Classifies white space, decodes UTF-8 one character at a time, and builds a quoted, escaped form
 * of a text. The quoting loop steps through its input by the length the decoder returns, and takes
 * a length of 0 to mean a malformed byte. The functions share no state.
 */
#include "platform/lectura_json/texto.hpp"

#include <cstdint>
#include <cstdio>

namespace platform::lectura_json {

bool es_espacio_blanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Needs i < s.size(), since the lead byte is read before any check. On failure it returns 0 and
// leaves out untouched.
std::size_t decodificar_utf8(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c0 = b(i);
  std::size_t n = 0;
  char32_t cp = 0;
  if (c0 < 0x80) {
    out = c0;
    return 1;
  } else if (c0 >= 0xC2 && c0 <= 0xDF) {
    // Leads 0xC0 and 0xC1 could only start overlong forms, so they are refused below. Example: C3
    // B1 gives 0x03, then 0x03 << 6 | 0x31 = U+00F1.
    n = 2;
    cp = c0 & 0x1Fu;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    n = 3;
    cp = c0 & 0x0Fu;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    n = 4;
    cp = c0 & 0x07u;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  out = cp;
  return n;
}

std::string debug_texto(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const std::size_t n = decodificar_utf8(s, i, c);
    if (n == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(s[i])));
      out += buf;
      // Skips one byte only, so that a valid character right after it still decodes: E2 61 gives
      // \xE2 and then a.
      ++i;
      continue;
    }
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

}  // namespace platform::lectura_json
