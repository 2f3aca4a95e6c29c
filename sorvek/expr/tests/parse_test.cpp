/*
 * Checks how lines of text become trees: their shape, the errors with their positions, units, free
 * names, and the limits on length and nesting. Shapes are compared through the text that arbol
 * gives, and leer also turns a failure into text, so one table can hold both outcomes. Where the
 * exact error matters, the tests call parsear and compare the error value itself. The rest works
 * on the trees: equality, copies, assignment from a tree's own child, and trees far deeper than
 * the parser accepts.
 */
#include "sorvek/expr/parse.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sorvek/expr/tests/arbol.hpp"

namespace sorvek::expr::parse {
namespace {

using prueba::arbol;

// The default catalogue is a temporary that lives until the caller's full expression ends, and the
// result is already a plain string by then.
std::string leer(std::string_view texto, const Catalogo& cat = Catalogo{}) {
  auto r = parsear_con(texto, cat);
  if (!r) return "error: " + r.error().texto();
  return arbol(*r);
}

TEST(Parse, TreesOfTrickyLines) {
  struct Caso {
    const char* texto;
    const char* arbol;
  };
  // A unit after a number joins the literal, and after anything else it becomes a product with 1
  // of the unit, which binds tighter than "*": 3 * x kg is 3 * (x kg). In 2 m^-1 the power belongs
  // to the unit, in 2 m^0.5 to the whole quantity. What follows "%" decides its meaning: before a
  // name, number or bracket it is a remainder, while x % -y is a percentage minus y.
  const Caso casos[] = {
      {"42", "42"},
      {"9.8 m/s^2", "9.8 m/s^2"},
      {"9.8 m / s ^ 2", "9.8 m/s^2"},
      {"50 kg", "50 kg"},
      {"3 km/h", "~3 km/h"},
      {"2 m^0.5", "Pot(2 m, 0.5)"},
      {"2 m^-1", "2 m^-1"},
      {"masa kg", "Mult(masa, 1 kg)"},
      {"x km", "Mult(x, 1 km)"},
      {"(2+3) m", "Mult(Suma(2, 3), 1 m)"},
      {"3 * x kg", "Mult(3, Mult(x, 1 kg))"},
      {"3 m * x", "Mult(3 m, x)"},
      {"2 kg*m", "2 kg*m"},
      {"5%", "Porciento(5)"},
      {"5% + 1", "Suma(Porciento(5), 1)"},
      {"10 % 3", "Mod(10, 3)"},
      {"x % y", "Mod(x, y)"},
      {"x % (y)", "Mod(x, y)"},
      {"x % -y", "Resta(Porciento(x), y)"},
      {"20 % de 50", "Mult(Porciento(20), 50)"},
      {"20 % of x", "Mult(Porciento(20), x)"},
      {"3 de 4", "Mult(3, 4)"},
      {"50%^2", "Pot(Porciento(50), 2)"},
      {"2^50%", "Pot(2, Porciento(50))"},
      {"-2^2", "Neg(Pot(2, 2))"},
      {"--x", "Neg(Neg(x))"},
      {"+x", "Mas(x)"},
      {"2^-1", "Pot(2, Neg(1))"},
      {"2^3^2", "Pot(2, Pot(3, 2))"},
      {"a - b - c", "Resta(Resta(a, b), c)"},
      {"a / b * c", "Mult(Div(a, b), c)"},
      {"a < b = c", "Igual(Menor(a, b), c)"},
      {"a <> b", "Distinto(a, b)"},
      {"a >= b", "MayorIgual(a, b)"},
      {"1 + 2 * 3 < 4", "Menor(Suma(1, Mult(2, 3)), 4)"},
      {"x -> km", "En(x, km)"},
      {"x -> km/h", "En(x, km/h)"},
      {"x en km/h", "En(x, km/h)"},
      {"x to  km ", "En(x, km)"},
      {"5 kg EN lb", "En(5 kg, lb)"},
      {"x EN km", "error: sobra texto desde la posición 5"},  // "EN" read as a unit,
      {"5 kg A lb", "En(5 kg, lb)"},
      {"1 + 2 a m", "En(Suma(1, 2), m)"},
      {"sin()", "sin[]"},
      {"Sen(x)", "sin[x]"},
      {"RAÍZ(4)", "sqrt[4]"},
      {"max(x, 1; y)", "max[x, 1, y]"},
      {"max(x -> km)", "error: unidad desconocida: \"km)\""},  // the rest is the unit,
      {"pi", "~3.1415926536"},
      {"2 pi", "error: sobra texto desde la posición 2"},
      {"e", "e"},
      {"pI", "pI"},
      {"x y", "error: sobra texto desde la posición 2"},
      {"2 kg m", "error: sobra texto desde la posición 5"},
      {"x A lb", "error: sobra texto desde la posición 4"},
      {"x To km", "error: sobra texto desde la posición 2"},
      {"sin x", "error: sobra texto desde la posición 4"},
  };
  for (const auto& c : casos) EXPECT_EQ(leer(c.texto), c.arbol) << c.texto;
}

// Positions count bytes from 0: in "µs + 1 1" the last 1 is the eighth character, at index 7, but
// µ takes two bytes in UTF-8, so the error says 8. A bracket left open is reported where it opens,
// or at the function's name for a call. An unknown function is reported before its faulty
// arguments, as f(1,) shows.
TEST(Parse, ErrorsWithPositions) {
  struct Caso {
    const char* texto;
    ErrorSorvek error;
  };
  const Caso casos[] = {
      {"", error::SintaxisInesperada{0, "una expresión"}},
      {"   ", error::SintaxisInesperada{3, "una expresión"}},
      {"1 +", error::SintaxisInesperada{3, "una expresión"}},
      {"a == b", error::SintaxisInesperada{3, "un número, un nombre o un paréntesis"}},
      {")", error::SintaxisInesperada{0, "un número, un nombre o un paréntesis"}},
      {"-> km", error::SintaxisInesperada{0, "un número, un nombre o un paréntesis"}},
      {"f(1,)", error::FuncionDesconocida{"f"}},
      {"max(1,)", error::SintaxisInesperada{6, "un número, un nombre o un paréntesis"}},
      {"x ->", error::SintaxisInesperada{4, "una unidad después del conector"}},
      {"x en   ", error::SintaxisInesperada{7, "una unidad después del conector"}},
      {"x -> parsec", error::UnidadDesconocida{"parsec"}},
      {"x -> km + 1", error::UnidadDesconocida{"km+1"}},
      {"(x -> km)", error::ParentesisSinCerrar{0}},
      {"2 * (1 + 2", error::ParentesisSinCerrar{4}},
      {"sqrt(x", error::ParentesisSinCerrar{0}},
      {"1 + max(x y)", error::ParentesisSinCerrar{4}},
      {"foo(1)", error::FuncionDesconocida{"foo"}},
      {"x!", error::CaracterInesperado{1, U'!'}},
      {"(1) (2)", error::TextoSobrante{4}},
      {"µs + 1 1", error::TextoSobrante{8}},
  };
  for (const auto& c : casos) {
    auto r = parsear(c.texto);
    ASSERT_FALSE(r) << c.texto << " gave " << arbol(*r);
    // Compares the whole error, position included, where leer would compare its text.
    EXPECT_EQ(r.error(), c.error) << c.texto << ": " << r.error().depuracion();
  }
}

TEST(Parse, UnitRunReadsAQuantityInTheUnit) {
  auto r = parsear("2 km");
  ASSERT_TRUE(r);
  const auto* lit = r->como<Expr::Literal>();
  ASSERT_TRUE(lit);
  // The magnitude is kept in the base unit, 2 km as 2000, and the unit that was typed is kept
  // beside it for display.
  EXPECT_EQ(lit->valor.magnitud, Magnitud::entero(2000));
  ASSERT_TRUE(lit->valor.presentacion);
  EXPECT_EQ(lit->valor.presentacion->texto, "km");
  // A base unit leaves no presentation unit.
  auto m = parsear("2 m");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->como<Expr::Literal>()->valor.presentacion);
}

TEST(Parse, UserUnits) {
  Catalogo cat;
  auto kg = unidad::parsear("kg");
  ASSERT_TRUE(kg);
  // Starts from a copy of kg to keep its dimension, then replaces the name and the factor.
  Unidad saco = *kg;
  saco.texto = "saco";
  saco.factor = Factor::exacto(platform::Decimal::from_int64(50));
  cat.unidades.push_back(saco);
  EXPECT_EQ(leer("3 saco", cat), "3 saco");
  EXPECT_EQ(leer("x saco/m^2", cat), "Mult(x, 1 saco/m^2)");
  // Without the catalogue the name is no unit: the 3 is read alone and the rest is left over from
  // position 2.
  EXPECT_EQ(leer("3 saco"), "error: sobra texto desde la posición 2");
  EXPECT_EQ(leer("x -> saco", cat), "En(x, saco)");
}

TEST(Parse, FreeNamesSizeAndConstancy) {
  auto r = parsear("x*y + max(x, z)");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->variables_libres(), (std::vector<std::string>{"x", "y", "z"}));
  std::vector<std::string> lista{"z", "w"};
  r->juntar_variables(lista);
  // Names are added behind those already there: z keeps its place and is not repeated, then x and
  // y follow.
  EXPECT_EQ(lista, (std::vector<std::string>{"z", "w", "x", "y"}));
  EXPECT_FALSE(r->es_constante());
  auto c = parsear("3 m");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->variables_libres().empty());
  EXPECT_TRUE(c->es_constante());
  EXPECT_EQ(parsear("x*y + 1")->tamano(), 5u);
  // The nodes are x, y, the negation, the call and the conversion. The target unit is not a node
  // of its own.
  EXPECT_EQ(parsear("sin(x, -y) -> m")->tamano(), 5u);
  EXPECT_EQ(parsear("X + x + sin(x)")->variables_libres(), (std::vector<std::string>{"X", "x"}));

  // Past the length a look along the list is kept for: names repeated far
  // apart and names already in the list still come once, in order of first
  // occurrence.
  for (const std::size_t n : {30u, 33u, 500u}) {
    std::string t;
    std::vector<std::string> juntados{"v7", "w"};
    std::vector<std::string> libres;
    for (std::size_t i = 0; i < n; ++i) {
      t += "v" + std::to_string(i) + " + ";
      // v7 is already in the starting list, so it must not be expected a second time.
      if (i != 7) juntados.push_back("v" + std::to_string(i));
      libres.push_back("v" + std::to_string(i));
    }
    // The names again in reverse order. The test comes before the decrement, so i runs from n - 1
    // down to 0 and the unsigned index does not wrap inside the loop.
    for (std::size_t i = n; i-- > 0;) t += "v" + std::to_string(i) + " + ";
    t += "w + v7";
    // In a fresh list w comes last, since it first appears at the end of the line; in juntados it
    // was there from the start.
    libres.push_back("w");
    auto largo = parsear(t);
    ASSERT_TRUE(largo) << n;
    std::vector<std::string> l{"v7", "w"};
    largo->juntar_variables(l);
    EXPECT_EQ(l, juntados) << n;
    EXPECT_EQ(largo->variables_libres(), libres) << n;
  }
}

