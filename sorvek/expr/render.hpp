// An expression tree written back in the language's own syntax, with the
// fewest parentheses that keep its grouping under the parser's precedences.
#pragma once

#include <string>

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr::render {

// Precedences: 1 comparisons, 2 sums, 3 products, 4 prefix signs, 5 powers.
std::string render(const Expr& e);
// Appends `e` as written inside an operator of precedence `contexto`.
void escribir(const Expr& e, unsigned contexto, std::string& out);

}  // namespace sorvek::expr::render
