/*
 * Turns raw environment bytes into thresholds, periods and switches without ever reporting an
 * error: input a rule refuses becomes the default, off or on, as that rule decides. The three
 * readers pass through texto first, which rests on secuencia_utf8, so their parsing sees only
 * well-formed text. The same sequence check drives utf8_reparado, which mends bad bytes where
 * texto refuses the whole value.
 */
#include "mirvane/ui/entorno/entorno.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace mirvane::ui::entorno {

std::optional<std::string> variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (v == nullptr) return std::nullopt;
  // Copied, because the pointer from getenv may stop being valid once the environment changes.
  return std::string(v);
}

std::size_t secuencia_utf8(std::string_view bytes, std::size_t i) noexcept {
  const std::size_t n = bytes.size();
  if (i >= n) return 0;
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) return 1;
  std::size_t largo = 0;
  // Only the second byte has a range that depends on the first; later ones are checked against 80
  // to BF.
  unsigned char min2 = 0x80, max2 = 0xBF;  // range of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to the refusal below.
  if (b >= 0xC2 && b <= 0xDF) {
    largo = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    largo = 3;
    if (b == 0xE0) min2 = 0xA0;  // overlong
    if (b == 0xED) max2 = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    largo = 4;
    if (b == 0xF0) min2 = 0x90;  // overlong
    if (b == 0xF4) max2 = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // Keeps the reads below inside the view; i < n was checked above, so the subtraction cannot
  // wrap.
  if (n - i < largo) return 0;
  const auto b2 = static_cast<unsigned char>(bytes[i + 1]);
  if (b2 < min2 || b2 > max2) return 0;
  for (std::size_t k = 2; k < largo; ++k) {
    const auto c = static_cast<unsigned char>(bytes[i + k]);
    if (c < 0x80 || c > 0xBF) return 0;
  }
  return largo;
}

bool es_utf8(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t largo = secuencia_utf8(bytes, i);
    if (largo == 0) return false;
    i += largo;
  }
  return true;
}

std::string utf8_reparado(std::string_view bytes, std::size_t limite) {
  std::string out;
  out.reserve(std::min(bytes.size(), limite));
  // The limit is tested before each append, so the last sequence may run up to three bytes past
  // it.
  for (std::size_t i = 0; i < bytes.size() && out.size() < limite;) {
    const std::size_t largo = secuencia_utf8(bytes, i);
    if (largo == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // Moves on one byte only, so a good sequence right after a bad byte is still found.
      ++i;
    } else {
      out.append(bytes.substr(i, largo));
      i += largo;
    }
  }
  return out;
}

std::optional<std::string_view> texto(std::optional<std::string_view> crudo) noexcept {
  if (!crudo || !es_utf8(*crudo)) return std::nullopt;
  // The view still points at the caller's bytes, which must outlive it.
  return crudo;
}

namespace {

bool igual_sin_caso(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only a is lowered, so b must be given in lower case. The cast matters: tolower is undefined
    // for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// Digits, an optional fraction and an optional exponent, with at least one
// digit in the mantissa; the whole text.
bool es_decimal(std::string_view s) {
  std::size_t i = 0;
  std::size_t digitos = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digitos;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digitos;
  }
  // Digits on both sides of the point count together, so ".5" and "5." pass and "." does not.
  if (digitos == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

}  // namespace

double umbral(std::optional<std::string_view> crudo, double defecto) noexcept {
  const auto t = texto(crudo);
  if (!t || t->empty()) return defecto;
  std::string_view s = *t;
  bool negativo = false;
  if (s.front() == '+' || s.front() == '-') {
    negativo = s.front() == '-';
    // The sign is taken off by hand because from_chars refuses "+". A second sign, as in "+-1",
    // then fails es_decimal.
    s.remove_prefix(1);
  }
  if (igual_sin_caso(s, "inf") || igual_sin_caso(s, "infinity")) {
    const double inf = std::numeric_limits<double>::infinity();
    return negativo ? -inf : inf;
  }
  if (igual_sin_caso(s, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Checked by hand first: from_chars alone would take "nan(…)" and hex-like
  // prefixes it stops inside of.
  if (!es_decimal(s)) return defecto;
  double v = 0.0;
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (fin != s.data() + s.size()) return defecto;
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinity and too small zero, as decimal parsing rounds.
    const std::string copia(s);
    // On a range error from_chars leaves v unchanged, so strtod supplies the rounded value; it
    // needs the terminator that a view lacks.
    v = std::strtod(copia.c_str(), nullptr);
  } else if (ec != std::errc()) {
    return defecto;
  }
  return negativo ? -v : v;
}

std::optional<std::uint64_t> periodo(std::optional<std::string_view> crudo,
                                     std::uint64_t defecto) noexcept {
  const auto t = texto(crudo);
  // "0" is matched as text, before any parsing, so "00" and "+0" go on and end at the default
  // instead of off.
  if (!t || t->empty() || *t == "0") return std::nullopt;
  std::string_view s = *t;
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return defecto;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return defecto;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so v never wraps. At the last digit of 18446744073709551615, v is
    // 1844674407370955161 and the bound is the same, so it passes; with a final 6 the bound drops
    // by one and the value is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return defecto;
    v = v * 10 + d;
  }
  return v >= 2 ? v : defecto;
}

bool interruptor(std::optional<std::string_view> crudo) noexcept {
  const auto t = texto(crudo);
  if (!t) return true;
  return !(*t == "0" || *t == "no" || *t == "off");
}

}  // namespace mirvane::ui::entorno
