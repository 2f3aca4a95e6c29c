// Valor: what every expression evaluates to. A magnitude in base units, its
// dimension, and optionally the unit it is shown in; all arithmetic and all
// comparisons run on the base-unit magnitude.
#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result/result.hpp"
#include "sorvek/expr/dimension.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/unidad.hpp"

namespace sorvek::expr {

struct Valor;
using ResultadoValor = platform::Result<Valor, ErrorSorvek>;
using ResultadoOrden = platform::Result<std::weak_ordering, ErrorSorvek>;

// A value's presentation unit, or none. Behaves as a `std::optional<Unidad>`
// (copies are deep, `==` compares the units) but holds the unit apart: most
// values have none, and the value inside every literal of a kept expression
// should not carry a unit's full size.
class Presentacion {
 public:
  Presentacion() noexcept = default;
  Presentacion(std::nullopt_t) noexcept {}  // NOLINT: stands for the optional it replaces
  Presentacion(Unidad u) : p_(std::make_unique<Unidad>(std::move(u))) {}  // NOLINT
  Presentacion(std::optional<Unidad> u)                                   // NOLINT
      : p_(u ? std::make_unique<Unidad>(std::move(*u)) : nullptr) {}
  Presentacion(const Presentacion& o) : p_(o.p_ ? std::make_unique<Unidad>(*o.p_) : nullptr) {}
  Presentacion(Presentacion&&) noexcept = default;
  Presentacion& operator=(const Presentacion& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<Unidad>(*o.p_) : nullptr;
    return *this;
  }
  Presentacion& operator=(Presentacion&&) noexcept = default;
  ~Presentacion() = default;

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const Unidad& operator*() const noexcept { return *p_; }
  const Unidad* operator->() const noexcept { return p_.get(); }
  std::optional<Unidad> como_opcional() const {
    return p_ ? std::optional<Unidad>(*p_) : std::nullopt;
  }

  friend bool operator==(const Presentacion& a, const Presentacion& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<Unidad> p_;
};

// A value's exact shown number, or none. Behaves as a
// `std::optional<platform::Decimal>` (copies are deep, `==` compares the
// numbers) but holds the number apart: few values have one, and held inline
// it would size every value, and every result and literal holding one.
class Exacta {
 public:
  Exacta() noexcept = default;
  Exacta(std::nullopt_t) noexcept {}  // NOLINT: stands for the optional it replaces
  Exacta(const platform::Decimal& d) : p_(std::make_unique<platform::Decimal>(d)) {}  // NOLINT
  Exacta(const Exacta& o) : p_(o.p_ ? std::make_unique<platform::Decimal>(*o.p_) : nullptr) {}
  Exacta(Exacta&&) noexcept = default;
  Exacta& operator=(const Exacta& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<platform::Decimal>(*o.p_) : nullptr;
    return *this;
  }
  Exacta& operator=(Exacta&&) noexcept = default;
  ~Exacta() = default;

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const platform::Decimal& operator*() const noexcept { return *p_; }
  const platform::Decimal* operator->() const noexcept { return p_.get(); }

  friend bool operator==(const Exacta& a, const Exacta& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<platform::Decimal> p_;
};

// Invariant: `presentacion`, when present, has the value's dimension and is
// not a base unit (`Unidad::es_base`).
struct Valor {
  // Built from its magnitude, dimension and presentation unit, the marks
  // below unset (the constructor keeps `escala` out of that order).
  Valor() noexcept = default;
  Valor(Magnitud m, Dimension d, Presentacion p = std::nullopt) noexcept
      : magnitud(m), dimension(d), presentacion(std::move(p)) {}

  Magnitud magnitud;
  Dimension dimension;
  // Set only on the reading 1 of a temperature scale that the parser puts
  // after an expression («(2+3) °C», «t °C»): that expression is read on the
  // scale, where a product by the typed 1 °C («3 * 1 °C») is a product like
  // any other. Cleared in what evaluation hands out, not compared by `==`
  // (a tree compares it itself), carried by no record; it sits in room the
  // value has anyway.
  bool escala = false;
  Presentacion presentacion;
  // The shown number exactly, when the base magnitude is only the binary64
  // nearest to it: 2 °F is 256.48333… K and 10 km/h is 2.77… m/s, quotients
  // no decimal holds. Set by `con_unidad` from an exact number, kept by what
  // keeps the shown number; trusted only while `presentacion` turns it back
  // into `magnitud`, so a value rebuilt around it never shows a stale one.
  // Not compared by `==`.
  Exacta exacta = std::nullopt;

