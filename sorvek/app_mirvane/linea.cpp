/*
 * Reads one typed line as UTF-8 and decides which form it has, with ICU telling blanks and name
 * characters apart. `clasificar` trims the line, tries the unit words, then looks at the first
 * "=", and falls back to an unnamed line. Until the result's strings are built, it works on views
 * into the caller's text.
 */
#include "sorvek/app_mirvane/linea.hpp"

#include <unicode/uchar.h>

#include <cstddef>

#include "platform/utf8/utf8.hpp"

namespace sorvek::app_mirvane::linea {

namespace {

// The code point at byte `i`, advancing `i`; U+FFFD for an ill-formed part.
char32_t siguiente(std::string_view s, std::size_t& i) noexcept {
  return platform::utf8::decode(s, i).value_or(platform::utf8::kReplacement);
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
    // An ill-formed byte arrives here as U+FFFD, which is no name character, so broken UTF-8 never
    // makes a name.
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
    std::size_t k = fin;
    const auto c = platform::utf8::decode_before(texto, k);
    // An ill-formed tail decodes to nothing and ends the trimming, so its bytes stay.
    if (!c || !es_blanco(*c)) break;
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
    // With no "=" the line ends up unnamed below.
    if (igual == std::string_view::npos) break;
    // Either side may be empty: "unit = 3" gives an empty symbol and "3", while "unit=3", lacking
    // the blank, names a line "unit".
    return clase::Unidad{std::string(recortar(resto.substr(0, igual))),
                         std::string(recortar(resto.substr(igual + 1)))};
  }

  const std::size_t igual = t.find('=');
  if (igual != std::string_view::npos) {
    const std::string_view nombre = recortar(t.substr(0, igual));
    // Only the first "=" counts: "x = a == b" names x with "a == b", but in "a <= b" the left side
    // ends in "<", so the line stays unnamed.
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
    // One byte for one, so a CR LF pair leaves two blanks; neither value occurs inside a multibyte
    // UTF-8 character.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

}  // namespace sorvek::app_mirvane::linea