TEST(Parse, EqualityAndCopiesAreStructural) {
  EXPECT_EQ(*parsear("1.0 + x"), *parsear("1.00 + x"));
  EXPECT_NE(*parsear("1 + x"), *parsear("x + 1"));
  EXPECT_NE(*parsear("x"), *parsear("X"));
  EXPECT_NE(*parsear("pi"), *parsear("3.141592653589793"));  // binary64 never equals exact
  EXPECT_NE(*parsear("x -> km"), *parsear("x -> m"));
  EXPECT_NE(*parsear("max(x)"), *parsear("max(x, x)"));
  Expr a = *parsear("sin(x, 2 km) + -y%");
  Expr b = a;
  EXPECT_EQ(a, b);
  b = *parsear("1");
  EXPECT_NE(a, b);
  // Assigning a child of a tree to the tree itself.
  const Expr* izq = &*a.como<Expr::Binaria>()->izq;
  // izq points into the tree being replaced. The copy is made before the assignment begins;
  // afterwards izq must not be read.
  a = Expr(*izq);
  EXPECT_EQ(a, *parsear("sin(x, 2 km)"));
  // Here no copy is made first: the source is a node inside the target, so the assignment must
  // take the child before it drops the old tree. The call's first argument, x, is what remains.
  a = std::move(const_cast<Expr&>(a.hijo(0)));
  EXPECT_EQ(a, *parsear("x"));
}

