// Where a value comes from (`Origen`), validated calendar dates (`Fecha`) and
// dated exchange rates between currencies (`Tasa`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result/result.hpp"
#include "sorvek/core/lista_ids.hpp"
#include "sorvek/expr/aparte.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::core::origen {

using Bytes32 = std::array<std::uint8_t, 32>;
using Bytes64 = std::array<std::uint8_t, 64>;

// A date that exists in the Gregorian calendar (any i32 year, 0 included).
class Fecha {
 public:
  static std::optional<Fecha> nueva(std::int32_t año, std::uint32_t mes, std::uint32_t día);
  // "AAAA-MM-DD" with an optional "+" before each part and any leading zeros.
  static std::optional<Fecha> parsear(std::string_view texto);

  std::int32_t año() const noexcept { return año_; }
  std::uint32_t mes() const noexcept { return mes_; }
  std::uint32_t día() const noexcept { return día_; }

  friend bool operator==(const Fecha&, const Fecha&) = default;

 private:
  Fecha(std::int32_t a, std::uint32_t m, std::uint32_t d) noexcept : año_(a), mes_(m), día_(d) {}
  std::int32_t año_;
  std::uint32_t mes_;
  std::uint32_t día_;
};

// Year padded to four digits, month and day to two: 0987-03-01.
std::string a_texto(const Fecha& f);

namespace variante {
struct Tecleado {
  friend bool operator==(const Tecleado&, const Tecleado&) = default;
};
struct Derivado {
  ListaIds ids;
  friend bool operator==(const Derivado&, const Derivado&) = default;
};
struct Documento {
  Bytes32 hash{};
  std::string ruta;
  friend bool operator==(const Documento&, const Documento&) = default;
};
struct Atestado {
  Bytes32 hash{};
  Bytes32 clave{};
  Bytes64 firma{};
  friend bool operator==(const Atestado&, const Atestado&) = default;
};
struct Fechado {
  std::string fuente;
  Fecha fecha;
  friend bool operator==(const Fechado&, const Fechado&) = default;
};
}  // namespace variante

namespace variante {
// How each kind is stored in the variant: the ones carrying hashes, keys or
// texts apart, since most provenances are typed or derived and the largest
// kind held inline would size the entry of every node of an evaluation.
template <class T>
struct Guardado {
  using Tipo = T;
};
template <>
struct Guardado<Documento> {
  using Tipo = expr::Aparte<Documento>;
};
template <>
struct Guardado<Atestado> {
  using Tipo = expr::Aparte<Atestado>;
};
template <>
struct Guardado<Fechado> {
  using Tipo = expr::Aparte<Fechado>;
};
template <class T>
using GuardadoT = typename Guardado<T>::Tipo;

}  // namespace variante

// The variant order is the variant index of the binary record.
struct Origen {
  using Variante =
      std::variant<variante::Tecleado, variante::Derivado, variante::GuardadoT<variante::Documento>,
                   variante::GuardadoT<variante::Atestado>, variante::GuardadoT<variante::Fechado>>;
  Variante v;

  Origen() = default;
  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, Origen>>>
  Origen(V&& x) : v(std::forward<V>(x)) {}  // NOLINT: a variant is a provenance

  template <class T>
  bool es() const noexcept {
    return std::holds_alternative<variante::GuardadoT<T>>(v);
  }
  template <class T>
  const T* como() const noexcept {
    return expr::como_en<T, variante::GuardadoT<T>>(v);
  }
  // `f` called with the kind itself, whichever way it is stored.
  template <class F>
  decltype(auto) visitar(F&& f) const {
    return std::visit([&](const auto& x) -> decltype(auto) { return f(expr::abrir(x)); }, v);
  }

  bool es_hoja() const noexcept { return !std::holds_alternative<variante::Derivado>(v); }
  // Tecleado 0, Fechado 1, Documento 2, Atestado 3. Only for leaves.
  std::uint8_t fuerza() const noexcept;

  friend bool operator==(const Origen&, const Origen&) = default;
};

std::string a_texto(const Origen& o);

// The first 8 bytes as 16 lower-case hex digits, then "…".
std::string hex_corto(const Bytes32& bytes);

struct ErrorTasa;

// A dated exchange rate: `valor` units of `a` per unit of `de`.
struct Tasa {
  std::string de;
  std::string a;
  std::string fuente;
  expr::Magnitud valor;
  Fecha fecha;

  // Reads a pair "USD/ARS", the rate, its source and its date.
  static platform::Result<Tasa, ErrorTasa> desde_registro(std::string_view par,
                                                          expr::Magnitud valor,
                                                          std::string_view fuente,
                                                          std::optional<std::string_view> fecha);
};

namespace error_tasa {
struct SinFecha {
  friend bool operator==(const SinFecha&, const SinFecha&) = default;
};
struct FechaInvalida {
  std::string texto;
  friend bool operator==(const FechaInvalida&, const FechaInvalida&) = default;
};
struct ParInvalido {
  std::string texto;
  friend bool operator==(const ParInvalido&, const ParInvalido&) = default;
};
struct MonedaInvalida {
  std::string texto;
  friend bool operator==(const MonedaInvalida&, const MonedaInvalida&) = default;
};
struct ImporteSinMoneda {
  friend bool operator==(const ImporteSinMoneda&, const ImporteSinMoneda&) = default;
};
struct SinTasaVigente {
  std::string para;
  std::string hasta;
  friend bool operator==(const SinTasaVigente&, const SinTasaVigente&) = default;
};
struct MonedaDistinta {
  std::string de_tasa;
  std::string del_importe;
  friend bool operator==(const MonedaDistinta&, const MonedaDistinta&) = default;
};
struct Aritmetica {
  expr::ErrorSorvek error;
  friend bool operator==(const Aritmetica&, const Aritmetica&) = default;
};
}  // namespace error_tasa

struct ErrorTasa {
  using Variante =
      std::variant<error_tasa::SinFecha, error_tasa::FechaInvalida, error_tasa::ParInvalido,
                   error_tasa::MonedaInvalida, error_tasa::ImporteSinMoneda,
                   error_tasa::SinTasaVigente, error_tasa::MonedaDistinta, error_tasa::Aritmetica>;
  Variante v;
  std::string texto() const;
  friend bool operator==(const ErrorTasa&, const ErrorTasa&) = default;
};

// `importe` (an amount in the rate's source currency) in the target currency,
// with no display unit.
platform::Result<expr::Valor, ErrorTasa> convertir(const expr::Valor& importe, const Tasa& tasa);

}  // namespace sorvek::core::origen
