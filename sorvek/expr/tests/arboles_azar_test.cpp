// Random lines through the tree algorithms: derivative, simplification and
// printing must never crash, and printing must be stable once read back.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/simplificar.hpp"
#include "sorvek/expr/tests/lineas_azar.hpp"

namespace sorvek::expr {
namespace {

// A random line from a small grammar of the language, with random junk now
// and then so that errors come up too.
constexpr const char* kHojas[] = {"x",    "y",   "2",   "0",    "1",   "3.5",  "pi",
                                  "1e30", "0.1", "2 m", "3 km", "5 s", "x kg", "7"};
constexpr const char* kOperadores[] = {" + ", " - ", " * ", " / ", "^",
                                       " % ", " < ", " = ", " de "};
constexpr const char* kFunciones[] = {"sin", "ln", "log", "max", "abs", "sqrt", "exp", "cos"};

std::string linea(std::mt19937& gen) {
  return prueba::linea_azar({kHojas, kOperadores, kFunciones, true}, gen);
}

TEST(ArbolesAzar, DeriveSimplifyPrint) {
  std::mt19937 gen(20261215);
  int leidas = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string t = linea(gen);
    if (i % 10 == 0) t += " -> km";
    auto e = parse::parsear(t);
    if (!e) continue;
    ++leidas;
    const Expr d = derivar::derivar(*e, "x");
    const Expr s = simplificar::simplificar(d);
    const Expr s2 = simplificar::simplificar(*e);
    const Expr* todos[] = {&*e, &d, &s, &s2};
    for (const Expr* x : todos) {
      const std::string impreso = render::render(*x);
      auto otra = parse::parsear(impreso);
      // Conversions inside operations print but do not read back.
      if (!otra) continue;
      // Compound unit texts come back in the form they were typed.
      std::string esperado = impreso;
      for (std::size_t k; (k = esperado.find("\u00B7")) != std::string::npos;)
        esperado.replace(k, 2, "*");
      EXPECT_EQ(render::render(*otra), esperado) << t;
    }
  }
  EXPECT_GT(leidas, 3000);
}

}  // namespace
}  // namespace sorvek::expr
