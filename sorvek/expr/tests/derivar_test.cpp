/*
 * Checks derivatives in two ways: by the exact tree that comes out before any simplification, and
 * by value once that tree is simplified and evaluated with x bound. Most inputs start as text that
 * p turns into a tree, and arbol writes the result back as a string to compare. The remaining
 * checks cover calls without arguments, gradients, the dependence test and a tree thousands of
 * levels deep.
 */
#include "sorvek/expr/derivar.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/simplificar.hpp"
#include "sorvek/expr/tests/arbol.hpp"

namespace sorvek::expr::derivar {
namespace {

using prueba::arbol;

// A text that does not parse is recorded as a failure and replaced by a variable, so the other
// rows of a table still run.
Expr p(std::string_view t) {
  auto r = parse::parsear(t);
  EXPECT_TRUE(r) << t << ": " << r.error().texto();
  return r ? *r : Expr::variable("?");
}

TEST(Derivar, RulesByNode) {
  struct Caso {
    const char* texto;
    const char* derivada;  // with respect to x
  };
  // Neutral terms and operand order are part of what is expected, so folding inside derivar would
  // break these rows. In sin(2*x) the inner factor stays 0*x + 2*1 instead of 2. For sin(x, y)
  // only the first argument is differentiated, while both stay in the cosine.
  const Caso casos[] = {
      {"3 m", "0"},
      {"x", "1"},
      {"y", "0"},
      {"X", "0"},
      {"x en km", "1"},
      {"+x", "1"},
      {"-x", "Neg(1)"},
      {"x%", "Div(1, 100)"},
      {"x + y", "Suma(1, 0)"},
      {"x - y", "Resta(1, 0)"},
      {"x*x", "Suma(Mult(1, x), Mult(x, 1))"},
      {"x/y", "Div(Resta(Mult(1, y), Mult(x, 0)), Pot(y, 2))"},
      {"x^2", "Mult(Mult(2, Pot(x, Resta(2, 1))), 1)"},
      {"y^2", "Mult(Mult(2, Pot(y, Resta(2, 1))), 0)"},
      {"2^x", "Mult(Mult(Pot(2, x), ln[2]), 1)"},
      {"x^x", "Mult(Pot(x, x), Suma(Mult(1, ln[x]), Div(Mult(x, 1), x)))"},
      {"x % 2", "0"},
      {"x > 1", "0"},
      {"x = x", "0"},
      {"ln(x)", "Div(1, x)"},
      {"log(x)", "Div(1, Mult(x, ln[10]))"},
      {"log(x, 2)", "Div(1, Mult(x, ln[2]))"},
      {"log(x, x)", "0"},
      {"log10(x)", "Div(1, Mult(x, ln[10]))"},
      {"log2(x)", "Div(1, Mult(x, ln[2]))"},
      {"exp(x)", "Mult(exp[x], 1)"},
      {"sin(x, y)", "Mult(cos[x, y], 1)"},
      {"cos(x)", "Neg(Mult(sin[x], 1))"},
      {"tan(x)", "Div(1, Pot(cos[x], 2))"},
      {"asin(x)", "Div(1, sqrt[Resta(1, Pot(x, 2))])"},
      {"acos(x)", "Neg(Div(1, sqrt[Resta(1, Pot(x, 2))]))"},
      {"atan(x)", "Div(1, Suma(1, Pot(x, 2)))"},
      {"sinh(x)", "Mult(cosh[x], 1)"},
      {"cosh(x)", "Mult(sinh[x], 1)"},
      {"tanh(x)", "Div(1, Pot(cosh[x], 2))"},
      {"sqrt(x)", "Div(1, Mult(2, sqrt[x]))"},
      {"cbrt(x)", "Div(1, Mult(3, Pot(cbrt[x], 2)))"},
      {"abs(x)", "Mult(signo[x], 1)"},
      {"max(x, 1)", "0"},
      {"piso(x)", "0"},
      {"atan2(x, 1)", "0"},
      {"sin(2*x)", "Mult(cos[Mult(2, x)], Suma(Mult(0, x), Mult(2, 1)))"},
  };
  for (const auto& c : casos) EXPECT_EQ(arbol(derivar(p(c.texto), "x")), c.derivada) << c.texto;
}

// The cube root and its derivative are defined below zero, where a power
// with the exponent 2/3 is not. Expected values from sympy (real_root).
TEST(Derivar, CubeRootBelowZero) {
  // At -8 the root is -2, so the derivative is 1 / (3 * 4) = 0.08333.
  const struct {
    const char* texto;
    const char* x;
    double derivada;
  } casos[] = {
      {"cbrt(x)", "-1.42", 0.26384762080146165224},
      {"cbrt(x)", "-8", 0.083333333333333333333},
      {"cbrt(x)", "0.5", 0.52913368398939982492},
      {"cbrt(x^2 - 3*x)", "1", -0.20998684164914552746},
      {"cbrt(x^2 - 3*x)", "-2.5", -0.46462253159396693050},
      {"x * cbrt(x)", "-1.42", -1.4986544861523021847},
  };
  for (const auto& c : casos) {
    const Expr d = simplificar::simplificar(derivar(p(c.texto), "x"));
    auto x = eval::calcular(c.x, SinVariables{});
    ASSERT_TRUE(x);
    auto v = eval::evaluar(d, Mapa().con("x", *x));
    ASSERT_TRUE(v) << c.texto << " at " << c.x << ": " << v.error().texto();
    // The tolerance is relative to the expected value, so a row expecting 0 would demand an exact
    // match.
    EXPECT_NEAR(v->magnitud.a_f64(), c.derivada, 1e-14 * std::fabs(c.derivada))
        << c.texto << " at " << c.x;
  }
}

// With no first argument to differentiate, the rule gives 0, also when the call is a term of a
// sum.
TEST(Derivar, CallsWithoutArgumentsHaveDerivativeZero) {
  for (const char* f : {"ln", "log", "log10", "log2", "exp", "sin", "cos", "tan", "asin", "acos",
                        "atan", "sinh", "cosh", "tanh", "sqrt", "cbrt", "abs", "max"}) {
    const Expr e = Expr::llamada(f, {});
    EXPECT_EQ(arbol(derivar(e, "x")), "0") << f;
  }
  EXPECT_EQ(arbol(derivar(p("ln() + x"), "x")), "Suma(0, 1)");
}

TEST(Derivar, GradientAndDependence) {
  const Expr e = p("x*y");
  const std::string nombres[] = {"x", "y"};
  auto g = gradiente(e, nombres);
  // The gradient follows the order of the names; its size must be settled before indexing.
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(arbol(g[0]), "Suma(Mult(1, y), Mult(x, 0))");
  EXPECT_EQ(arbol(g[1]), "Suma(Mult(0, y), Mult(x, 1))");
  EXPECT_TRUE(gradiente(e, std::span<const std::string>()).empty());
  EXPECT_TRUE(depende(p("sin(2, max(1, x)) -> km"), "x"));
  EXPECT_FALSE(depende(p("sin(2, max(1, X))"), "x"));
  // Here m is a unit, not a variable.
  EXPECT_FALSE(depende(p("3 m"), "m"));
  // The input is left as it was.
  EXPECT_EQ(e, p("x*y"));
}

TEST(Derivar, DeepTreesNeedNoRecursion) {
  Expr e = Expr::variable("x");
  for (int i = 0; i < 8000; ++i)
    e = Expr::unaria(OpUn::Neg, Expr::binaria(OpBin::Suma, std::move(e), Expr::variable("y")));
  const Expr d = derivar(e, "x");
  // Each of the 8000 rounds adds a Neg and a Suma, and the leaf counts as one level: 2 * 8000 + 1.
  // The derivative keeps that shape, with 1 for x and 0 for y.
  EXPECT_EQ(d.profundidad(), 16001u);
}

}  // namespace
}  // namespace sorvek::expr::derivar
