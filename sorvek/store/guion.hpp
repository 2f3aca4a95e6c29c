// The text script of a canvas document: the form in which documents are saved
// and opened, one definition per line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
// A subgraph block opened inside kProfundidadMaxima others; reported once,
// at that block's line counted in the whole text.
struct DemasiadoAnidado {
  friend bool operator==(const DemasiadoAnidado&, const DemasiadoAnidado&) = default;
};
// The line past which the script defines more than kDefinicionesMaximas
// nodes and units.
struct DemasiadasDefiniciones {
  friend bool operator==(const DemasiadasDefiniciones&, const DemasiadasDefiniciones&) = default;
};
// The line past which the script's nodes hold more than kBytesDeExpresiones
// bytes of expressions.
struct DemasiadasExpresiones {
  friend bool operator==(const DemasiadasExpresiones&, const DemasiadasExpresiones&) = default;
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
// A line holding bytes that are not UTF-8; `byte` counts from 0 in the line.
struct NoUtf8 {
  std::size_t byte = 0;
  friend bool operator==(const NoUtf8&, const NoUtf8&) = default;
};
}  // namespace falla

using FallaGuion =
    std::variant<falla::FaltaIgual, falla::FaltaNombre, falla::NombreRepetido,
                 falla::RetardoSinFuente, falla::ValorInicialInvalido, falla::DeslizadorInvalido,
                 falla::Expresion, falla::SubgrafoSinFin, falla::EnSubgrafo, falla::Doc,
                 falla::ProcedenciaInvalida, falla::NoUtf8, falla::DemasiadoAnidado,
                 falla::DemasiadasDefiniciones, falla::DemasiadasExpresiones>;

struct ErrorGuion {
  std::uint64_t linea = 0;  // from 1; 0 for the final wiring by name
  FallaGuion falla;
  // "línea N: " and the failure's text.
  std::string texto() const;
  friend bool operator==(const ErrorGuion&, const ErrorGuion&) = default;
};

// A new document from the script, or the first error met. A UTF-8 byte-order
// mark that an editor put at the very start is skipped.
//
// Limits that the text shows before it is read refuse it at once, whatever
// its size: a subgraph block nested deeper than kProfundidadMaxima fails with
// `DemasiadoAnidado` before any line is read, and a node's expression longer
// than the expression language reads (`expr::parse::kLongitudMaxima`) fails
// with `Expresion` at its line, although other expressions are only read when
// the document is evaluated. The work and the memory of a reading grow with
// the text's size alone, not with how deep its blocks nest.
//
// What opening a document costs grows with what it defines, and many times
// faster than its text: a node of a few bytes takes a kilobyte once read,
// evaluated and shown. So that any file opens, or is refused, in time and
// in memory in proportion to it, a script that defines more than
// kDefinicionesMaximas nodes and units, or whose nodes hold more than
// kBytesDeExpresiones bytes of expressions, fails with
// `DemasiadasDefiniciones` or `DemasiadasExpresiones` at the line that passes
// the limit, before any line is read (`Cuenta` says how they are counted).
// The canvas refuses a typed line that would take its document past them
// (`contar`): no line it takes puts the file it saves past them.
//
// Outside text is refused, never repaired: a script holding bytes that are not
// UTF-8 anywhere (comments included) fails with `NoUtf8` at the first such
// line, before anything is read, so no document holds text that its binary
// record could not read back. The user unit catalogue and the configuration
// files follow the same rule.
platform::Result<core::doc::DocSorvek, ErrorGuion> parsear(std::string_view texto);
inline constexpr std::size_t kProfundidadMaxima = 64;
inline constexpr std::size_t kDefinicionesMaximas = 100'000;
inline constexpr std::size_t kBytesDeExpresiones = std::size_t{16} << 20;

// What the limits of what opens count of a script. A unit line counts once
// for every level that holds it (the script's and each block's around it),
// since each of them defines it; an expression is the text right of a
// node's or a unit's "=", and one longer than the expression language reads
// costs nothing here: it fails at its line.
struct Cuenta {
  std::size_t definiciones = 0;
  std::size_t expresiones = 0;
  // A line that defines `veces` times, `expresion` bytes right of its "=".
  void linea(std::size_t veces, std::size_t expresion);
  // The limit the count passes, the definitions' first; none within both.
  std::optional<FallaGuion> pasada() const;
  friend bool operator==(const Cuenta&, const Cuenta&) = default;
};
// The count reading takes of the script `texto`, to its end (to the block
// nested too deep, where one is): `parsear` refuses it when the count passes
// a limit.
Cuenta contar(std::string_view texto);
// The count of the script `escribir` writes of `d`, as a block `hondura`
// levels deep, the block of the subgraph node `sin_bloque` left out (an open
// level, counted on its own, whose document defines `en_bloque`: units of
// `d` among them are written there, not at `d`'s level). Every unit line is
// counted as it stands, and a line's comment as a part of it, so it is never
// less than what reading the script counts.
Cuenta contar(const core::doc::DocSorvek& d, std::size_t hondura = 0,
              std::optional<std::uint64_t> sin_bloque = std::nullopt,
              const core::doc::ListaUnidades* en_bloque = nullptr);
// What node `n` of `d` adds to `contar(d)` when its line names nothing of
// the other nodes: none for a delay (its line names its source, and the
// names written for unnamed nodes depend on all of them) and for a subgraph
// (whose block writes units by what the levels around define).
std::optional<Cuenta> contar_linea(const core::doc::DocSorvek& d, const core::doc::Nodo& n);
// What delay `n` of `d` adds to `contar(d)` when its line writes its source
// as `fuente` (the source's name as written, or the delay's own when it has
// none).
Cuenta contar_retardo(const core::doc::DocSorvek& d, const core::doc::Nodo& n,
                      std::string_view fuente);
// The name a script writes for the unnamed node `id`: "n<id>", else the
// first of "n<id>_1", "n<id>_2", … for which `usado` is false (`usado`
// answers whether a node's name or pin or a unit's symbol is that text).
std::string nombre_dado(std::uint64_t id, const std::function<bool(const std::string&)>& usado);
// The failure's text, without the line.
std::string texto_de(const FallaGuion& f);

// What a script holds that its document does not keep: how many lines carry
// a comment, and the symbol of every unit line in line order, blocks
// included. A caller that rewrites the script tells by these what the
// rewrite drops.
struct Resumen {
  std::size_t comentarios = 0;
  std::vector<std::string> unidades;
  friend bool operator==(const Resumen&, const Resumen&) = default;
};
Resumen resumir(std::string_view texto);

// `parsear` of the script with the definitions of `previas` on lines before
// its own: the document read holds them, and line numbers count them, but
// they are not read again.
platform::Result<core::doc::DocSorvek, ErrorGuion> parsear_tras(
    std::string_view texto, const core::doc::DocSorvek& previas);

// The script of a document: units, then one line per node in id order, each
// block's lines in the same form inside it. Reading defines a block's unit
// lines in every level around it too, so a unit that a block holds is
// written in that block alone, not again in the levels around it: the
// script reads back as the same document, and writing that gives the same
// text. A node
// named "unidad" or "unit" is written against its "=" ("unidad= 2") so that it
// reads back as a node; a name that starts with one of them and a blank
// ("unidad x") reads back as a unit line whatever the writer does.
std::string escribir(const core::doc::DocSorvek& d);
// The same text handed to `trozo` in order, a few tens of kilobytes at a
// time, and never held whole: for what reads it once, as a digest does.
void escribir_por_trozos(const core::doc::DocSorvek& d,
                         const std::function<void(std::string_view)>& trozo);

}  // namespace sorvek::store::guion
