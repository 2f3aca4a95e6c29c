/*
 * Checks the evaluation of expressions with units, from source text to printed result. Most tests
 * hand a table of input and expected text to correr, which sends each row through calc, so one
 * string comparison covers the value, the unit it is shown in, the ≈ mark and the wording of
 * errors. The remaining tests call evaluar on a tree, either parsed once and reused or built by
 * hand to a chosen depth. Variables reach the evaluator through a Resolvedor, and SinVariables is
 * the default where a case needs none.
 */
#include "sorvek/expr/eval.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sorvek/expr/parse.hpp"

namespace sorvek::expr {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_eval {

using platform::Decimal;

// Both parses are dereferenced unchecked, so numero and unidad must be valid text. An empty unit
// gives a plain number. The parameter unidad does not hide the namespace in unidad::parsear,
// because lookup before :: ignores variables.
Valor q(const char* numero, const char* unidad = "") {
  const Magnitud m = Magnitud::exacto(*Decimal::parse(numero));
  if (*unidad == '\0') return Valor::numero(m);
  return *Valor::con_unidad(m, *unidad::parsear(unidad));
}

// The label of the value, or "error: " and the error's text.
std::string calc(std::string_view texto, const Resolvedor& r = SinVariables{}) {
  auto v = eval::calcular(texto, r);
  return v ? v->rotulo() : "error: " + v.error().texto();
}

struct Caso {
  const char* texto;
  const char* esperado;
};

// The array arrives as a pointer, so its length has to come separately. A failing row does not
// stop the loop, and its source text is printed to tell which one failed.
void correr(const Caso* casos, std::size_t n, const Resolvedor& r = SinVariables{}) {
  for (std::size_t i = 0; i < n; ++i)
    EXPECT_EQ(calc(casos[i].texto, r), casos[i].esperado) << casos[i].texto;
}

TEST(Eval, QuantitiesAndConversions) {
  // The left operand picks the unit of a sum, hence 2.3 km one way and 2300 m the other.
  // Precedence is pinned by rows whose other reading gives another number: 2^3^2 is 2^9 = 512, not
  // 8^2 = 64, and -2^2 negates the square. 1/4 terminates and prints plain, while 1/3 gets the ≈
  // mark.
  const Caso casos[] = {
      {"2 km + 300 m", "2.3 km"},
      {"300 m + 2 km", "2300 m"},
      {"9.8 m/s^2 * 10 kg", "98 m·kg/s^2"},
      {"3 km/h", "3 km/h"},
      {"(2300 m) -> km", "2.3 km"},
      {"2300 m en km", "2.3 km"},
      {"2300 m a km", "2.3 km"},
      {"2300 m to km", "2.3 km"},
      {"90 km/h -> m/s", "25 m/s"},
      {"1 h -> min", "60 min"},
      {"2 km -> m", "2000 m"},
      {"20 °C -> K", "293.15 K"},
      {"(3 h) -> km", "error: no se puede convertir tiempo a longitud: no son la misma magnitud"},
      {"10 km / 2 h", "≈1.3888888889 m/s"},
      {"1/3", "≈0.3333333333"},
      {"1/4", "0.25"},
      {"2 m * 3 m", "6 m^2"},
      {"(2 m)^2", "4 m^2"},
      {"-(2 km)", "-2 km"},
      {"+(2 km)", "2 km"},
      {"--3", "3"},
      {"-2^2", "-4"},
      {"2^-1", "0.5"},
      {"2^3^2", "512"},
      {"1 m + 1 s", "error: no se puede sumar longitud y tiempo: son magnitudes distintas"},
      {"5 USD + 3 EUR", "error: falta la tasa de cambio de USD a EUR"},
      {"1 / 0", "error: división por cero"},
      {"2 * x", "error: sin valor para \"x\""},
  };
  correr(casos, std::size(casos));
}

TEST(Eval, PercentagesAndProductWords) {
  // What follows the sign decides its meaning. With an operand next, 10 % 3 is a remainder; before
  // an operator, a closing parenthesis or the end it divides by one hundred, so 5% + 1 is 0.05 +
  // 1. Before "de" or "of" it is a percentage of what comes next: 0.2 * 50 = 10. The remainder
  // takes the sign of the dividend, so -7 % 2 is -1.
  const Caso casos[] = {
      {"50 %", "0.5"},
      {"20 % de 50", "10"},
      {"20 % of 50", "10"},
      {"3 de 4", "12"},
      {"(2 km) %", "0.02 km"},
      {"15 % de 200 USD", "30 USD"},
      {"5% + 1", "1.05"},
      {"50%^2", "0.25"},
      {"10 % 3", "1"},
      {"7 % 2", "1"},
      {"-7 % 2", "-1"},
      {"7 % 0", "error: división por cero"},
      {"7 m % 2 s",
       "error: no se puede sacar el resto entre longitud y tiempo: son magnitudes distintas"},
      {"100 USD * (1 + 21 %)", "121 USD"},
  };
  correr(casos, std::size(casos));
}

TEST(Eval, Comparisons) {
  // Comparisons yield the plain numbers 1 and 0, which can be added or compared again. Chains
  // group to the left: 1 < 2 < 3 becomes 1 < 3, which is 1, whereas grouping to the right would
  // give 1 < 1, which is 0.
  const Caso casos[] = {
      {"1 km = 1000 m", "1"},
      {"1 km <> 1000 m", "0"},
      {"1 km != 999 m", "1"},
      {"2 < 3", "1"},
      {"3 <= 3", "1"},
      {"3 > 3", "0"},
      {"3 >= 3", "1"},
      {"(2 < 3) + (3 < 2)", "1"},
      {"1 < 2 < 3", "1"},
      {"1 m < 1 s", "error: no se puede comparar longitud y tiempo: son magnitudes distintas"},
      {"pi > 3", "1"},
  };
  correr(casos, std::size(casos));
}

TEST(Eval, FunctionsByAnyName) {
  // Function names ignore case and accents and have Spanish and English forms. Redondear(2.675, 2)
  // gives 2.68 because the literal is held as a decimal; the nearest binary64 lies slightly below
  // 2.675 and would round to 2.67. piso works in the unit shown: 2.7 km drops to 2 km, not to 2700
  // m.
  const Caso casos[] = {
      {"SIN(0)", "≈0"},
      {"Sen(0) + seno(0)", "≈0"},
      {"RAÍZ(4)", "2"},
      {"sqrt(9 m^2)", "3 m"},
      {"raiz(2)", "≈1.4142135624"},
      {"log(100)", "≈2"},
      {"log(8, 2)", "≈3"},
      {"log(-1)", "error: argumento fuera del dominio de log10()"},
      {"sin(1 m)", "error: sin() exige un número sin unidad; el argumento 1 es longitud"},
      {"sin(1, 2)", "error: sin() espera 1 argumentos y recibió 2"},
      {"atan2(1)", "error: atan2() espera 2 argumentos y recibió 1"},
      {"min()", "error: min() espera al menos 1 argumentos y recibió 0"},
      {"abs(-3 km)", "3 km"},
      {"piso(2.7 km)", "2 km"},
      {"Redondear(2.675, 2)", "2.68"},
      {"redondear(pi, 2)", "≈3.14"},
      {"max(1 m, 2 km, 300 m)", "2 km"},
      {"mod(7 m, 2 m)", "1 m"},
      {"exp(1000)", "error: el resultado no cabe en la representación"},
      {"foo(1)", "error: función desconocida: foo()"},
      {"2 * pi", "≈6.2831853072"},
      {"tau / 2", "≈3.1415926536"},
      {"φ", "≈1.6180339887"},
      {"exp(1)", "≈2.7182818285"},
  };
  correr(casos, std::size(casos));
}

TEST(Eval, ArgumentsLeftToRightFirstErrorWins) {
  // Each input holds two faults, or one ahead of a conversion, and swapping them swaps the error
  // reported. That fixes the order of evaluation, not just the fact of failure.
  EXPECT_EQ(calc("max(1, y, 1/0)"), "error: sin valor para \"y\"");
  EXPECT_EQ(calc("max(1, 1/0, y)"), "error: división por cero");
  EXPECT_EQ(calc("y + 1/0"), "error: sin valor para \"y\"");
  EXPECT_EQ(calc("1/0 + y"), "error: división por cero");
  EXPECT_EQ(calc("z -> km"), "error: sin valor para \"z\"");
}

TEST(Eval, Resolvers) {
  // x is given twice: the later 4 m replaces 3 m, so the map holds two entries and x^2 is 16 m^2.
  const Mapa mapa = Mapa().con("x", q("3", "m")).con("masa", q("2", "kg")).con("x", q("4", "m"));
  EXPECT_EQ(mapa.valores().size(), 2u);
  EXPECT_EQ(calc("x^2", mapa), "16 m^2");
  // Variable names keep their case, unlike function names.
  EXPECT_EQ(calc("X^2", mapa), "error: sin valor para \"X\"");
  EXPECT_EQ(calc("masa * 9.8 m/s^2", mapa), "19.6 m·kg/s^2");
  // «x km» is x times one kilometre.
  EXPECT_EQ(calc("x km", mapa), "4000 m^2");
  EXPECT_FALSE(SinVariables{}.valor("x"));
  ASSERT_TRUE(mapa.valor("masa"));
  EXPECT_EQ(*mapa.valor("masa"), q("2", "kg"));

  // The copying `con` leaves the original map as it was.
  const Mapa otro = mapa.con("y", q("1"));
  EXPECT_FALSE(mapa.valor("y"));
  EXPECT_TRUE(otro.valor("y"));
}

TEST(Eval, EvaluatesAParsedTree) {
  auto arbol = parse::parsear("x * 2 + 1 km");
  ASSERT_TRUE(arbol);
  // Evaluating leaves the tree intact, so the same one serves again below without variables. Here
  // 500 m * 2 + 1 km is 1000 m + 1000 m, shown in metres like its left operand.
  auto v = eval::evaluar(*arbol, Mapa().con("x", q("500", "m")));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->rotulo(), "2000 m");
  auto libre = eval::evaluar(*arbol, SinVariables{});
  ASSERT_FALSE(libre);
  EXPECT_EQ(libre.error(), ErrorSorvek(error::VariableLibre{"x"}));
}

TEST(Eval, ParseErrorsPassThrough) {
  EXPECT_EQ(calc(""), "error: se esperaba una expresión en la posición 0");
  // Position 3 is the end of the text, where the missing operand was expected.
  EXPECT_EQ(calc("1 +"), "error: se esperaba una expresión en la posición 3");
  auto r = eval::calcular_con("2 km + 300 m", SinVariables{}, Catalogo{});
  ASSERT_TRUE(r);
  EXPECT_EQ(a_texto(*r), "2.3 km");
}

TEST(Eval, LongChainsAndDeepNesting) {
  // A chain of binary operators is evaluated by a loop, whatever its length.
  Expr suma = Expr::literal(q("1"));
  // Each step wraps the previous sum as the left operand, so the tree is 20000 levels deep on that
  // side and adds up to 1 + 20000.
  for (int i = 0; i < 20000; ++i)
    suma = Expr::binaria(OpBin::Suma, std::move(suma), Expr::literal(q("1")));
  auto s = eval::evaluar(suma, SinVariables{});
  ASSERT_TRUE(s) << s.error().texto();
  EXPECT_EQ(a_texto(*s), "20001");

  // Other nesting stops at the depth limit with an error, not a crash.
  Expr neg = Expr::literal(q("1"));
  for (std::size_t i = 0; i < 3 * kProfundidadMaxima; ++i)
    neg = Expr::unaria(OpUn::Neg, std::move(neg));
  auto n = eval::evaluar(neg, SinVariables{});
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().es<error::Desbordamiento>());

  // Powers nest here through the right operand, which the loop over left operands does not
  // flatten. Every level is worth 1, so only the depth can make this fail.
  Expr pot = Expr::literal(q("1"));
  for (std::size_t i = 0; i < 3 * kProfundidadMaxima; ++i)
    pot = Expr::binaria(OpBin::Pot, Expr::literal(q("1")), std::move(pot));
  EXPECT_FALSE(eval::evaluar(pot, SinVariables{}));

  // Just inside the limit still evaluates.
  Expr justo = Expr::literal(q("1"));
  // Starting at 1 leaves room for the literal: kProfundidadMaxima - 1 negations plus one leaf. The
  // expected -1 also needs that number of negations to be odd, so changing the limit to an odd
  // value flips the sign.
  for (std::size_t i = 1; i < kProfundidadMaxima; ++i)
    justo = Expr::unaria(OpUn::Neg, std::move(justo));
  auto j = eval::evaluar(justo, SinVariables{});
  ASSERT_TRUE(j) << j.error().texto();
  EXPECT_EQ(a_texto(*j), "-1");
}

}  // namespace casos_eval
}  // namespace
}  // namespace sorvek::expr
