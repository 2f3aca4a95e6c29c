// Test helper: an expression tree written the way the tests state
// expectations, Mult(x, 1 kg), Neg(2), ln[x], En(x, km).
#pragma once

#include <string>

#include "sorvek/expr/expr.hpp"

namespace sorvek::expr::prueba {

// Writes an expression tree as one line of prefix text, so that a test can compare whole trees as
// strings. arbol starts with an empty string and escribir_arbol appends to it depth first, an
// operator or function name before its operands, with binary operator names coming from nombre_op.
inline const char* nombre_op(OpBin op) {
  static const char* const kNombres[] = {"Suma",  "Resta",      "Mult",  "Div",
                                         "Mod",   "Pot",        "Igual", "Distinto",
                                         "Menor", "MenorIgual", "Mayor", "MayorIgual"};
  // The enumerator's integer value is the index, so the table has to keep the order in which OpBin
  // declares its operators.
  return kNombres[static_cast<int>(op)];
}

inline void escribir_arbol(std::string& out, const Expr& e) {
  if (const auto* l = e.como<Expr::Literal>()) {
    // A binary64 literal is marked, so exactness is part of the expectation.
    if (!l->valor.magnitud.es_exacto()) out += "~";
    out += a_texto(l->valor);
  } else if (const auto* v = e.como<Expr::Variable>()) {
    out += v->nombre;
  } else if (const auto* u = e.como<Expr::Unaria>()) {
    // Whatever is neither Neg nor Mas is written as Porciento, so a new unary operator would need
    // its own case here.
    out += u->op == OpUn::Neg ? "Neg(" : u->op == OpUn::Mas ? "Mas(" : "Porciento(";
    escribir_arbol(out, *u->hijo);
    out += ")";
  } else if (const auto* b = e.como<Expr::Binaria>()) {
    out += nombre_op(b->op);
    out += "(";
    escribir_arbol(out, *b->izq);
    out += ", ";
    escribir_arbol(out, *b->der);
    out += ")";
  } else if (const auto* c = e.como<Expr::Llamada>()) {
    out += c->funcion;
    out += "[";
    for (std::size_t i = 0; i < c->args.size(); ++i) {
      // The separator goes before each argument but the first, so a call without arguments ends as
      // name[].
      if (i > 0) out += ", ";
      escribir_arbol(out, *c->args[i]);
    }
    out += "]";
  } else if (const auto* en = e.como<Expr::En>()) {
    out += "En(";
    escribir_arbol(out, *en->interior);
    out += ", " + en->unidad->texto + ")";
  }
}

inline std::string arbol(const Expr& e) {
  std::string s;
  escribir_arbol(s, e);
  return s;
}

}  // namespace sorvek::expr::prueba
