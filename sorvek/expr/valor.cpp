#include "sorvek/expr/valor.hpp"

#include <utility>

namespace sorvek::expr {

namespace {

std::string texto_moneda(const Dimension& d) {
  return d.moneda ? d.moneda->codigo() : std::string();
}

ResultadoValor desbordamiento() { return platform::Err(error::Desbordamiento{}); }

// `r`, the result of an operation that kept a presentation unit, made
// again from its exact shown number when the operands' shown numbers give
// one: 10 km/h * 2 is 20 km/h, not the binary64 of its base value. Only a
// result whose base value left the decimals is remade; a reading's scale
// has its own rules.
ResultadoValor en_lo_mostrado(Valor r, const ResultadoMagnitud& mostrada) {
  if (r.magnitud.es_exacto() || !r.presentacion || r.presentacion->es_afin()) return r;
  if (!mostrada || !mostrada->es_exacto()) return r;
  auto v = Valor::con_unidad(*mostrada, *r.presentacion);
  if (!v || !v->exacta) return r;
  return v;
}

// The number `v` shows, when it is exact.
std::optional<Magnitud> mostrada_exacta(const Valor& v) {
  auto m = v.en_presentacion();
  if (!m || !m->es_exacto()) return std::nullopt;
  return *m;
}

// The shown number of `a` op `b`, for two values shown in one unit, or for a
// value and a plain number (`op` then takes the plain number's magnitude).
template <class Op>
ResultadoMagnitud mostrada_de(const Valor& a, const Valor& b, Op op) {
  const Magnitud* exacto_b =
      b.dimension.es_adimensional() && !b.presentacion ? &b.magnitud : nullptr;
  const Magnitud* exacto_a =
      a.dimension.es_adimensional() && !a.presentacion ? &a.magnitud : nullptr;
  auto sa = exacto_a ? std::optional<Magnitud>(*exacto_a) : mostrada_exacta(a);
  auto sb = exacto_b ? std::optional<Magnitud>(*exacto_b) : mostrada_exacta(b);
  if (!sa || !sb) return platform::Err(error::Desbordamiento{});
  return op(*sa, *sb);
}

// The refusal of a + b for two readings, with the sum that was meant: b's
// number of degrees as an interval in kelvin.
ResultadoValor suma_de_temperaturas(const Valor& a, const Valor& b) {
  std::string arreglo = a_texto(a) + " + ";
  const auto grados = b.en_presentacion();
  const auto intervalo = grados ? b.presentacion->intervalo_a_base(*grados) : grados;
  escribir(arreglo, intervalo ? *intervalo : b.magnitud);
  arreglo += " K";
  return platform::Err(error::SumaDeTemperaturas{a_texto(a) + " + " + a_texto(b), arreglo});
}

// Drops a base unit: such a value is shown in base units anyway.
std::optional<Unidad> sin_base(Unidad u) {
  if (u.es_base()) return std::nullopt;
  return std::optional<Unidad>(std::move(u));
}

}  // namespace

ResultadoValor Valor::con_unidad(const Magnitud& m, Unidad u) {
  PLATFORM_TRY(auto base, u.a_base(m));
  Dimension d = u.dimension;
  Valor v{base, std::move(d), sin_base(std::move(u))};
  // An exact number in a unit with an exact factor is exactly that quantity,
  // even when the conversion left the decimals: it shows as typed.
  if (m.es_exacto() && !base.es_exacto() && v.presentacion && v.presentacion->factor.como_exacto())
    v.exacta = *m.decimal();
  return v;
}

ResultadoValor Valor::presentar_en(Unidad u) const {
  if (!(u.dimension == dimension))
    return platform::Err(error::ConversionImposible{dimension, u.dimension});
  const bool misma = presentacion && *presentacion == u;
  Valor v{magnitud, dimension, sin_base(std::move(u))};
  if (misma) v.exacta = exacta;
  return v;
}

ResultadoMagnitud Valor::en_presentacion() const noexcept {
  if (!presentacion) return magnitud;
  if (exacta) {
    const Magnitud m = Magnitud::exacto(*exacta);
    if (auto base = presentacion->a_base(m); base && *base == magnitud) return m;
  }
  return presentacion->desde_base(magnitud);
}

const Unidad* Valor::escala_de_uno() const noexcept {
  if (!escala || !es_lectura()) return nullptr;
  auto m = en_presentacion();
  if (!m || !m->decimal() || !(*m->decimal() == platform::Decimal::from_int64(1))) return nullptr;
  return &*presentacion;
}

ResultadoMagnitud Valor::exigir_adimensional(std::string_view funcion, std::size_t posicion) const {
  if (!dimension.es_adimensional())
    return platform::Err(error::ArgumentoConDimension{std::string(funcion), posicion, dimension});
  return magnitud;
}

Hecho Valor::exigir_misma_dimension(const Valor& a, const Valor& b, std::string_view operador) {
  const Dimension& da = a.dimension;
  const Dimension& db = b.dimension;
  // 1. Same exponents and the same currency or none.
  if (da == db) return std::monostate{};
  // 2. Two different currencies and nothing else: a missing exchange rate.
  if (da.moneda && db.moneda && da.sin_exponentes() && db.sin_exponentes())
    return platform::Err(error::TasaFaltante{texto_moneda(da), texto_moneda(db)});
  // 3. Money on the left, a physical quantity on the right.
  if (da.moneda && !db.moneda && !db.sin_exponentes())
    return platform::Err(error::MonedaConDimension{texto_moneda(da), db});
  // 4. Anything else.
  return platform::Err(error::Dimensiones{operador, da, db});
}

ResultadoValor Valor::suma(const Valor& a, const Valor& b) {
  PLATFORM_TRY_VOID(exigir_misma_dimension(a, b, "sumar"));
  // Adding two absolute temperatures means nothing; what was meant is almost
  // always the first one raised by the second one's number of degrees.
  if (a.es_lectura() && b.es_lectura()) return suma_de_temperaturas(a, b);
  PLATFORM_TRY(auto m, a.magnitud.suma(b.magnitud));
  Valor r{m, a.dimension, a.presentacion};
  if (!m.es_exacto() && a.presentacion && b.presentacion && *a.presentacion == *b.presentacion) {
    return en_lo_mostrado(std::move(r), mostrada_de(a, b, [](const Magnitud& x, const Magnitud& y) {
                            return x.suma(y);
                          }));
  }
  return r;
}

ResultadoValor Valor::resta(const Valor& a, const Valor& b) {
  PLATFORM_TRY_VOID(exigir_misma_dimension(a, b, "restar"));
  PLATFORM_TRY(auto m, a.magnitud.resta(b.magnitud));
  // Two readings are as far apart as their kelvin values; that interval is
  // on no scale (82 K, never -191.15 °C).
  if (a.es_lectura() && b.es_lectura()) return Valor{m, a.dimension, std::nullopt};
  Valor r{m, a.dimension, a.presentacion};
  if (!m.es_exacto() && a.presentacion && b.presentacion && *a.presentacion == *b.presentacion) {
    return en_lo_mostrado(std::move(r), mostrada_de(a, b, [](const Magnitud& x, const Magnitud& y) {
                            return x.resta(y);
                          }));
  }
  return r;
}

ResultadoValor Valor::mult(const Valor& a, const Valor& b) {
  // 1. A product of two currencies has no representation.
  if (a.dimension.moneda && b.dimension.moneda)
    return platform::Err(error::TasaFaltante{texto_moneda(a.dimension), texto_moneda(b.dimension)});
  // 2. Exponents added in their 8-bit width.
  auto ejes = sumar_ejes(a.dimension.ejes, b.dimension.ejes);
  if (!ejes) return desbordamiento();
  // 3. The one currency there is.
  Dimension d{*ejes, a.dimension.moneda ? a.dimension.moneda : b.dimension.moneda};
  // 4. The magnitude.
  PLATFORM_TRY(auto m, a.magnitud.mult(b.magnitud));
  // 5. A plain factor keeps the other side's presentation.
  Presentacion p;
  if (b.dimension.es_adimensional()) {
    p = a.presentacion;
  } else if (a.dimension.es_adimensional()) {
    p = b.presentacion;
  }
  Valor r{m, d, std::move(p)};
  if (!m.es_exacto() && r.presentacion) {
    return en_lo_mostrado(std::move(r), mostrada_de(a, b, [](const Magnitud& x, const Magnitud& y) {
                            return x.mult(y);
                          }));
  }
  return r;
}

ResultadoValor Valor::mult_literal(const Valor& a, const Valor& literal) {
  if (const Unidad* escala = literal.escala_de_uno(); escala && a.dimension.es_adimensional())
    return con_unidad(a.magnitud, *escala);
  return mult(a, literal);
}

ResultadoValor Valor::div(const Valor& a, const Valor& b) {
  const auto& ma = a.dimension.moneda;
  const auto& mb = b.dimension.moneda;
  // 1. Different currencies need an exchange rate.
  if (ma && mb && !(*ma == *mb))
    return platform::Err(error::TasaFaltante{texto_moneda(a.dimension), texto_moneda(b.dimension)});
  // 2. Exponents subtracted in their 8-bit width.
  auto ejes = restar_ejes(a.dimension.ejes, b.dimension.ejes);
  if (!ejes) return desbordamiento();
  // 3. A currency cancels against itself and vanishes when only the divisor has it.
  Dimension d{*ejes, (ma && !mb) ? ma : std::nullopt};
  // 4. The magnitude.
  PLATFORM_TRY(auto m, a.magnitud.div(b.magnitud));
  // 5. Only a plain divisor keeps the dividend's presentation.
  Presentacion p;
  if (b.dimension.es_adimensional()) p = a.presentacion;
  Valor r{m, d, std::move(p)};
  if (!m.es_exacto() && r.presentacion) {
    return en_lo_mostrado(std::move(r), mostrada_de(a, b, [](const Magnitud& x, const Magnitud& y) {
                            return x.div(y);
                          }));
  }
  return r;
}

ResultadoValor Valor::pot(const Valor& base, const Valor& exponente) {
  // 1. The exponent is a plain number.
  if (!exponente.dimension.es_adimensional())
    return platform::Err(error::ExponenteConDimension{exponente.dimension});
  // 2. A plain base takes any exponent.
  if (base.dimension.es_adimensional()) {
    PLATFORM_TRY(auto m, base.magnitud.pow(exponente.magnitud));
    return numero(m);
  }
  // 3. A quantity takes only integer exponents.
  // (binary64 strictly inside ±2147483647, exact in the signed 32-bit range)
  auto n = exponente.magnitud.entero_exacto();
  if (!n) return platform::Err(error::ExponenteNoEntero{base.dimension});
  // 4. Exponents multiplied in their 8-bit width.
  auto ejes = escalar_ejes(base.dimension.ejes, *n);
  if (!ejes) return desbordamiento();
  // 5. The zeroth power of money is a plain number.
  Dimension d{*ejes, *n == 0 ? std::nullopt : base.dimension.moneda};
  // 6. The magnitude, exact when it can be.
  PLATFORM_TRY(auto m, base.magnitud.pow_entero(*n));
  return Valor{m, d, std::nullopt};
}

Valor Valor::neg() const {
  if (es_lectura()) {
    if (auto mostrada = en_presentacion()) {
      if (auto v = con_unidad(mostrada->negada(), *presentacion)) return std::move(*v);
    }
  }
  Valor v{magnitud.negada(), dimension, presentacion};
  // A ratio unit converts -x to exactly the negated conversion of x.
  if (exacta) v.exacta = exacta->negated();
  return v;
}

ResultadoOrden Valor::comparar(const Valor& a, const Valor& b) {
  PLATFORM_TRY_VOID(exigir_misma_dimension(a, b, "comparar"));
  // Exact against exact is the decimal order; anything else compares as
  // binary64, where NaN (also a failed conversion) orders nothing.
  auto orden = a.magnitud.comparar(b.magnitud);
  if (!orden) return platform::Err(error::Desbordamiento{});
  return *orden;
}

bool Valor::se_muestra_exacto() const noexcept {
  auto m = en_presentacion();
  return m && m->es_exacto();
}

namespace {

// The display form, with `numero` writing the magnitude.
template <class Numero>
void escribir_con(std::string& out, const Valor& v, Numero numero) {
  auto mostrada = v.en_presentacion();
  if (mostrada) {
    numero(out, *mostrada);
    if (v.presentacion && !v.presentacion->texto.empty()) {
      out += ' ';
      out += v.presentacion->texto;
      return;
    }
  } else {
    // The magnitude does not fit the presentation unit: show the base number
    // with the base units it is counted in, never beside the unit's text.
    numero(out, v.magnitud);
  }
  if (!v.dimension.es_adimensional()) {
    out += ' ';
    escribir_simbolos(out, v.dimension);
  }
}

}  // namespace

void escribir(std::string& out, const Valor& v) {
  escribir_con(out, v, [](std::string& o, const Magnitud& m) { escribir(o, m); });
}

std::string a_texto(const Valor& v) {
  std::string s;
  escribir(s, v);
  return s;
}

std::string Valor::rotulo() const {
  std::string s;
  if (!se_muestra_exacto()) s = "\u2248";
  // What a person reads: never fewer than ten significant digits.
  escribir_con(s, *this, [](std::string& o, const Magnitud& m) { escribir_legible(o, m); });
  return s;
}

}  // namespace sorvek::expr
