// Symbolic partial derivatives of expression trees. Purely structural: no
// evaluation and no units; the result is not simplified.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr::derivar {

// d(e)/d(nombre); `nombre` is compared byte for byte with variable names.
Expr derivar(const Expr& e, std::string_view nombre);
// One derivative per name, in the order of the names.
std::vector<Expr> gradiente(const Expr& e, std::span<const std::string> nombres);
// Whether the tree mentions the variable anywhere.
bool depende(const Expr& e, std::string_view nombre);

// Plain tree builders, with no simplification.
Expr suma(Expr a, Expr b);
Expr resta(Expr a, Expr b);
Expr mult(Expr a, Expr b);
Expr div(Expr a, Expr b);
Expr pot(Expr a, Expr b);
Expr llama(std::string funcion, std::vector<Expr> args);

}  // namespace sorvek::expr::derivar
