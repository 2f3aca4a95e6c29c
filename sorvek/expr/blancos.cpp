/*
 * Trims white space by whole code points, using the same test at both ends, and returns a view
 * into the caller's text.
 */
#include <unicode/uchar.h>

#include "platform/utf8/utf8.hpp"
#include "sorvek/expr/blancos_p.hpp"

namespace sorvek::expr::detail {

bool es_blanco(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view recortar(std::string_view texto) noexcept {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t i = inicio;
    // Malformed bytes become the replacement character, which is not white space, so trimming
    // stops there.
    if (!es_blanco(platform::utf8::decode(texto, i).value_or(platform::utf8::kReplacement))) break;
    inicio = i;
  }
  texto.remove_prefix(inicio);
  // From the end: find the start of the last scalar value and test it.
  while (!texto.empty()) {
    // decode_before moves this back to where the last character starts.
    std::size_t inicio_ultimo = texto.size();
    const auto c = platform::utf8::decode_before(texto, inicio_ultimo);
    if (!c || !es_blanco(*c)) break;
    texto.remove_suffix(texto.size() - inicio_ultimo);
  }
  return texto;
}

}  // namespace sorvek::expr::detail
