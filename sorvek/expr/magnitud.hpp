// Magnitud: the number inside every quantity, an exact decimal wherever the
// result can be held exactly and a binary64 otherwise.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/decimal/decimal.hpp"
#include "platform/result/result.hpp"
#include "sorvek/expr/error.hpp"

namespace sorvek::expr {

class Magnitud;
using ResultadoMagnitud = platform::Result<Magnitud, ErrorSorvek>;

class Magnitud {
 public:
  // Variant 0 is the exact decimal, variant 1 the binary64 (the stored order).
  using Variante = std::variant<platform::Decimal, double>;

  // Exact zero.
  Magnitud() = default;
  static Magnitud exacto(platform::Decimal d) noexcept { return Magnitud(Variante(d)); }
  static Magnitud flotante(double x) noexcept { return Magnitud(Variante(x)); }
  static Magnitud entero(std::int64_t n) noexcept {
    return exacto(platform::Decimal::from_int64(n));
  }

  bool es_exacto() const noexcept { return v_.index() == 0; }
  const platform::Decimal* decimal() const noexcept { return std::get_if<0>(&v_); }
  const double* binario() const noexcept { return std::get_if<1>(&v_); }
  const Variante& variante() const noexcept { return v_; }

  // Arithmetic: exact when both operands are exact and the decimal can hold
  // the result (a quotient only when it is exactly the true quotient),
  // binary64 as soon as an operand is binary64.
  ResultadoMagnitud suma(const Magnitud& otra) const noexcept;
  ResultadoMagnitud resta(const Magnitud& sustraendo) const noexcept;
  ResultadoMagnitud mult(const Magnitud& otra) const noexcept;
  ResultadoMagnitud div(const Magnitud& divisor) const noexcept;
  // Truncating remainder: the sign of the dividend.
  ResultadoMagnitud resto(const Magnitud& divisor) const noexcept;
  // An integral exponent keeps the base's representation; any other is binary64.
  ResultadoMagnitud pow(const Magnitud& exponente) const noexcept;
  ResultadoMagnitud pow_entero(std::int32_t n) const noexcept;
  ResultadoMagnitud raiz() const noexcept;
  // Sign changed (a binary64 flips its sign bit, a decimal its sign).
  Magnitud negada() const noexcept;

  // Numeric order; none when a binary64 side is NaN. 1.5 equals 1.50.
  std::optional<std::weak_ordering> comparar(const Magnitud& otra) const noexcept;
  // The value as a signed 32-bit integer when it is one exactly
  // (a binary64 must lie strictly inside ±2147483647).
  std::optional<std::int32_t> entero_exacto() const noexcept;
  // The nearest binary64; NaN when an exact value cannot be converted.
  double a_f64() const noexcept;
  std::optional<platform::Decimal> a_decimal() const noexcept;

  // Field by field: decimals compare numerically, binary64 by floating
  // equality, and an exact value never equals a binary64 one.
  friend bool operator==(const Magnitud&, const Magnitud&) = default;

 private:
  explicit Magnitud(Variante v) noexcept : v_(v) {}
  Variante v_;
};

// The text form shown to the user: exact decimals positionally and without
// trailing zeros; binary64 with at most ten decimals, or as 1.5000e-20 when it
// would otherwise read as zero.
std::string a_texto(const Magnitud& m);
void escribir(std::string& out, const Magnitud& m);
// The text form of a binary64 alone.
void escribir_binario(std::string& out, double x);
// The text a person reads: the text form, but a binary64 whose form would
// show fewer than ten significant digits (0.0000000039 for 3.931006819e-9,
// 3.3333e-13) is written with ten, trailing zeros dropped, in exponent form
// below 1e-4 (3.931006819e-9, 0.0001234567891). What a script writes keeps
// the text form.
void escribir_legible(std::string& out, const Magnitud& m);

}  // namespace sorvek::expr