TEST(Parse, NestingIsBounded) {
  const std::size_t n = kProfundidadMaxima;
  // Within the limit: parses.
  std::string ok = std::string(n - 1, '(') + "1" + std::string(n - 1, ')');
  EXPECT_TRUE(parsear(ok));
  // Beyond it: refused at the token that goes too deep, for each kind of nesting.
  struct Caso {
    std::string texto;
    std::size_t pos;
  };
  std::string menos(5000, '-');
  std::string suma = "1";
  for (int i = 0; i < 3000; ++i) suma = "1+(" + suma + ")";
  std::string potencia = "2";
  for (int i = 0; i < 3000; ++i) potencia += "^2";
  std::string llamadas;
  for (int i = 0; i < 3000; ++i) llamadas += "sin(";
  // The position is the length of text per level times n: one character for "(" or "-", two for
  // "^2", three for "1+(" and four for "sin(". The last case has one bracket more than the line
  // accepted above, which fixes the limit exactly.
  const Caso casos[] = {
      {std::string(50000, '(') + "1", n},
      {menos + "x", n},
      {suma, 3 * n},      // the operand inside the bracket that nests too deep
      {potencia, 2 * n},  // the exponent that nests too deep
      {llamadas, 4 * n},
      {std::string(n, '(') + "1" + std::string(n, ')'), n},
  };
  for (const auto& c : casos) {
    auto r = parsear(c.texto);
    ASSERT_FALSE(r) << c.texto.substr(0, 20);
    EXPECT_EQ(r.error(), ErrorSorvek(error::SintaxisInesperada{c.pos, kMenosAnidada}))
        << c.texto.substr(0, 20) << ": " << r.error().depuracion();
  }
}

