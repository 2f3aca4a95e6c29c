#include "sorvek/core/texto.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "sorvek/expr/error.hpp"

namespace sorvek::core::detalle {

char32_t siguiente(std::string_view s, std::size_t& i) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  auto j = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(p, j, n, c);
  i = static_cast<std::size_t>(j);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

char32_t anterior(std::string_view s, std::size_t fin) noexcept {
  // Back over continuation bytes (at most three), then decode forward.
  std::size_t i = fin;
  int pasos = 0;
  do {
    --i;
    ++pasos;
  } while (i > 0 && pasos < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
  std::size_t j = i;
  const char32_t c = siguiente(s, j);
  return j == fin ? c : U'\uFFFD';
}

std::string_view recortar(std::string_view texto) noexcept {
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t j = ini;
    char32_t c = siguiente(texto, j);
    if (!u_isUWhiteSpace(static_cast<UChar32>(c))) break;
    ini = j;
  }
  std::size_t fin = texto.size();
  while (fin > ini) {
    std::size_t i = fin;
    do {
      --i;
    } while (i > ini && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80);
    std::size_t j = i;
    const char32_t c = siguiente(texto, j);
    if (j != fin || !u_isUWhiteSpace(static_cast<UChar32>(c))) break;
    fin = i;
  }
  return texto.substr(ini, fin - ini);
}

bool es_de_palabra(char32_t c) noexcept {
  if (c == U'_') return true;
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string citado(std::string_view texto) {
  std::string s;
  expr::escribir_citado(s, texto);
  return s;
}

}  // namespace sorvek::core::detalle
