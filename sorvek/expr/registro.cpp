/*
 * Turns a quantity into bytes and back through matching pairs of overloads. A Valor is split into
 * magnitude, dimension and optional presentation unit, and these call the overloads for their own
 * parts down to decimals, doubles and currency bytes. An escribir and its leer must handle the
 * same fields in the same order, so a change to one needs the same change in the other. A failed
 * read returns false straight up the chain of callers, and the reason stays in the shared decoder.
 */
#include "sorvek/expr/registro.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace sorvek::expr::registro {

namespace {

// Whether the built-in reading of `u.texto` is `u` itself: exponents,
// currency, factor and offset, numbers compared as numbers.
bool se_lee_igual(const Unidad& u) {
  const auto leida = unidad::parsear(u.texto);
  if (!leida) return false;
  const Unidad& b = *leida;
  if (b.dimension.ejes != u.dimension.ejes) return false;
  if (b.dimension.moneda.has_value() != u.dimension.moneda.has_value()) return false;
  // The line above made both sides agree on having a currency, so `b` can be dereferenced here
  // once `u` is known to have one.
  if (u.dimension.moneda && b.dimension.moneda->bytes() != u.dimension.moneda->bytes()) {
    return false;
  }
  // Same kind of factor; decimals compare as numbers, and a NaN never matches.
  if (b.factor != u.factor) return false;
  return b.desplazamiento == u.desplazamiento;
}

}  // namespace

void escribir(Codificador& e, const platform::Decimal& d) {
  std::array<char, platform::Decimal::kMaxTextLength> texto{};
  const std::size_t n = d.write(texto.data());
  e.text(std::string_view(texto.data(), n));
}

void escribir(Codificador& e, const Magnitud& m) {
  // The index is the position in the C++ variant, 0 for the decimal and 1 for the double;
  // reordering that variant would change the format and break leer.
  e.variante(static_cast<std::uint32_t>(m.variante().index()));
  std::visit(
      [&e](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, double>) {
          e.f64(x);
        } else {
          escribir(e, x);
        }
      },
      m.variante());
}

void escribir(Codificador& e, const Moneda& m) { e.fijo(m.bytes()); }

void escribir(Codificador& e, const Dimension& d) {
  // No axis count is written, so adding or reordering axes would shift the fields that follow in
  // existing records.
  for (const std::int8_t x : d.ejes) e.i8(x);
  e.opcional(d.moneda, [](Codificador& w, const Moneda& m) { escribir(w, m); });
}

void escribir(Codificador& e, const Factor& f) {
  e.variante(static_cast<std::uint32_t>(f.variante().index()));
  std::visit(
      [&e](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, double>) {
          e.f64(x);
        } else {
          // Numerator and denominator travel apart, so a ratio such as 1/3, which no decimal
          // holds, stays exact.
          escribir(e, x.num);
          escribir(e, x.den);
        }
      },
      f.variante());
}

void escribir(Codificador& e, const Unidad& u) {
  // A user unit "saco" worth 50 kg has no built-in reading, so it takes the second form, with the
  // dimension and factor of 50 kg.
  if (se_lee_igual(u)) {
    e.variante(0);  // Texto
    e.text(u.texto);
    return;
  }
  e.variante(1);  // Propia
  e.text(u.texto);
  escribir(e, u.dimension);
  escribir(e, u.factor);
  escribir(e, u.desplazamiento);
}

void escribir(Codificador& e, const Valor& v) {
  escribir(e, v.magnitud);
  escribir(e, v.dimension);
  e.opcional(v.presentacion.como_opcional(),
             [](Codificador& w, const Unidad& u) { escribir(w, u); });
}

bool leer(Decodificador& d, platform::Decimal& out) {
  std::string texto;
  if (!d.text(texto)) return false;
  auto leido = platform::Decimal::parse(texto);
  // The text itself was read without trouble, so the failure has to be recorded here.
  if (!leido) return d.fallar(ErrorDecodificacion::Invalido);
  out = *leido;
  return true;
}

bool leer(Decodificador& d, Magnitud& out) {
  std::uint32_t variante = 0;
  // The 2 matches the alternatives escribir can emit; the else below relies on 1 being the only
  // other index.
  if (!d.variante(variante, 2)) return false;
  if (variante == 0) {
    platform::Decimal x;
    if (!leer(d, x)) return false;
    out = Magnitud::exacto(x);
  } else {
    double x = 0;
    if (!d.f64(x)) return false;
    out = Magnitud::flotante(x);
  }
  return true;
}

bool leer(Decodificador& d, Moneda& out) {
  std::array<std::uint8_t, 4> b{};
  if (!d.fijo(b)) return false;
  out = Moneda::desde_bytes(b);
  return true;
}

bool leer(Decodificador& d, Dimension& out) {
  // Filled apart from `out`, which stays untouched if a later field fails.
  Dimension dim;
  for (std::int8_t& x : dim.ejes) {
    if (!d.i8(x)) return false;
  }
  if (!d.opcional(dim.moneda, [](Decodificador& r, Moneda& m) { return leer(r, m); })) return false;
  out = dim;
  return true;
}

bool leer(Decodificador& d, Factor& out) {
  std::uint32_t variante = 0;
  if (!d.variante(variante, 2)) return false;
  if (variante == 0) {
    platform::Decimal num;
    platform::Decimal den;
    if (!leer(d, num) || !leer(d, den)) return false;
    out = Factor::exacto(num, den);
  } else {
    double x = 0;
    if (!d.f64(x)) return false;
    out = Factor::flotante(x);
  }
  return true;
}

bool leer(Decodificador& d, Unidad& out) {
  std::uint32_t variante = 0;
  if (!d.variante(variante, 2)) return false;
  std::string texto;
  // Both forms begin with the text, so it is read before the branch.
  if (!d.text(texto)) return false;
  if (variante == 0) {
    // The parser's own error is dropped: the record is simply not valid.
    auto u = unidad::parsear(texto);
    if (!u) return d.fallar(ErrorDecodificacion::Invalido);
    // Dimension, factor and offset come from the built-in parser, so changing what a built-in text
    // means also changes records already written.
    out = std::move(*u);
    return true;
  }
  Unidad u;
  u.texto = std::move(texto);
  // The definition comes from the record alone, so no catalogue needs to know the unit.
  if (!leer(d, u.dimension) || !leer(d, u.factor) || !leer(d, u.desplazamiento)) return false;
  out = std::move(u);
  return true;
}

bool leer(Decodificador& d, Valor& out) {
  Valor v;
  if (!leer(d, v.magnitud) || !leer(d, v.dimension)) return false;
  std::optional<Unidad> presentacion;
  if (!d.opcional(presentacion, [](Decodificador& r, Unidad& u) { return leer(r, u); })) {
    return false;
  }
  v.presentacion = std::move(presentacion);
  out = std::move(v);
  return true;
}

pulte::format::Bytes codificar(const Valor& v) {
  // The lambda selects the Valor overload, since the bare name escribir stands for a whole
  // overload set.
  return pulte::format::codificar(v, [](Codificador& e, const Valor& x) { escribir(e, x); });
}

platform::Result<Valor, ErrorDecodificacion> decodificar(pulte::format::TramoBytes bytes) {
  return pulte::format::decodificar<Valor>(bytes,
                                           [](Decodificador& d, Valor& v) { return leer(d, v); });
}

}  // namespace sorvek::expr::registro
