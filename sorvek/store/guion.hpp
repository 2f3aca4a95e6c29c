// The text script of a canvas document: the form in which documents are saved
// and opened, one definition per line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result/result.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/expr/error.hpp"

namespace sorvek::store::guion {

struct ErrorGuion;

namespace falla {
struct FaltaIgual {
  friend bool operator==(const FaltaIgual&, const FaltaIgual&) = default;
};
struct FaltaNombre {
  friend bool operator==(const FaltaNombre&, const FaltaNombre&) = default;
};
struct NombreRepetido {
  std::string nombre;
  friend bool operator==(const NombreRepetido&, const NombreRepetido&) = default;
};
struct RetardoSinFuente {
  std::string fuente;
  friend bool operator==(const RetardoSinFuente&, const RetardoSinFuente&) = default;
};
struct ValorInicialInvalido {
  std::string texto;
  friend bool operator==(const ValorInicialInvalido&, const ValorInicialInvalido&) = default;
};
struct DeslizadorInvalido {
  std::string texto;
  friend bool operator==(const DeslizadorInvalido&, const DeslizadorInvalido&) = default;
};
struct Expresion {
  expr::ErrorSorvek error;
  friend bool operator==(const Expresion&, const Expresion&) = default;
};
struct SubgrafoSinFin {
  friend bool operator==(const SubgrafoSinFin&, const SubgrafoSinFin&) = default;
};
struct EnSubgrafo {
  std::shared_ptr<const ErrorGuion> error;  // never null
  friend bool operator==(const EnSubgrafo& a, const EnSubgrafo& b);
};
struct Doc {
  core::doc::ErrorDoc error;
  friend bool operator==(const Doc&, const Doc&) = default;
};
struct ProcedenciaInvalida {
  std::string texto;
  friend bool operator==(const ProcedenciaInvalida&, const ProcedenciaInvalida&) = default;
};
}  // namespace falla

using FallaGuion = std::variant<falla::FaltaIgual, falla::FaltaNombre, falla::NombreRepetido,
                                falla::RetardoSinFuente, falla::ValorInicialInvalido,
                                falla::DeslizadorInvalido, falla::Expresion, falla::SubgrafoSinFin,
                                falla::EnSubgrafo, falla::Doc, falla::ProcedenciaInvalida>;

struct ErrorGuion {
  std::uint64_t linea = 0;  // from 1; 0 for the final wiring by name
  FallaGuion falla;
  // "línea N: " and the failure's text.
  std::string texto() const;
  friend bool operator==(const ErrorGuion&, const ErrorGuion&) = default;
};
inline std::string a_texto(const ErrorGuion& e) { return e.texto(); }

// A new document from the script, or the first error met. Subgraph blocks
// nested deeper than kProfundidadMaxima fail as blocks without their "fin".
platform::Result<core::doc::DocSorvek, ErrorGuion> parsear(std::string_view texto);
inline constexpr std::size_t kProfundidadMaxima = 64;

// The script of a document: units, then one line per node in id order.
std::string escribir(const core::doc::DocSorvek& d);

}  // namespace sorvek::store::guion
