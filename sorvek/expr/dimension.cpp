/*
 * Implements currency codes and physical dimensions, the latter being eight small exponents plus
 * an optional currency. Text output prefers a known name and falls back to a product of symbols.
 * The arithmetic on exponents goes through one range-checked helper, so a result that does not fit
 * in a signed byte gives nothing instead of wrapping.
 */
#include "sorvek/expr/dimension.hpp"

#include "platform/utf8/utf8.hpp"

namespace sorvek::expr {

// Accepts two to four ASCII letters in either case and stores capitals, so "usd" and "USD" give
// the same code.
std::optional<Moneda> Moneda::nueva(std::string_view texto) noexcept {
  if (texto.size() < 2 || texto.size() > 4) return std::nullopt;
  Moneda m;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return std::nullopt;
    m.bytes_[i] = static_cast<std::uint8_t>(c);
  }
  return m;
}

std::string Moneda::codigo() const {
  std::size_t n = 0;
  while (n < bytes_.size() && bytes_[n] != 0) ++n;
  std::string s(reinterpret_cast<const char*>(bytes_.data()), n);
  // The code is read back up to the first zero byte; bytes that are not valid UTF-8 show as "?".
  if (!platform::utf8::is_valid(s)) return "?";
  return s;
}

std::string a_texto(const Moneda& m) { return m.codigo(); }

std::string depuracion(const Moneda& m) { return "Moneda(" + m.codigo() + ")"; }

bool Dimension::sin_exponentes() const noexcept {
  for (auto e : ejes)
    if (e != 0) return false;
  return true;
}

namespace {

struct Nombrada {
  Ejes ejes;  // m, kg, s, A, K, mol, cd, bit
  std::string_view nombre;
};

// A name needs all eight exponents to match exactly. Quantities with equal exponents share it: a
// torque in N·m reads "energía" too.
constexpr Nombrada kNombres[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0}, "un número sin unidad"},
    {{0, 0, 0, 0, 0, 0, 0, 1}, "información"},
    {{0, 0, 0, 0, 0, 0, 1, 0}, "intensidad luminosa"},
    {{0, 0, 0, 0, 0, 1, 0, 0}, "cantidad de sustancia"},
    {{0, 0, 0, 0, 1, 0, 0, 0}, "temperatura"},
    {{0, 0, 0, 1, 0, 0, 0, 0}, "corriente"},
    {{0, 0, 1, 0, 0, 0, 0, 0}, "tiempo"},
    {{0, 0, 1, 1, 0, 0, 0, 0}, "carga eléctrica"},
    {{0, 0, -1, 0, 0, 0, 0, 0}, "frecuencia"},
    {{0, 0, -1, 0, 0, 0, 0, 1}, "tasa de transferencia"},
    {{0, 1, 0, 0, 0, 0, 0, 0}, "masa"},
    {{1, 0, 0, 0, 0, 0, 0, 0}, "longitud"},
    {{1, 0, -1, 0, 0, 0, 0, 0}, "velocidad"},
    {{1, 0, -2, 0, 0, 0, 0, 0}, "aceleración"},
    {{1, 1, -2, 0, 0, 0, 0, 0}, "fuerza"},
    {{2, 0, 0, 0, 0, 0, 0, 0}, "área"},
    {{2, 1, -2, 0, 0, 0, 0, 0}, "energía"},
    {{2, 1, -3, 0, 0, 0, 0, 0}, "potencia"},
    {{2, 1, -3, -1, 0, 0, 0, 0}, "tensión eléctrica"},
    {{3, 0, 0, 0, 0, 0, 0, 0}, "volumen"},
    {{-1, 1, -2, 0, 0, 0, 0, 0}, "presión"},
    {{-3, 1, 0, 0, 0, 0, 0, 0}, "densidad"},
};

void escribir_entero(std::string& out, int v) { out += std::to_string(v); }

}  // namespace

std::optional<std::string_view> Dimension::nombre() const noexcept {
  // Currency is tested first, because the table knows only exponents: a price per kilogram must
  // not be named like 1/kg, nor plain money like a bare number.
  if (moneda) {
    if (sin_exponentes()) return std::string_view("dinero");
    return std::nullopt;
  }
  for (const auto& n : kNombres)
    if (n.ejes == ejes) return n.nombre;
  return std::nullopt;
}

