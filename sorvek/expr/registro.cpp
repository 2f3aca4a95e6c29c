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
  if (u.dimension.moneda && b.dimension.moneda->bytes() != u.dimension.moneda->bytes()) {
    return false;
  }
  // Same kind of factor; decimals compare as numbers, and a NaN never matches.
  if (b.factor != u.factor) return false;
  return b.desplazamiento == u.desplazamiento;
}

}  // namespace

void escribir(Encoder& e, const platform::Decimal& d) {
  std::array<char, platform::Decimal::kMaxTextLength> texto{};
  const std::size_t n = d.write(texto.data());
  e.text(std::string_view(texto.data(), n));
}

void escribir(Encoder& e, const Magnitud& m) {
  e.variant(static_cast<std::uint32_t>(m.variante().index()));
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

void escribir(Encoder& e, const Moneda& m) { e.fixed(m.bytes()); }

void escribir(Encoder& e, const Dimension& d) {
  for (const std::int8_t x : d.ejes) e.i8(x);
  e.optional(d.moneda, [](Encoder& w, const Moneda& m) { escribir(w, m); });
}

void escribir(Encoder& e, const Factor& f) {
  e.variant(static_cast<std::uint32_t>(f.variante().index()));
  std::visit(
      [&e](const auto& x) {
        if constexpr (std::is_same_v<std::decay_t<decltype(x)>, double>) {
          e.f64(x);
        } else {
          escribir(e, x.num);
          escribir(e, x.den);
        }
      },
      f.variante());
}

void escribir(Encoder& e, const Unidad& u) {
  if (se_lee_igual(u)) {
    e.variant(0);  // Texto
    e.text(u.texto);
    return;
  }
  e.variant(1);  // Propia
  e.text(u.texto);
  escribir(e, u.dimension);
  escribir(e, u.factor);
  escribir(e, u.desplazamiento);
}

void escribir(Encoder& e, const Valor& v) {
  escribir(e, v.magnitud);
  escribir(e, v.dimension);
  e.optional(v.presentacion.como_opcional(), [](Encoder& w, const Unidad& u) { escribir(w, u); });
}

bool leer(Decoder& d, platform::Decimal& out) {
  std::string texto;
  if (!d.text(texto)) return false;
  auto leido = platform::Decimal::parse(texto);
  if (!leido) return d.fail(DecodeError::Invalid);
  out = *leido;
  return true;
}

bool leer(Decoder& d, Magnitud& out) {
  std::uint32_t variante = 0;
  if (!d.variant(variante, 2)) return false;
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

bool leer(Decoder& d, Moneda& out) {
  std::array<std::uint8_t, 4> b{};
  if (!d.fixed(b)) return false;
  out = Moneda::desde_bytes(b);
  return true;
}

bool leer(Decoder& d, Dimension& out) {
  Dimension dim;
  for (std::int8_t& x : dim.ejes) {
    if (!d.i8(x)) return false;
  }
  if (!d.optional(dim.moneda, [](Decoder& r, Moneda& m) { return leer(r, m); })) return false;
  out = dim;
  return true;
}

bool leer(Decoder& d, Factor& out) {
  std::uint32_t variante = 0;
  if (!d.variant(variante, 2)) return false;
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

bool leer(Decoder& d, Unidad& out) {
  std::uint32_t variante = 0;
  if (!d.variant(variante, 2)) return false;
  std::string texto;
  if (!d.text(texto)) return false;
  if (variante == 0) {
    // The parser's own error is dropped: the record is simply not valid.
    auto u = unidad::parsear(texto);
    if (!u) return d.fail(DecodeError::Invalid);
    out = std::move(*u);
    return true;
  }
  Unidad u;
  u.texto = std::move(texto);
  if (!leer(d, u.dimension) || !leer(d, u.factor) || !leer(d, u.desplazamiento)) return false;
  out = std::move(u);
  return true;
}

bool leer(Decoder& d, Valor& out) {
  Valor v;
  if (!leer(d, v.magnitud) || !leer(d, v.dimension)) return false;
  std::optional<Unidad> presentacion;
  if (!d.optional(presentacion, [](Decoder& r, Unidad& u) { return leer(r, u); })) {
    return false;
  }
  v.presentacion = std::move(presentacion);
  out = std::move(v);
  return true;
}

pulte::format::Bytes codificar(const Valor& v) {
  return pulte::format::encode(v, [](Encoder& e, const Valor& x) { escribir(e, x); });
}

platform::Result<Valor, DecodeError> decodificar(pulte::format::ByteSpan bytes) {
  return pulte::format::decode<Valor>(bytes, [](Decoder& d, Valor& v) { return leer(d, v); });
}

}  // namespace sorvek::expr::registro
