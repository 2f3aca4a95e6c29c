// The built-in functions that expressions call by name, the table of names a
// user may type for them (Spanish and English, any letter case), and the named
// constants pi, tau and phi.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"
#include "sorvek/expr/dimension.hpp"
#include "sorvek/expr/error.hpp"
#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/valor.hpp"

namespace sorvek::expr::escalar {

inline constexpr std::size_t kNumFunciones = 25;

// The Unicode lower-case mapping of every character (one may map to several).
std::string a_minusculas(std::string_view texto);

// The canonical function name for a typed name, matched after lower-casing;
// accents count ("raíz" and "raiz" are both entries). None for any other name.
std::optional<std::string_view> canonico(std::string_view nombre);
bool existe(std::string_view nombre);
// The 25 canonical names: "sin", "cos", ..., "mod".
const std::array<std::string_view, kNumFunciones>& nombres() noexcept;

// The constants "pi", "PI", "Pi", "π", "tau", "τ", "phi", "φ" (exact text), as
// binary64 plain numbers.
std::optional<Valor> constante(std::string_view nombre);

// Applies the function with canonical name `nombre` (compared byte for byte)
// to evaluated arguments; FuncionDesconocida for any other name.
ResultadoValor aplicar(std::string_view nombre, std::span<const Valor> argumentos);

// Building blocks of `aplicar`.

// The single argument, or Aridad "1".
platform::Result<const Valor*, ErrorSorvek> uno(std::string_view funcion,
                                                std::span<const Valor> argumentos);
// The two arguments, or Aridad "2".
platform::Result<std::array<const Valor*, 2>, ErrorSorvek> dos(std::string_view funcion,
                                                               std::span<const Valor> argumentos);
// Success when `condicion` holds, else FueraDeDominio.
Hecho exigir(bool condicion, std::string_view funcion);
// A finite x as a plain binary64 number; NaN is FueraDeDominio, ±∞ Desbordamiento.
ResultadoValor terminado(std::string_view funcion, double x);
// Every exponent halved when all are even and there is no currency.
std::optional<Dimension> mitad_dimension(const Dimension& d) noexcept;
// The value whose magnitude, given in `plantilla`'s presentation unit, is `m`.
ResultadoValor rearmar(const Valor& plantilla, const Magnitud& m);

}  // namespace sorvek::expr::escalar
