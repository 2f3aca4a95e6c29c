// Units: the built-in table with its prefixes and currency codes, compound unit
// texts (km/h, kg·m/s^2), and the conversions to and from base units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/decimal/decimal.hpp"
#include "platform/result/result.hpp"
#include "sorvek/expr/dimension.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/indice_textos.hpp"
#include "sorvek/expr/magnitud.hpp"

namespace sorvek::expr {

struct Valor;

// Success, or the error that stopped an operation with no result value
// (ErrorSorvek has no empty state, so the success side is an empty record).
using Hecho = platform::Result<std::monostate, ErrorSorvek>;

// Base units per unit: an exact fraction that is never reduced, or a binary64.
class Factor {
 public:
  struct Exacto {
    platform::Decimal num;
    platform::Decimal den;
    friend bool operator==(const Exacto&, const Exacto&) = default;
  };
  // Variant 0 exact, variant 1 binary64 (the stored order).
  using Variante = std::variant<Exacto, double>;

  // Exactly 1 / 1.
  Factor() noexcept
      : v_(Exacto{platform::Decimal::from_int64(1), platform::Decimal::from_int64(1)}) {}
  static Factor exacto(platform::Decimal num, platform::Decimal den) noexcept {
    return Factor(Variante(Exacto{num, den}));
  }
  static Factor exacto(platform::Decimal num) noexcept {
    return exacto(num, platform::Decimal::from_int64(1));
  }
  static Factor flotante(double f) noexcept { return Factor(Variante(f)); }

  const Exacto* como_exacto() const noexcept { return std::get_if<0>(&v_); }
  const double* como_flotante() const noexcept { return std::get_if<1>(&v_); }
  const Variante& variante() const noexcept { return v_; }

  // num ÷ den in binary64 (NaN when a conversion fails), or the binary64 itself.
  double valor() const noexcept;
  // den / num, or 1 ÷ f.
  Factor inverso() const noexcept;

  // The product; exact while both numerator and denominator products can be
  // held without rounding to zero, binary64 otherwise. Never fails.
  static Factor mul(const Factor& a, const Factor& b) noexcept;

  // Decimals compare numerically (1.0 equals 1), binary64 by floating equality.
  friend bool operator==(const Factor&, const Factor&) = default;

 private:
  explicit Factor(Variante v) noexcept : v_(v) {}
  Variante v_;
};

struct Unidad {
  // As shown: the canonical symbol of a built-in unit, the word as typed for a
  // prefixed unit or a currency, the trimmed text of a compound unit.
  std::string texto;
  Factor factor;
  // Added before scaling; only the temperature scales have one.
  platform::Decimal desplazamiento;
  Dimension dimension;

  // The plain-number unit: empty text, factor 1, no offset, dimensionless.
  static Unidad numero() { return Unidad{}; }

  bool es_afin() const noexcept { return !desplazamiento.is_zero(); }
  // (x + desplazamiento) × factor.
  ResultadoMagnitud a_base(const Magnitud& x) const noexcept;
  // The inverse: y ÷ factor − desplazamiento.
  ResultadoMagnitud desde_base(const Magnitud& y) const noexcept;
  // `x` steps of the unit in base units, x × factor: a difference of
  // temperatures counts no offset (10 °F apart is 50/9 K).
  ResultadoMagnitud intervalo_a_base(const Magnitud& x) const noexcept;
  // Factor exactly 1, no offset, and the text empty or one of the base symbols
  // "m", "s", "A", "K", "kg", "cd", "mol", "bit".
  bool es_base() const noexcept;

  // A user unit worth `valor` (its base-unit magnitude and dimension) under
  // the trimmed `simbolo`; UnidadPropiaInvalida says why a symbol or a value
  // cannot make a unit.
  static platform::Result<Unidad, ErrorSorvek> derivada(std::string_view simbolo,
                                                        const Valor& valor);

  friend bool operator==(const Unidad&, const Unidad&) = default;
};

// The user-defined units of a document, searched after the built-in ones.
class Catalogo {
 public:
  // In the order first defined; no two with the same text. Grown through
  // `definir`, which keeps the search index beside it; a unit pushed here
  // directly is still found, by a scan.
  std::vector<Unidad> unidades;

  // The user unit whose text is exactly `simbolo`; null when none.
  const Unidad* propia(std::string_view simbolo) const noexcept;
  // A built-in unit (`unidad::buscar`), else a copy of the user unit.
  std::optional<Unidad> resolver(std::string_view simbolo) const;

  // Adds the unit `simbolo` worth `valor`, or replaces the user unit of that
  // text in place. Refuses symbols that name a built-in unit, a prefixed unit,
  // a currency or a function. On failure the catalogue is unchanged.
  Hecho definir(std::string_view simbolo, const Valor& valor);
  // The same with the value of the expression `texto`, which may use the user
  // units defined so far and no variables.
  Hecho definir_texto(std::string_view simbolo, std::string_view texto);
  // The unit `definir_texto` would add or replace, with the catalogue left
  // as it is; its error otherwise.
  platform::Result<Unidad, ErrorSorvek> derivar_texto(std::string_view simbolo,
                                                      std::string_view texto) const;
  // Puts a unit `derivar_texto` made in its place: over the unit of the same
  // text, else last.
  void poner(Unidad u);
  // Room for `n` units in all, so that a long run of `poner` moves none.
  void reservar(std::size_t n);

  friend bool operator==(const Catalogo& a, const Catalogo& b) { return a.unidades == b.unidades; }

 private:
  // Positions in `unidades` by text, so that reading a definition that names
  // earlier units costs the same however many there are.
  IndiceTextos indice_;
  bool indice_al_dia() const noexcept { return indice_.size() == unidades.size(); }
  auto texto_de() const noexcept {
    return [this](std::size_t i) -> const std::string& { return unidades[i].texto; };
  }
};

namespace unidad {

// What the built-in table knows of one unit.
struct Entrada {
  Factor factor;
  platform::Decimal desplazamiento;
  Dimension dimension;
};

// One unit word: a built-in name, a prefixed built-in unit, or a currency code.
std::optional<Unidad> buscar(std::string_view simbolo);
// Whether `buscar` finds `simbolo`, without building the unit.
bool existe(std::string_view simbolo);
// A built-in name or alias, matched exactly.
std::optional<Entrada> catalogo(std::string_view nombre) noexcept;
// The canonical symbol of a built-in name; `nombre` itself when it is none.
std::string_view canonico(std::string_view nombre) noexcept;
// A unit text such as "km/h", "kg·m/s^2" or "saco/m^2"; user units are looked
// up after the built-in ones.
platform::Result<Unidad, ErrorSorvek> parsear_con(std::string_view texto, const Catalogo& catalogo);
platform::Result<Unidad, ErrorSorvek> parsear(std::string_view texto);

// Every name of the built-in table (symbols and aliases), in table order.
std::vector<std::string_view> nombres();

// The 18 decimal prefixes in lookup order, with their values as decimal text.
struct Prefijo {
  std::string_view simbolo;
  std::string_view valor;
};
extern const Prefijo kPrefijos[18];

// The currency codes that are unit words (besides "Bs" and "bs").
extern const std::string_view kMonedas[23];

}  // namespace unidad

}  // namespace sorvek::expr
