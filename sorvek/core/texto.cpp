/*
 * Trims, classifies and quotes UTF-8 text; trimming moves inward by whole code points and returns
 * a view into the caller's bytes, which must outlive it.
 */
#include <unicode/uchar.h>

#include "platform/utf8/utf8.hpp"
#include "sorvek/core/texto_p.hpp"
#include "sorvek/expr/error.hpp"

namespace sorvek::core::detail {

std::string_view recortar(std::string_view texto) noexcept {
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t j = ini;
    const auto c = platform::utf8::decode(texto, j);
    // A failed decode also stops the trim, so malformed bytes stay in the result.
    if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
    ini = j;
  }
  std::size_t fin = texto.size();
  // Stopping at `ini` makes all-white text come out empty.
  while (fin > ini) {
    std::size_t i = fin;
    const auto c = platform::utf8::decode_before(texto, i);
    if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
    fin = i;
  }
  return texto.substr(ini, fin - ini);
}

bool es_de_palabra(char32_t c) noexcept {
  if (c == U'_') return true;
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(u);
  // U+00B2 is an other-number, so `menciona` finds no "m" in "m²".
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string citado(std::string_view texto) {
  std::string s;
  expr::escribir_citado(s, texto);
  return s;
}

}  // namespace sorvek::core::detail