TEST(Parse, OverlongTextsAreRefusedAtOnce) {
  // Grows by two characters while it fits, so it ends at the limit or one short of it, and one
  // more "+1" is then too long. Its thousands of terms in a row do not count as nesting.
  std::string suma = "1";
  while (suma.size() + 2 <= kLongitudMaxima) suma += "+1";
  EXPECT_TRUE(parsear(suma));
  // The third text is a short quantity followed by spaces: they count towards the length too.
  for (std::string t : {suma + "+1", std::string(10 * kLongitudMaxima, '1'),
                        "1 m" + std::string(kLongitudMaxima, ' ')}) {
    auto r = parsear(t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorSorvek(error::SintaxisInesperada{kLongitudMaxima, kMasCorta}));
  }
}

// A day is 86400 s, and 86400^98 is about 1e484, beyond binary64's 1.8e308; 3600^90 is about
// 1e320. The error comes from parsing, before x has a value. 86400^13 is about 1e64 and fits.
TEST(Parse, UnitPowersBeyondBinary64Overflow) {
  for (const char* t : {"x d^98", "2 d^98", "3 h^90"}) {
    auto r = parsear(t);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.error(), ErrorSorvek(error::Desbordamiento{}))
        << t << ": " << r.error().depuracion();
  }
  EXPECT_TRUE(parsear("x d^13"));
}

TEST(Parse, DeepTreesBuiltByHandAreSafe) {
  // Copy, compare, measure and destroy a tree far deeper than the parser makes.
  Expr e = Expr::variable("x");
  // Each round puts the old tree on the left of a new sum, adding one level and three nodes. The
  // first sum has depth 3 because of the negation on its right, hence 10002 levels, and 1 + 3 *
  // 10000 nodes. Moving e avoids copying the growing tree in every round.
  for (int i = 0; i < 10000; ++i)
    e = Expr::binaria(OpBin::Suma, std::move(e), Expr::unaria(OpUn::Neg, Expr::variable("y")));
  Expr copia = e;
  EXPECT_EQ(copia, e);
  EXPECT_EQ(e.profundidad(), 10002u);
  EXPECT_EQ(e.tamano(), 30001u);
  EXPECT_EQ(e.variables_libres(), (std::vector<std::string>{"x", "y"}));
}

}  // namespace
}  // namespace sorvek::expr::parse
