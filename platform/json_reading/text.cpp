/*
 * Classifies white-space code points and quotes text for display, decoding UTF-8 one scalar at a
 * time; the two functions are independent and hold no state.
 */
#include "platform/json_reading/text.hpp"

#include <cstdint>
#include <cstdio>

#include "platform/utf8/utf8.hpp"

namespace platform::json_reading {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string debug_text(std::string_view s) {
  std::string out = "\"";
  char buf[16];
  for (std::size_t i = 0; i < s.size();) {
    // An ill-formed byte is shown alone, each byte of a bad sequence in turn.
    std::size_t offset = i;
    // On success decode moves offset past the sequence, so offset - i is its length in bytes.
    const auto read_ = platform::utf8::decode(s, offset);
    if (!read_) {
      // The cast through unsigned char keeps a signed char from being sign-extended: 0xFF prints
      // as \xFF, not \xFFFFFFFF.
      std::snprintf(buf, sizeof buf, "\\x%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(s[i])));
      out += buf;
      ++i;
      continue;
    }
    const char32_t c = *read_;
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
          // Copies the original bytes, so no re-encoding is needed.
          out.append(s.substr(i, offset - i));
        }
    }
    i = offset;
  }
  out += '"';
  return out;
}

}  // namespace platform::json_reading
