// Character tests and scans shared by the line lexers.
#pragma once

#include <unicode/uchar.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mirvane/widgets/text_editor_core/highlight.hpp"

namespace mirvane::widgets::text_editor_core::detail {

inline bool es_blanco(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

inline bool es_alfa(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_isUAlphabetic(static_cast<UChar32>(c));
}

inline bool es_digito_ascii(char32_t c) { return c >= '0' && c <= '9'; }
inline bool es_letra_ascii(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

inline bool es_alnum(char32_t c) {
  if (c < 0x80) return es_letra_ascii(c) || es_digito_ascii(c);
  return u_isUAlphabetic(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// A letter for the hand-written lexers: ASCII, or alphabetic from U+00AA.
inline bool inicia_palabra(char32_t c) { return es_letra_ascii(c) || (c >= 0xAA && es_alfa(c)); }

// Decodes valid UTF-8 into `out` (reused between lines).
void decodificar(std::string_view line, std::u32string& out);

// Where a string opened by the quote at `i` ends: past its closing quote, or
// the line's end. A backslash that is not the line's last character skips
// the character after it.
inline std::size_t fin_cadena(std::u32string_view line, std::size_t i, char32_t quote) {
  std::size_t k = i + 1;
  while (k < line.size()) {
    if (line[k] == '\\' && k + 1 < line.size()) {
      k += 2;
      continue;
    }
    if (line[k] == quote) return k + 1;
    ++k;
  }
  return line.size();
}

// Whether the pattern's characters (ASCII) occur at column i.
inline bool en(std::u32string_view line, std::size_t i, std::string_view pattern) {
  if (pattern.empty() || i > line.size() || line.size() - i < pattern.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (line[i + k] != static_cast<unsigned char>(pattern[k])) return false;
  }
  return true;
}

// Runs a line lexer over every line of the text. `lexer(chars, spans)` gets
// each line's characters and appends its spans; they are then gap-filled.
template <class F>
std::vector<std::vector<highlight::Span>> por_lineas(std::string_view text, F&& lexer) {
  const std::vector<std::string_view> lines = highlight::iterate_lines(text);
  std::vector<std::vector<highlight::Span>> out;
  out.reserve(lines.size());
  std::u32string chars;
  std::vector<highlight::Span> spans;
  for (const std::string_view line : lines) {
    decodificar(line, chars);
    spans.clear();
    lexer(std::u32string_view(chars), spans);
    out.push_back(highlight::fill_gaps(spans, chars.size()));
  }
  return out;
}

}  // namespace mirvane::widgets::text_editor_core::detail
