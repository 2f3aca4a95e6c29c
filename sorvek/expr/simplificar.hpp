// Simplification of expression trees: folds operations on constant
// quantities, drops neutral and absorbing operands and collects like terms
// of sums with numeric coefficients. Never fails: what cannot be folded stays.
#pragma once

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr::simplificar {

// One bottom-up pass; the input is only read.
Expr simplificar(const Expr& e);

}  // namespace sorvek::expr::simplificar
