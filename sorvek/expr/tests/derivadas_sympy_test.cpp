// Derivative then simplification, evaluated, against sympy's partial
// derivatives of seeded random expressions with units (derivadas_sympy.py
// writes the table). Every value is in base units; x and y are plain numbers,
// so each derivative has the dimension of its expression.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/simplificar.hpp"

namespace sorvek::expr {
namespace {

struct Fila {
  const char* texto;
  double x, y;
  double valor, dx, dy;
};

constexpr Fila kFilas[] = {
#include "sorvek/expr/tests/derivadas_sympy.inc"
};

// Within binary64 rounding of a value of this size: the simplified
// derivative and sympy's may group the same terms differently.
bool cerca(double a, double b, double escala) {
  return std::fabs(a - b) <= 1e-9 * std::max({std::fabs(b), escala, 1e-300});
}

TEST(DerivadasSympy, SimplifiedDerivativesAgree) {
  int derivadas = 0;
  for (const Fila& f : kFilas) {
    auto e = parse::parsear(f.texto);
    ASSERT_TRUE(e) << f.texto << ": " << e.error().texto();
    const Mapa m = Mapa()
                       .con("x", Valor::numero(Magnitud::flotante(f.x)))
                       .con("y", Valor::numero(Magnitud::flotante(f.y)));
    auto v = eval::evaluar(*e, m);
    ASSERT_TRUE(v) << f.texto << ": " << v.error().texto();
    EXPECT_TRUE(cerca(v->magnitud.a_f64(), f.valor, 0)) << f.texto << " = " << a_texto(*v);
    const struct {
      const char* nombre;
      double esperada;
    } parciales[] = {{"x", f.dx}, {"y", f.dy}};
    for (const auto& p : parciales) {
      const Expr d = simplificar::simplificar(derivar::derivar(*e, p.nombre));
      auto w = eval::evaluar(d, m);
      ++derivadas;
      ASSERT_TRUE(w) << "d/d" << p.nombre << " " << f.texto << " at (" << f.x << ", " << f.y
                     << ") = " << render::render(d) << ": " << w.error().texto();
      EXPECT_TRUE(cerca(w->magnitud.a_f64(), p.esperada, std::fabs(f.valor)))
          << "d/d" << p.nombre << " " << f.texto << " at (" << f.x << ", " << f.y
          << ") = " << render::render(d) << " = " << a_texto(*w) << ", sympy " << p.esperada;
      // A derivative that is zero has the dimension its plain zeros leave
      // it: the derivative of a quantity is a plain 0.
      if (p.esperada == 0) continue;
      EXPECT_EQ(w->dimension, v->dimension) << "d/d" << p.nombre << " " << f.texto << " = "
                                            << render::render(d) << " = " << a_texto(*w);
    }
  }
  EXPECT_EQ(derivadas, 2 * static_cast<int>(std::size(kFilas)));
}

}  // namespace
}  // namespace sorvek::expr
