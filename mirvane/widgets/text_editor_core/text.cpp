/*
 * Classifies characters as word or white space, ASCII by direct comparison and the rest through
 * ICU's property lookups, and trims views with the same white-space test.
 */
#include "mirvane/widgets/text_editor_core/text.hpp"

#include <unicode/uchar.h>

namespace mirvane::widgets::text_editor_core::text {

bool is_word_char(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

// Both loops stop where the ends meet, so all-blank text gives an empty view; the result points
// into the caller's characters.
std::u32string_view trim_white_space(std::u32string_view s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && is_white_space(s[a])) ++a;
  while (b > a && is_white_space(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace mirvane::widgets::text_editor_core::text
