#include "sorvek/expr/simplificar.hpp"

#include <gtest/gtest.h>

#include "sorvek/expr/derivar.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/tests/arbol.hpp"

namespace sorvek::expr::simplificar {
namespace {

using prueba::arbol;

Expr p(std::string_view t) {
  auto r = parse::parsear(t);
  EXPECT_TRUE(r) << t << ": " << r.error().texto();
  return r ? *r : Expr::variable("?");
}

TEST(Simplificar, Table) {
  struct Caso {
    const char* texto;
    const char* resultado;
  };
  const Caso casos[] = {
      // Neutral and absorbing operands.
      {"x + 0", "x"},
      {"0 + x", "x"},
      {"x - 0", "x"},
      {"x * 1", "x"},
      {"1 * x", "x"},
      {"x / 1", "x"},
      {"x ^ 1", "x"},
      {"0 - x", "Neg(x)"},
      {"x * -1", "Neg(x)"},
      {"-1 * x", "Neg(x)"},
      {"--x", "x"},
      {"+x", "x"},
      // A zero absorbs only what is known to be a plain number: x may be 2 m,
      // and x * 0 is then 0 m.
      {"x * 0", "Mult(x, 0)"},
      {"0 * x", "Mult(0, x)"},
      {"0 / x", "Div(0, x)"},
      {"sin(x) * 0", "0"},
      {"0 * (x > 1)", "0"},
      {"0 / ln(x)", "0"},
      {"x*0 + y", "y"},
      {"0 / 0", "0"},
      {"x ^ 0", "1"},
      {"1 ^ x", "1"},
      {"x / x", "1"},
      {"sin(x) / sin(x)", "1"},
      // Folding of constants.
      {"2 + 3", "5"},
      {"2 m - 2 m", "0 m"},
      {"2 * 0", "0"},
      {"2 km * ++ + 00 -> m", "0 m"},
      {"55 USD % 55 USD % tau USD", "Mod(0 USD, ~6.2831853072 USD)"},
      {"2 km + 300 m", "2.3 km"},
      {"2 m + 3 s", "Suma(2 m, 3 s)"},
      {"3 > 2", "1"},
      {"3 < 2", "0"},
      {"2 <> 2", "0"},
      {"2 >= 2", "1"},
      {"7 % 2", "1"},
      {"7 % 0", "Mod(7, 0)"},
      {"1 / 0", "Div(1, 0)"},
      {"2 ^ 0.5", "Pot(2, 0.5)"},
      {"-(2 km)", "Neg(2 km)"},
      {"50%", "0.5"},
      {"x%", "Porciento(x)"},
      {"(1000 m) en km", "1 km"},
      {"(2 s) en km", "En(2 s, km)"},
      {"x en km", "En(x, km)"},
      {"sin(0)", "sin[0]"},
      {"max(1 + 1, x * 1)", "max[2, x]"},
      // Like terms.
      {"x + x", "Mult(2, x)"},
      {"2*x + 3*x", "Mult(5, x)"},
      // Terms that all cancel give the zero of the sum's dimension: x may
      // carry a unit, and 0 * x carries it.
      {"2*x - 2*x", "Mult(0, x)"},
      {"2 m * x - 2 m * x", "Mult(0, Mult(2 m, x))"},
      {"x * 0 + 3 km - 3 km", "0 km"},
      {"y * 0 + 2 °C - 2 °C", "0 K"},  // an interval, not absolute zero
      // A derivative's terms lose a unit where a quantity's derivative is a
      // plain 0: the zero is that of the term that keeps the most quantities.
      {"y * 0 + 2 * y * 0 * 5 g", "Mult(0, Mult(y, 5 g))"},
      // A zero quantity, alone or over anything, is a term that cancelled.
      {"2 m * x + 0 km", "Mult(2 m, x)"},
      {"2 m * x - (0 km) / y", "Mult(2 m, x)"},
      {"2*ln(x) - 2*ln(x)", "0"},
      {"2*x - 2*x + y", "y"},
      {"x - y", "Resta(x, y)"},
      {"x + 1 + 2", "Suma(x, 3)"},
      {"x/2 + x/2", "x"},
      {"x*y + y*x", "Suma(Mult(x, y), Mult(y, x))"},
      {"x - 3*x", "Mult(Neg(2), x)"},
      {"y - x - x + y", "Resta(Mult(2, y), Mult(2, x))"},
      {"-x - x", "Mult(Neg(2), x)"},
      {"x + 2*y*3", "Suma(x, Mult(6, y))"},
      {"x + -(y)", "Resta(x, y)"},
      // A coefficient that cannot be formed keeps the sum as it was.
      {"y + x / 0", "Suma(y, Div(x, 0))"},
      {"x / 0 - x / 0", "Resta(Div(x, 0), Div(x, 0))"},
      // Past the decimal's range the coefficient is binary64.
      {"70000000000000000000000000000 * x + 2 * x * 60000000000000000000000000000",
       "Mult(~190000000000000020666577321984, x)"},
  };
  for (const auto& c : casos) EXPECT_EQ(arbol(simplificar(p(c.texto))), c.resultado) << c.texto;
}

TEST(Simplificar, FoldedZeroKeepsItsDimension) {
  const Expr cero = simplificar(p("2 m - 2 m"));
  const auto* l = cero.como<Expr::Literal>();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->valor.dimension, Dimension::de_eje(Eje::M));
  const Expr plano = simplificar(p("2 - 2"));
  ASSERT_TRUE(plano.como<Expr::Literal>());
  EXPECT_TRUE(plano.como<Expr::Literal>()->valor.dimension.es_adimensional());
  const Expr km = simplificar(p("(1000 m) en km"));
  ASSERT_TRUE(km.como<Expr::Literal>());
  EXPECT_EQ(km.como<Expr::Literal>()->valor.presentacion->texto, "km");
}

TEST(Simplificar, DerivativesBecomeReadable) {
  struct Caso {
    const char* texto;
    const char* derivada;
  };
  const Caso casos[] = {
      {"x*x", "2 * x"},
      {"x^2", "2 * x"},  // 2 - 1 folds to 1, and x^1 is x
      {"x^3", "3 * x^2"},
      {"3*x + y", "3"},
      {"sin(x)", "cos(x)"},
      {"x*y", "y"},
      {"ln()", "0"},
      {"x * (1/3)", "1 / 3"},
      // The derivative of a constant quantity is the zero of its dimension.
      {"y^2 * 5 g", "0 * (y * 5 g)"},
      {"y * pi kg", "0 kg"},
      {"5 g", "0"},
      // The product rule over two quantities leaves 0 km + 0 t, which cancels.
      {"(2 t * 0.25 km) / x^2", "-2 * (2 t * 0.25 km * x) / (x^2)^2"},
  };
  for (const auto& c : casos) {
    const Expr d = simplificar(derivar::derivar(p(c.texto), "x"));
    EXPECT_EQ(render::render(d), c.derivada) << c.texto;
  }
}

TEST(Simplificar, InputIsUntouchedAndDeepTreesAreSafe) {
  const Expr e = p("x + x");
  (void)simplificar(e);
  EXPECT_EQ(e, p("x + x"));
  Expr hondo = Expr::variable("x");
  for (int i = 0; i < 8000; ++i) {
    // Moved in: an initializer list would copy the whole tree each time.
    std::vector<Expr> args;
    args.push_back(Expr::binaria(OpBin::Mult, std::move(hondo),
                                 Expr::literal(Valor::numero(Magnitud::entero(1)))));
    hondo = Expr::llamada("sin", std::move(args));
  }
  const Expr s = simplificar(hondo);
  EXPECT_EQ(s.profundidad(), 8001u);
}

}  // namespace
}  // namespace sorvek::expr::simplificar
