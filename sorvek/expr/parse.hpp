// The parser of the expression language: a line of text to an `Expr`.
// Quantities are a number followed by unit names ("9.8 m/s^2"), a trailing
// "%" is a percentage or a remainder by what follows it, and a conversion
// connector ("->", "a", "en", "to") takes the rest of the text as a unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/result/result.hpp"
#include "sorvek/expr/cadena.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/expr.hpp"
#include "sorvek/expr/unidad.hpp"

namespace sorvek::expr::parse {

using ResultadoExpr = platform::Result<Expr, ErrorSorvek>;

// `catalogo` holds the user units recognised besides the built-in ones.
// The tree nests at most `kProfundidadMaxima` levels deep, where a chain of
// binary operators down the left operands («1+1+…», «2*x*y/z») is one level
// at any length; deeper input fails with SintaxisInesperada at the token that
// goes too deep.
// A text longer than `kLongitudMaxima` bytes fails at once with
// SintaxisInesperada at that offset, before any of it is read.
ResultadoExpr parsear_con(std::string_view texto, const Catalogo& catalogo);
// The same tree, its first children placed in `parcela` (see `Parcela`).
ResultadoExpr parsear_con(std::string_view texto, const Catalogo& catalogo, Parcela& parcela);
ResultadoExpr parsear(std::string_view texto);

// The chain of the tree `parsear_con` reads from `texto`, read without
// building the tree, when the text is plainly one: numbers and names (no
// call, no unit after a number) between binary operators of one level
// («1+1+…», «a*b/c», «x < y <= z»). None for any other text, which may read
// as a chain all the same (`Cadena::de` of its tree tells), and for one of
// more distinct numbers than a chain keeps. User units play no part in such
// a text.
std::optional<Cadena> cadena_de_texto(std::string_view texto);

// Longest text read as one expression: 64 KiB, far beyond a typed line, and
// small enough that its tree is built in milliseconds and a few megabytes.
inline constexpr std::size_t kLongitudMaxima = std::size_t{64} * 1024;
inline constexpr std::string_view kMasCorta = "una expresión más corta";
// The error of a text too long to be read as one expression, or none. A text
// kept to be read later (a node's body) is refused by it at once, before any
// work is spent on what could never be read.
std::optional<ErrorSorvek> demasiado_larga(std::string_view texto);

// The static text of the nesting error.
inline constexpr std::string_view kMenosAnidada = "una expresión menos anidada";

}  // namespace sorvek::expr::parse
