#include "sorvek/store/texto.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sorvek::store::detalle {

namespace {

// The ASCII blanks: the ones of the White_Space property below 0x80.
bool blanco_ascii(std::uint8_t b) noexcept { return b == ' ' || (b >= '\t' && b <= '\r'); }

}  // namespace

std::string_view recortar(std::string_view texto) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto n = static_cast<std::int32_t>(texto.size());
  std::int32_t ini = 0;
  while (ini < n) {
    // An ASCII byte is its own character: no decoding or property lookup.
    if (s[ini] < 0x80) {
      if (!blanco_ascii(s[ini])) break;
      ++ini;
      continue;
    }
    std::int32_t j = ini;
    UChar32 c = 0;
    U8_NEXT(s, j, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    ini = j;
  }
  std::int32_t fin = n;
  while (fin > ini) {
    if (s[fin - 1] < 0x80) {
      if (!blanco_ascii(s[fin - 1])) break;
      --fin;
      continue;
    }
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

std::optional<std::size_t> primer_byte_invalido(std::string_view texto) noexcept {
  const auto* s = reinterpret_cast<const std::uint8_t*>(texto.data());
  std::size_t i = 0;
  while (i < texto.size()) {
    // U8_NEXT takes 32-bit offsets: walk in pieces far below that bound, each
    // ending on a character boundary.
    const std::size_t trozo = std::min<std::size_t>(texto.size() - i, std::size_t{1} << 30);
    const auto n = static_cast<std::int32_t>(trozo);
    std::int32_t j = 0;
    while (j < n) {
      // Runs of ASCII, eight bytes at a time.
      std::uint64_t ocho = 0;
      if (n - j >= 8 && (std::memcpy(&ocho, s + i + j, 8), (ocho & 0x8080808080808080u) == 0)) {
        j += 8;
        continue;
      }
      const std::int32_t antes = j;
      UChar32 c = 0;
      U8_NEXT(s + i, j, n, c);
      if (c < 0) {
        // A sequence cut by the piece's end is read again whole in the next.
        if (trozo < texto.size() - i && n - antes < 4) {
          j = antes;
          break;
        }
        return i + static_cast<std::size_t>(antes);
      }
    }
    i += static_cast<std::size_t>(j);
  }
  return std::nullopt;
}

std::string texto_no_utf8(std::size_t byte) {
  return "el texto no es UTF-8 desde el byte " + std::to_string(byte) + " de la línea";
}

std::string_view sin_marca_de_orden(std::string_view texto) noexcept {
  constexpr std::string_view kMarca = "\xEF\xBB\xBF";
  if (texto.starts_with(kMarca)) texto.remove_prefix(kMarca.size());
  return texto;
}

}  // namespace sorvek::store::detalle