  // A plain number: no dimension, no presentation unit.
  static Valor numero(Magnitud m) noexcept { return Valor{m, Dimension{}, std::nullopt}; }

  // `m` read in unit `u`: converted to base units and presented in `u` unless
  // `u` is a base unit. 2 km holds 2000 presented in "km".
  static ResultadoValor con_unidad(const Magnitud& m, Unidad u);
  // The same magnitude presented in `u`; ConversionImposible when `u` measures
  // something else. The magnitude is not checked against `u`.
  ResultadoValor presentar_en(Unidad u) const;
  // The magnitude as shown: in the presentation unit, or in base units.
  ResultadoMagnitud en_presentacion() const noexcept;
  // The base magnitude of a plain number; ArgumentoConDimension otherwise.
  ResultadoMagnitud exigir_adimensional(std::string_view funcion, std::size_t posicion) const;
  // Whether `a` and `b` may be added or compared; `operador` ("sumar",
  // "restar", "comparar", ...) names the operation in the error. Not symmetric:
  // the currency rule looks at `a` first.
  static Hecho exigir_misma_dimension(const Valor& a, const Valor& b, std::string_view operador);

  // A reading on a temperature scale: a value shown in an affine unit ("°C",
  // "°F"). Its magnitude is the absolute temperature in kelvin.
  bool es_lectura() const noexcept { return presentacion && presentacion->es_afin(); }
  // The scale this value reads the expression before it on (the literal the
  // parser puts after `t` in «t °C», marked `escala`); null for any other
  // value, the typed 1 °C included.
  const Unidad* escala_de_uno() const noexcept;

  // Sums and differences keep `a`'s presentation unit; products and quotients
  // keep one only when the other side is a plain number; powers keep none.
  // Two readings do not add (SumaDeTemperaturas); their difference is an
  // interval in kelvin, with no scale to show it on.
  static ResultadoValor suma(const Valor& a, const Valor& b);
  static ResultadoValor resta(const Valor& a, const Valor& b);
  static ResultadoValor mult(const Valor& a, const Valor& b);
  // `a` times a factor written as a literal: a plain number before the scale
  // the parser put after it is the reading of that number (what «(2+3) °C»
  // and «t °C» mean); anything else is `mult`.
  static ResultadoValor mult_literal(const Valor& a, const Valor& literal);
  static ResultadoValor div(const Valor& a, const Valor& b);
  static ResultadoValor pot(const Valor& base, const Valor& exponente);
  // The sign changed; a reading changes the sign of the number it shows
  // (-(10 °C) is -10 °C, not -283.15 K).
  Valor neg() const;
  // Order of the base magnitudes (1 km equals 1000 m); Desbordamiento when a
  // binary64 side is NaN.
  static ResultadoOrden comparar(const Valor& a, const Valor& b);

  // The shown magnitude is an exact decimal.
  bool se_muestra_exacto() const noexcept;
  // The display form, preceded by "≈" when the shown magnitude is not exact,
  // with the magnitude as a person reads it (`escribir_legible`: ten
  // significant digits at least); what a script writes is the display form.
  std::string rotulo() const;

  // Magnitude, dimension and presentation unit, field by field: `exacta`
  // only says how the same quantity shows, and no record carries it.
  friend bool operator==(const Valor& a, const Valor& b) {
    return a.magnitud == b.magnitud && a.dimension == b.dimension &&
           a.presentacion == b.presentacion;
  }
};

// Display form: the shown magnitude, then the presentation unit's text or the
// base-unit symbols of the dimension. When the magnitude cannot be expressed
// in the presentation unit, the base magnitude with base-unit symbols.
std::string a_texto(const Valor& v);
void escribir(std::string& out, const Valor& v);

}  // namespace sorvek::expr
