#include <unicode/uchar.h>

#include "platform/utf8/utf8.hpp"
#include "sorvek/store/texto_p.hpp"

namespace sorvek::store::detail {

namespace {

// The ASCII blanks, the ones of the White_Space property below 0x80, decide
// without a property lookup.
bool blanco(std::optional<char32_t> c) noexcept {
  if (!c) return false;
  if (*c < 0x80) return *c == ' ' || (*c >= '\t' && *c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(*c));
}

}  // namespace

std::string_view recortar(std::string_view texto) noexcept {
  // A byte below 0x80 is a whole character at either end: most lines are
  // told apart without decoding.
  const auto ascii = [&](std::size_t i) { return static_cast<unsigned char>(texto[i]) < 0x80; };
  std::size_t ini = 0;
  while (ini < texto.size()) {
    if (ascii(ini)) {
      if (!blanco(static_cast<char32_t>(texto[ini]))) break;
      ++ini;
      continue;
    }
    std::size_t j = ini;
    if (!blanco(platform::utf8::decode(texto, j))) break;
    ini = j;
  }
  std::size_t fin = texto.size();
  while (fin > ini) {
    if (ascii(fin - 1)) {
      if (!blanco(static_cast<char32_t>(texto[fin - 1]))) break;
      --fin;
      continue;
    }
    std::size_t i = fin;
    if (!blanco(platform::utf8::decode_before(texto, i))) break;
    fin = i;
  }
  return texto.substr(ini, fin - ini);
}

std::optional<std::size_t> primer_byte_invalido(std::string_view texto) noexcept {
  const std::size_t n = platform::utf8::valid_length(texto);
  if (n == texto.size()) return std::nullopt;
  return n;
}

std::string texto_no_utf8(std::size_t byte) {
  return "el texto no es UTF-8 desde el byte " + std::to_string(byte) + " de la línea";
}

std::string_view sin_marca_de_orden(std::string_view texto) noexcept {
  constexpr std::string_view kMarca = "\xEF\xBB\xBF";
  if (texto.starts_with(kMarca)) texto.remove_prefix(kMarca.size());
  return texto;
}

}  // namespace sorvek::store::detail
