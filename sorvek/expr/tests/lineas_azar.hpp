// Random lines from a small grammar of the language, for the seeded tests that
// run the tree algorithms over many lines. Each test brings its own leaves,
// operators and functions; the same seed gives the same lines.
#pragma once

#include <random>
#include <span>
#include <string>

namespace sorvek::expr::prueba {

struct Gramatica {
  std::span<const char* const> hojas;
  std::span<const char* const> ops;
  std::span<const char* const> funciones;
  bool dos_argumentos = false;  // also calls of two arguments, `f(x, …)`
};

// The expressions keep one shape per case (operands of `+` are evaluated in an
// order the compiler picks), so the lines a seed gives do not change.
inline std::string linea_azar(const Gramatica& g, std::mt19937& gen, int prof = 0) {
  auto uno_de = [&](std::span<const char* const> tabla) {
    return tabla[std::uniform_int_distribution<std::size_t>(0, tabla.size() - 1)(gen)];
  };
  const int ultimo = g.dos_argumentos ? 7 : 6;
  switch (std::uniform_int_distribution<int>(0, prof > 4 ? 0 : ultimo)(gen)) {
    case 0:
      return uno_de(g.hojas);
    case 1:
    case 2:
      return linea_azar(g, gen, prof + 1) + uno_de(g.ops) + linea_azar(g, gen, prof + 1);
    case 3:
      return "-" + linea_azar(g, gen, prof + 1);
    case 4:
      return "(" + linea_azar(g, gen, prof + 1) + ")";
    case 5:
      return std::string(uno_de(g.funciones)) + "(" + linea_azar(g, gen, prof + 1) + ")";
    case 6:
      return linea_azar(g, gen, prof + 1) + "%";
    default:
      return uno_de(g.funciones) + std::string("(x, ") + linea_azar(g, gen, prof + 1) + ")";
  }
}

}  // namespace sorvek::expr::prueba
