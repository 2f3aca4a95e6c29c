// Dimensions of quantities: the exponents of the eight base quantities and,
// for money, a currency code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvek::expr {

// The base quantities, in the fixed order of `Dimension::ejes`.
enum class Eje : std::uint8_t { M, Kg, S, A, K, Mol, Cd, Bit };

inline constexpr std::size_t kNumEjes = 8;

// Symbols of the base units, in axis order: "m", "kg", "s", "A", "K", "mol", "cd", "bit".
inline constexpr std::array<std::string_view, kNumEjes> kSimbolosEje = {"m", "kg",  "s",  "A",
                                                                        "K", "mol", "cd", "bit"};

// A currency code: 2 to 4 upper-case ASCII letters from the first byte on, the
// rest zero ("USD" is U, S, D, 0).
class Moneda {
 public:
  // The code of `texto` in upper case; none unless it is 2 to 4 ASCII letters.
  static std::optional<Moneda> nueva(std::string_view texto) noexcept;
  // The four bytes as stored, unchecked (for records read back from bytes).
  static constexpr Moneda desde_bytes(std::array<std::uint8_t, 4> b) noexcept {
    Moneda m;
    m.bytes_ = b;
    return m;
  }

  const std::array<std::uint8_t, 4>& bytes() const noexcept { return bytes_; }
  // The bytes up to the first zero byte; "?" when they are not valid UTF-8.
  std::string codigo() const;

  friend bool operator==(const Moneda&, const Moneda&) = default;

 private:
  std::array<std::uint8_t, 4> bytes_{};
};

// Text form of a currency: its code.
std::string a_texto(const Moneda& m);
// Debug form: "Moneda(USD)".
std::string depuracion(const Moneda& m);

using Ejes = std::array<std::int8_t, kNumEjes>;

struct Dimension {
  Ejes ejes{};
  std::optional<Moneda> moneda;

  static constexpr Dimension de_eje(Eje e, std::int8_t exponente = 1) noexcept {
    Dimension d;
    d.ejes[static_cast<std::size_t>(e)] = exponente;
    return d;
  }
  static Dimension de_moneda(Moneda m) noexcept {
    Dimension d;
    d.moneda = m;
    return d;
  }

  std::int8_t exponente(Eje e) const noexcept { return ejes[static_cast<std::size_t>(e)]; }
  bool sin_exponentes() const noexcept;
  // No exponent and no currency: the dimension of a plain number.
  bool es_adimensional() const noexcept { return sin_exponentes() && !moneda; }

  // The Spanish name of one of the 23 known dimensions ("velocidad", "dinero").
  std::optional<std::string_view> nombre() const noexcept;

  friend bool operator==(const Dimension&, const Dimension&) = default;
};

// Text form: the known name when there is one, otherwise the symbol text.
std::string a_texto(const Dimension& d);
// The symbol text of a dimension, such as "kg/(m·s^2)" or "USD·m"; "1" when
// there is nothing in the numerator.
std::string simbolos(const Dimension& d);
void escribir_simbolos(std::string& out, const Dimension& d);
void escribir_texto(std::string& out, const Dimension& d);
// Debug form: the record with its fields `ejes` and `moneda`.
std::string depuracion(const Dimension& d);

// Displays a dimension by its symbols, never by its name.
struct SimbolosDimension {
  const Dimension& dimension;
};
inline std::string a_texto(SimbolosDimension s) { return simbolos(s.dimension); }

// Exponent arithmetic in the 8-bit exponent width. Each returns none when any
// exponent would leave -128..127, never a wrapped value.
std::optional<Ejes> sumar_ejes(const Ejes& a, const Ejes& b) noexcept;
std::optional<Ejes> restar_ejes(const Ejes& a, const Ejes& b) noexcept;
std::optional<Ejes> escalar_ejes(const Ejes& a, std::int64_t n) noexcept;

// A piece of a compound unit raised to `n`: exponents times n, the currency kept
// unless n is zero.
std::optional<Dimension> elevar(const Dimension& d, std::int64_t n) noexcept;
// The product of two pieces of a compound unit: exponents added, the first
// currency wins.
std::optional<Dimension> juntar(const Dimension& a, const Dimension& b) noexcept;

}  // namespace sorvek::expr
