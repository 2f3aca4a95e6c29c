#include "sorvek/app_mirvane/linea.hpp"

#include <unicode/uchar.h>

#include <cstddef>

namespace sorvek::app_mirvane::linea {

namespace {

constexpr char32_t kMal = 0xFFFD;

// The code point at byte `i`, advancing `i`; U+FFFD and one byte for a
// malformed sequence.
char32_t siguiente(std::string_view s, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t minimo = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1Fu, minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0Fu, minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07u, minimo = 0x10000;
  } else {
    ++i;
    return kMal;
  }
  if (i + n > s.size()) {
    ++i;
    return kMal;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kMal;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kMal;
  }
  i += n;
  return cp;
}

bool es_blanco(char32_t c) noexcept {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool de_nombre(char32_t c) noexcept {
  if (c == U'_' || c == U'\'') return true;
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(u);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool es_nombre(std::string_view s) noexcept {
  if (s.empty() || (s.front() >= '0' && s.front() <= '9')) return false;
  for (std::size_t i = 0; i < s.size();) {
    if (!de_nombre(siguiente(s, i))) return false;
  }
  return true;
}

// Whether `texto` starts with `palabra` followed by at least one character,
// that character being white space.
bool abre_con(std::string_view texto, std::string_view palabra) noexcept {
  if (texto.size() <= palabra.size() || texto.substr(0, palabra.size()) != palabra) return false;
  std::size_t i = palabra.size();
  return es_blanco(siguiente(texto, i));
}

}  // namespace

std::string_view recortar(std::string_view texto) noexcept {
  std::size_t ini = 0;
  while (ini < texto.size()) {
    std::size_t j = ini;
    if (!es_blanco(siguiente(texto, j))) break;
    ini = j;
  }
  std::size_t fin = texto.size();
  while (fin > ini) {
    // Step back to the start of the last code point.
    std::size_t k = fin - 1;
    while (k > ini && (static_cast<unsigned char>(texto[k]) & 0xC0) == 0x80 && fin - k < 4) --k;
    std::size_t j = k;
    if (!es_blanco(siguiente(texto, j)) || j != fin) break;
    fin = k;
  }
  return texto.substr(ini, fin - ini);
}

Clase clasificar(std::string_view texto) {
  const std::string_view t = recortar(texto);
  if (t.empty()) return clase::Vacia{};

  for (std::string_view palabra : {std::string_view("unidad"), std::string_view("unit")}) {
    if (!abre_con(t, palabra)) continue;
    const std::string_view resto = recortar(t.substr(palabra.size()));
    const std::size_t igual = resto.find('=');
    if (igual == std::string_view::npos) break;
    return clase::Unidad{std::string(recortar(resto.substr(0, igual))),
                         std::string(recortar(resto.substr(igual + 1)))};
  }

  const std::size_t igual = t.find('=');
  if (igual != std::string_view::npos) {
    const std::string_view nombre = recortar(t.substr(0, igual));
    const bool doble = igual + 1 < t.size() && t[igual + 1] == '=';
    const bool comparacion =
        !nombre.empty() && std::string_view("<>!=").find(nombre.back()) != std::string_view::npos;
    if (!nombre.empty() && !doble && !comparacion && es_nombre(nombre)) {
      return clase::Nombrada{std::string(nombre), std::string(recortar(t.substr(igual + 1)))};
    }
  }
  return clase::Anonima{std::string(t)};
}

std::string una_linea(std::string_view texto) {
  std::string s(texto);
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace sorvek::app_mirvane::linea