void escribir_simbolos(std::string& out, const Dimension& d) {
  // The text may already hold something, so separators and the lone "1" depend on what was added
  // since this point.
  const std::size_t inicio = out.size();
  if (d.moneda) out += d.moneda->codigo();
  for (std::size_t i = 0; i < kNumEjes; ++i) {
    const int e = d.ejes[i];
    if (e <= 0) continue;
    if (out.size() != inicio) out += "·";
    out += kSimbolosEje[i];
    if (e > 1) {
      out += '^';
      escribir_entero(out, e);
    }
  }
  // With nothing above the bar a 1 stands there: s^-1 gives "1/s", and a dimension with no
  // exponents gives "1".
  if (out.size() == inicio) out += '1';
  int negativos = 0;
  for (auto e : d.ejes)
    if (e < 0) ++negativos;
  if (negativos == 0) return;
  out += '/';
  // Brackets keep several divisors together: s^-2 with K^-1 gives "1/(s^2·K)", while a single one
  // needs none.
  if (negativos > 1) out += '(';
  bool primero = true;
  for (std::size_t i = 0; i < kNumEjes; ++i) {
    const int e = d.ejes[i];
    if (e >= 0) continue;
    if (!primero) out += "·";
    primero = false;
    out += kSimbolosEje[i];
    if (e != -1) {
      out += '^';
      escribir_entero(out, -e);  // int, so -(-128) is 128
    }
  }
  if (negativos > 1) out += ')';
}

std::string simbolos(const Dimension& d) {
  std::string s;
  escribir_simbolos(s, d);
  return s;
}

void escribir_texto(std::string& out, const Dimension& d) {
  if (auto n = d.nombre()) {
    out += *n;
  } else {
    escribir_simbolos(out, d);
  }
}

std::string a_texto(const Dimension& d) {
  std::string s;
  escribir_texto(s, d);
  return s;
}

std::string depuracion(const Dimension& d) {
  std::string s = "Dimension { ejes: [";
  for (std::size_t i = 0; i < kNumEjes; ++i) {
    if (i) s += ", ";
    escribir_entero(s, d.ejes[i]);
  }
  s += "], moneda: ";
  s += d.moneda ? "Some(" + depuracion(*d.moneda) + ")" : std::string("None");
  s += " }";
  return s;
}

namespace {

// Computes each exponent in 64 bits and checks it before narrowing. One value out of range rejects
// the whole set: 100 + 100 = 200 gives nothing, while 100 + 27 = 127 still fits.
template <class F>
std::optional<Ejes> combinar(F&& f) noexcept {
  Ejes r{};
  for (std::size_t i = 0; i < kNumEjes; ++i) {
    const std::int64_t v = f(i);
    if (v < -128 || v > 127) return std::nullopt;
    r[i] = static_cast<std::int8_t>(v);
  }
  return r;
}

}  // namespace

std::optional<Ejes> sumar_ejes(const Ejes& a, const Ejes& b) noexcept {
  return combinar([&](std::size_t i) { return std::int64_t{a[i]} + b[i]; });
}

std::optional<Ejes> restar_ejes(const Ejes& a, const Ejes& b) noexcept {
  return combinar([&](std::size_t i) { return std::int64_t{a[i]} - b[i]; });
}

std::optional<Ejes> escalar_ejes(const Ejes& a, std::int64_t n) noexcept {
  return combinar([&](std::size_t i) {
    std::int64_t r;
    // An overflowing product is replaced by a value far outside the byte range, so combinar
    // rejects it.
    if (__builtin_mul_overflow(std::int64_t{a[i]}, n, &r)) return std::int64_t{INT64_MAX};
    return r;
  });
}

std::optional<Dimension> elevar(const Dimension& d, std::int64_t n) noexcept {
  auto e = escalar_ejes(d.ejes, n);
  if (!e) return std::nullopt;
  Dimension r;
  r.ejes = *e;
  // The power 0 is a plain number and loses the currency. A currency has no exponent of its own,
  // so any other power carries it over unchanged.
  if (n != 0) r.moneda = d.moneda;
  return r;
}

std::optional<Dimension> juntar(const Dimension& a, const Dimension& b) noexcept {
  auto e = sumar_ejes(a.ejes, b.ejes);
  if (!e) return std::nullopt;
  Dimension r;
  r.ejes = *e;
  // If both sides have a currency, that of a is kept; the two are not compared here.
  r.moneda = a.moneda ? a.moneda : b.moneda;
  return r;
}

}  // namespace sorvek::expr
