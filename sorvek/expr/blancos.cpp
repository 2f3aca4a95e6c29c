#include "sorvek/expr/blancos.hpp"

#include <unicode/uchar.h>

#include "sorvek/expr/utf8.hpp"

namespace sorvek::expr {

bool es_blanco(char32_t c) noexcept {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  if (c == utf8::kInvalido) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view recortar(std::string_view texto) noexcept {
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t i = inicio;
    if (!es_blanco(utf8::siguiente(texto, i))) break;
    inicio = i;
  }
  texto.remove_prefix(inicio);
  // From the end: find the start of the last scalar value and test it.
  while (!texto.empty()) {
    std::size_t inicio_ultimo = texto.size() - 1;
    while (inicio_ultimo > 0 && (static_cast<unsigned char>(texto[inicio_ultimo]) & 0xC0) == 0x80 &&
           texto.size() - inicio_ultimo < 4)
      --inicio_ultimo;
    std::size_t i = inicio_ultimo;
    const char32_t c = utf8::siguiente(texto, i);
    if (i != texto.size() || !es_blanco(c)) break;
    texto.remove_suffix(texto.size() - inicio_ultimo);
  }
  return texto;
}

}  // namespace sorvek::expr
