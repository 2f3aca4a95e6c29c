// ErrorSorvek: the one error type of the expression language. Its text is the
// Spanish sentence shown to the user in the status line or on a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "sorvek/expr/aparte.hpp"
#include "sorvek/expr/dimension.hpp"

namespace sorvek::expr {

// The variants, in declaration order. Positions are byte offsets into the
// expression's UTF-8 text. Fields of type string_view hold static texts chosen
// by the code that raises the error.
namespace error {

struct CaracterInesperado {
  std::size_t pos;
  char32_t ch;
  friend bool operator==(const CaracterInesperado&, const CaracterInesperado&) = default;
};
struct NumeroInvalido {
  std::size_t pos;
  std::string texto;
  friend bool operator==(const NumeroInvalido&, const NumeroInvalido&) = default;
};
struct SintaxisInesperada {
  std::size_t pos;
  std::string_view esperaba;
  friend bool operator==(const SintaxisInesperada&, const SintaxisInesperada&) = default;
};
struct TextoSobrante {
  std::size_t pos;
  friend bool operator==(const TextoSobrante&, const TextoSobrante&) = default;
};
struct ParentesisSinCerrar {
  std::size_t pos;
  friend bool operator==(const ParentesisSinCerrar&, const ParentesisSinCerrar&) = default;
};
struct UnidadDesconocida {
  std::string simbolo;
  friend bool operator==(const UnidadDesconocida&, const UnidadDesconocida&) = default;
};
struct UnidadAfinEnCompuesto {
  std::string simbolo;
  friend bool operator==(const UnidadAfinEnCompuesto&, const UnidadAfinEnCompuesto&) = default;
};
struct ConversionImposible {
  Dimension de;
  Dimension a;
  friend bool operator==(const ConversionImposible&, const ConversionImposible&) = default;
};
struct UnidadYaDefinida {
  std::string simbolo;
  friend bool operator==(const UnidadYaDefinida&, const UnidadYaDefinida&) = default;
};
struct UnidadPropiaInvalida {
  std::string simbolo;
  std::string_view motivo;
  friend bool operator==(const UnidadPropiaInvalida&, const UnidadPropiaInvalida&) = default;
};
struct Dimensiones {
  std::string_view operador;
  Dimension izq;
  Dimension der;
  friend bool operator==(const Dimensiones&, const Dimensiones&) = default;
};
struct ExponenteNoEntero {
  Dimension base;
  friend bool operator==(const ExponenteNoEntero&, const ExponenteNoEntero&) = default;
};
struct ExponenteConDimension {
  Dimension exp;
  friend bool operator==(const ExponenteConDimension&, const ExponenteConDimension&) = default;
};
struct ArgumentoConDimension {
  std::string funcion;
  std::size_t posicion;
  Dimension dim;
  friend bool operator==(const ArgumentoConDimension&, const ArgumentoConDimension&) = default;
};
struct TasaFaltante {
  std::string de;
  std::string a;
  friend bool operator==(const TasaFaltante&, const TasaFaltante&) = default;
};
struct MonedaConDimension {
  std::string moneda;
  Dimension dim;
  friend bool operator==(const MonedaConDimension&, const MonedaConDimension&) = default;
};
struct VariableLibre {
  std::string nombre;
  friend bool operator==(const VariableLibre&, const VariableLibre&) = default;
};
struct FuncionDesconocida {
  std::string nombre;
  friend bool operator==(const FuncionDesconocida&, const FuncionDesconocida&) = default;
};
struct Aridad {
  std::string funcion;
  std::string_view esperaba;
  std::size_t recibio;
  friend bool operator==(const Aridad&, const Aridad&) = default;
};
struct DivisionPorCero {
  friend bool operator==(const DivisionPorCero&, const DivisionPorCero&) = default;
};
struct FueraDeDominio {
  std::string funcion;
  friend bool operator==(const FueraDeDominio&, const FueraDeDominio&) = default;
};
struct Desbordamiento {
  friend bool operator==(const Desbordamiento&, const Desbordamiento&) = default;
};
// Two readings of temperature added: `suma` as the user sees it ("20 °C +
// 10 °C"), `arreglo` the sum of a reading and a difference that was meant
// ("20 °C + 10 K").
struct SumaDeTemperaturas {
  std::string suma;
  std::string arreglo;
  friend bool operator==(const SumaDeTemperaturas&, const SumaDeTemperaturas&) = default;
};

}  // namespace error

class ErrorSorvek {
 public:
  using Variante =
      std::variant<error::CaracterInesperado, error::NumeroInvalido, error::SintaxisInesperada,
                   error::TextoSobrante, error::ParentesisSinCerrar, error::UnidadDesconocida,
                   error::UnidadAfinEnCompuesto, error::ConversionImposible,
                   error::UnidadYaDefinida, error::UnidadPropiaInvalida, error::Dimensiones,
                   error::ExponenteNoEntero, error::ExponenteConDimension,
                   error::ArgumentoConDimension, error::TasaFaltante, error::MonedaConDimension,
                   error::VariableLibre, error::FuncionDesconocida, error::Aridad,
                   error::DivisionPorCero, error::FueraDeDominio, error::Desbordamiento,
                   error::SumaDeTemperaturas>;

  template <class V, class = std::enable_if_t<std::is_constructible_v<Variante, V&&> &&
                                              !std::is_same_v<std::decay_t<V>, ErrorSorvek>>>
  ErrorSorvek(V&& v) : v_(Variante(std::forward<V>(v))) {}  // NOLINT: a variant is an error

  const Variante& variante() const noexcept { return *v_; }
  // Declaration index of the variant, 0 to 22.
  std::size_t indice() const noexcept { return v_->index(); }
  template <class V>
  bool es() const noexcept {
    return std::holds_alternative<V>(*v_);
  }
  template <class V>
  const V* como() const noexcept {
    return std::get_if<V>(v_.get());
  }

  // The one-line Spanish sentence shown to the user.
  std::string texto() const;
  void escribir(std::string& out) const;
  // The variant's name and its fields by name, for diagnostics.
  std::string depuracion() const;

  friend bool operator==(const ErrorSorvek&, const ErrorSorvek&) = default;

 private:
  // Held apart: errors are rare, and the largest variant held inline would
  // size every result, reading and record that may hold one.
  Aparte<Variante> v_;
};

// Quoted forms used in error texts: double quotes around a text, single quotes
// around a character; the quote and the backslash escaped, \t \r \n \0 for those
// controls, \u{hex} for other non-printable characters and combining marks.
void escribir_citado(std::string& out, std::string_view texto);
void escribir_citado(std::string& out, char32_t ch);

}  // namespace sorvek::expr
