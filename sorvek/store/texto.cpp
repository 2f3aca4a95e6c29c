#include "sorvek/store/texto.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace sorvek::store::detalle {

std::string_view recortar(std::string_view texto) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto n = static_cast<std::int32_t>(texto.size());
  std::int32_t ini = 0;
  while (ini < n) {
    std::int32_t j = ini;
    UChar32 c = 0;
    U8_NEXT(s, j, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    ini = j;
  }
  std::int32_t fin = n;
  while (fin > ini) {
    // Back to the lead byte of the last character, then read it forwards.
    std::int32_t j = fin - 1;
    while (j > ini && (s[j] & 0xC0) == 0x80) --j;
    const std::int32_t inicio = j;
    UChar32 c = 0;
    U8_NEXT(s, j, fin, c);
    if (c < 0 || j != fin || !u_isUWhiteSpace(c)) break;
    fin = inicio;
  }
  return texto.substr(static_cast<std::size_t>(ini), static_cast<std::size_t>(fin - ini));
}

}  // namespace sorvek::store::detalle
