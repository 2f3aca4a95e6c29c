/*
 * Checks the scalar functions of the expression language, from looking up a name to the value or
 * error that comes out. Spellings are first reduced to a canonical name by canonico, and only
 * canonical names are accepted by aplicar, which checks the arguments and computes. The large
 * table runs aplicar over values with and without units and tells exact decimals from binary64
 * results. The last tests look at the pieces underneath: halving a dimension, refusing results
 * that are not finite, and putting a number back into its unit.
 */
#include "sorvek/expr/escalar.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sorvek::expr {
namespace {

using platform::Decimal;

// Reads a decimal exactly, with no detour through binary64. A bad text is reported with EXPECT and
// replaced by a default, because the ASSERT macros cannot be used in a function that returns a
// value.
Magnitud ex(const char* texto) {
  auto d = Decimal::parse(texto);
  EXPECT_TRUE(d) << texto;
  return Magnitud::exacto(d ? *d : Decimal());
}

// The number is counted in the given unit, so q("2.7", "km") stands for 2700 m and is shown in km.
// An empty unit gives a plain number, and a failure at either step is reported and still yields a
// usable value.
Valor q(const char* numero, const char* unidad = "") {
  const Magnitud m = ex(numero);
  if (*unidad == '\0') return Valor::numero(m);
  auto un = unidad::parsear(unidad);
  EXPECT_TRUE(un) << unidad;
  auto v = Valor::con_unidad(m, un ? *un : Unidad::numero());
  EXPECT_TRUE(v) << numero << " " << unidad;
  return v ? *v : Valor::numero(m);
}

// Marks the number as binary64 even when a decimal could hold it, which lets a test pick the
// floating path: 2.5 rounds differently here than through q.
Valor fl(double x) { return Valor::numero(Magnitud::flotante(x)); }
// Built during static initialization, so constante must not rely on globals of another source file
// that may be initialized later.
const Valor kPi = *escalar::constante("pi");

TEST(Escalar, NamesInAnyCase) {
  struct Caso {
    const char* nombre;
    const char* canonico;  // null: not a function
  };
  // Folding has to cover accented capitals too: "RAÍZ" becomes "raíz" and then "sqrt". Accents
  // count only where the table lists them, so "raíz" and "raiz" both work but "séno" does not.
  const Caso casos[] = {
      {"sin", "sin"},
      {"SIN", "sin"},
      {"Sen", "sin"},
      {"seno", "sin"},
      {"SeNo", "sin"},
      {"coseno", "cos"},
      {"TG", "tan"},
      {"tangente", "tan"},
      {"asen", "asin"},
      {"ArcSin", "asin"},
      {"arcsen", "asin"},
      {"arccos", "acos"},
      {"atg", "atan"},
      {"arctan", "atan"},
      {"ATAN2", "atan2"},
      {"senh", "sinh"},
      {"Cosh", "cosh"},
      {"tanh", "tanh"},
      {"EXP", "exp"},
      {"Ln", "ln"},
      {"log", "log"},
      {"LOG10", "log10"},
      {"log2", "log2"},
      {"raiz", "sqrt"},
      {"raíz", "sqrt"},
      {"RAÍZ", "sqrt"},
      {"Raíz3", "cbrt"},
      {"raiz3", "cbrt"},
      {"cbrt", "cbrt"},
      {"absoluto", "abs"},
      {"ABS", "abs"},
      {"sign", "signo"},
      {"sgn", "signo"},
      {"signo", "signo"},
      {"floor", "piso"},
      {"Piso", "piso"},
      {"ceil", "techo"},
      {"techo", "techo"},
      {"round", "redondear"},
      {"REDONDEAR", "redondear"},
      {"mínimo", "min"},
      {"MÍNIMO", "min"},
      {"minimo", "min"},
      {"máximo", "max"},
      {"Max", "max"},
      {"resto", "mod"},
      {"residuo", "mod"},
      {"MOD", "mod"},
      // Not functions: other spellings, accents where the table has none,
      // a dotless i, a long name, invalid UTF-8.
      {"foo", nullptr},
      {"sine", nullptr},
      {"séno", nullptr},
      {"sın", nullptr},
      {"", nullptr},
      {"redondeaar", nullptr},
      {"sin\xff", nullptr},
      {"π", nullptr},
  };
  for (const Caso& c : casos) {
    const auto r = escalar::canonico(c.nombre);
    if (c.canonico) {
      ASSERT_TRUE(r) << c.nombre;
      EXPECT_EQ(*r, c.canonico) << c.nombre;
    } else {
      EXPECT_FALSE(r) << c.nombre;
    }
    // existe and canonico must agree on each spelling, including the rejected ones.
    EXPECT_EQ(escalar::existe(c.nombre), c.canonico != nullptr) << c.nombre;
  }
  // The Kelvin sign lower-cases to "k", the dotted capital I to two characters.
  EXPECT_EQ(escalar::a_minusculas("\u212A"), "k");
  // The lower-case text can be longer than the input, here five bytes from four, so folding in
  // place or into a buffer of the same size would not do. The extra combining dot also keeps this
  // spelling from matching "sin".
  EXPECT_EQ(escalar::a_minusculas("SİN"), "si\u0307n");
  EXPECT_EQ(escalar::a_minusculas("ÁRBOL"), "árbol");
}

TEST(Escalar, CanonicalNames) {
  // The order of the list is fixed as well as its content, by its first, seventh and last entries.
  const auto& n = escalar::nombres();
  EXPECT_EQ(n.front(), "sin");
  EXPECT_EQ(n[6], "atan2");
  EXPECT_EQ(n.back(), "mod");
  for (auto nombre : n) {
    auto c = escalar::canonico(nombre);
    ASSERT_TRUE(c) << nombre;
    // A canonical name maps to itself, so applying canonico twice changes nothing.
    EXPECT_EQ(*c, nombre);
  }
}

TEST(Escalar, Constants) {
  // Constants, unlike functions, are not looked up in any case: only these spellings of pi are
  // accepted, and "pI" fails below.
  for (const char* n : {"pi", "PI", "Pi", "π"}) {
    auto v = escalar::constante(n);
    ASSERT_TRUE(v) << n;
    EXPECT_EQ(v->magnitud, Magnitud::flotante(3.141592653589793)) << n;
    EXPECT_TRUE(v->dimension.es_adimensional());
    // A constant carries no display unit.
    EXPECT_FALSE(v->presentacion);
  }
  for (const char* n : {"tau", "τ"})
    EXPECT_EQ(escalar::constante(n)->magnitud.a_f64(), 6.283185307179586);
  for (const char* n : {"phi", "φ"})
    EXPECT_EQ(escalar::constante(n)->magnitud.a_f64(), 1.618033988749895);
  // "e" is not a constant in either case; the table below gets its value from exp(1).
  for (const char* n : {"pI", "TAU", "Phi", "e", "E", ""}) EXPECT_FALSE(escalar::constante(n)) << n;
}

// What an application should give: exact text, float text, or error text.
struct Esperado {
  // The kind is kept beside the text because both sorts of number can print alike: the logarithm
  // of 1000 and the root of 9 m^2 both show a 3, but only the second is exact.
  enum Tipo { Exacto, Flotante, Fallo } tipo;
  std::string texto;
};
Esperado E(std::string t) { return {Esperado::Exacto, std::move(t)}; }
Esperado F(std::string t) { return {Esperado::Flotante, std::move(t)}; }
Esperado X(std::string t) { return {Esperado::Fallo, std::move(t)}; }

// One row per rule: argument count, units, domain, then the value. An error is compared by its
// full message, so the function name and argument position inside it are fixed too.
TEST(Escalar, ApplicationTable) {
  struct Caso {
    const char* funcion;
    std::vector<Valor> args;
    Esperado r;
  };
  // Roots stay exact when they can: 2.25 gives 1.5, but 2 falls back to binary64. With one
  // argument, log reports errors as log10; base 1 is a domain error, not a division by zero. A
  // count of decimals that is negative or fractional acts as zero: 2.675 with 1.5 gives 3, where
  // one decimal would give 2.7. Floor and rounding work on the number as displayed, so 2.7 km
  // becomes 2 km and not 2700 m, and mod answers in the dividend's unit: 7.5 km over 2000 m leaves
  // 1.5 km.
  const Caso casos[] = {
      // Floating-point functions of one plain number.
      {"sin", {q("0")}, F("0")},
      {"cos", {q("0")}, F("1")},
      {"tan", {q("0")}, F("0")},
      {"exp", {q("1")}, F("2.7182818285")},
      {"exp", {q("1000")}, X("el resultado no cabe en la representación")},
      {"asin", {q("1")}, F("1.5707963268")},
      {"asin", {q("2")}, X("argumento fuera del dominio de asin()")},
      {"acos", {q("-1.5")}, X("argumento fuera del dominio de acos()")},
      {"atan", {q("1")}, F("0.7853981634")},
      {"sinh", {q("0")}, F("0")},
      {"cosh", {q("0")}, F("1")},
      {"tanh", {q("0")}, F("0")},
      {"ln", {q("1")}, F("0")},
      {"ln", {q("0")}, X("argumento fuera del dominio de ln()")},
      {"log10", {q("1000")}, F("3")},
      {"log2", {q("8")}, F("3")},
      {"log2", {q("-8")}, X("argumento fuera del dominio de log2()")},
      {"sin", {q("1", "m")}, X("sin() exige un número sin unidad; el argumento 1 es longitud")},
      {"sin", {q("1"), q("2")}, X("sin() espera 1 argumentos y recibió 2")},
      {"cos", {}, X("cos() espera 1 argumentos y recibió 0")},
      // A dimensionless unit is applied before the function: 90° is π/2 rad.
      {"sin", {q("90", "°")}, F("1")},
      // Logarithm with an optional base.
      {"log", {q("100")}, F("2")},
      {"log", {q("-1")}, X("argumento fuera del dominio de log10()")},
      {"log", {q("1", "s")}, X("log10() exige un número sin unidad; el argumento 1 es tiempo")},
      {"log", {q("8"), q("2")}, F("3")},
      {"log", {q("8"), q("1")}, X("argumento fuera del dominio de log()")},
      {"log", {q("8"), q("0")}, X("argumento fuera del dominio de log()")},
      {"log", {q("0"), q("2")}, X("argumento fuera del dominio de log()")},
      {"log",
       {q("8"), q("2", "m")},
       X("log() exige un número sin unidad; el argumento 2 es longitud")},
      {"log", {}, X("log() espera 1 o 2 argumentos y recibió 0")},
      {"log", {q("1"), q("2"), q("3")}, X("log() espera 1 o 2 argumentos y recibió 3")},
      // atan2 takes two values of one dimension.
      {"atan2", {q("1", "m"), q("1", "m")}, F("0.7853981634")},
      {"atan2", {q("1", "km"), q("1000", "m")}, F("0.7853981634")},
      {"atan2",
       {q("1", "m"), q("1", "s")},
       X("no se puede comparar en atan2 longitud y tiempo: son magnitudes distintas")},
      {"atan2", {q("1")}, X("atan2() espera 2 argumentos y recibió 1")},
      // Square and cube roots.
      {"sqrt", {q("9", "m^2")}, E("3 m")},
      {"sqrt", {q("2")}, F("1.4142135624")},
      {"sqrt", {q("2.25")}, E("1.5")},
      {"sqrt",
       {q("2", "m")},
       X("exponente no entero sobre longitud: haría falta una fracción de unidad")},
      {"sqrt",
       {q("4", "USD")},
       X("exponente no entero sobre dinero: haría falta una fracción de unidad")},
      {"sqrt", {q("-4")}, X("argumento fuera del dominio de sqrt()")},
      {"sqrt", {q("1"), q("2")}, X("sqrt() espera 1 argumentos y recibió 2")},
      {"cbrt", {q("27")}, F("3")},
      {"cbrt", {q("27", "m^3")}, X("cbrt() exige un número sin unidad; el argumento 1 es volumen")},
      // Sign and absolute value.
      {"abs", {q("-3", "km")}, E("3 km")},
      {"abs", {fl(-0.5)}, F("0.5")},
      {"signo", {q("-5", "m")}, E("-1")},
      {"signo", {q("0.001", "s")}, E("1")},
      {"signo", {q("0")}, E("0")},
      {"signo", {fl(std::nan(""))}, E("0")},
      {"signo", {}, X("signo() espera 1 argumentos y recibió 0")},
      // Floor and ceiling in the presentation unit.
      {"piso", {q("2.7", "km")}, E("2 km")},
      {"piso", {q("-2.5")}, E("-3")},
      {"techo", {q("2.1", "km")}, E("3 km")},
      {"techo", {fl(2.1)}, F("3")},
      {"piso", {q("2.7", "km"), q("1")}, X("piso() espera 1 argumentos y recibió 2")},
      // Rounding: decimals halves to even, floats halves away from zero.
      {"redondear", {q("2.5")}, E("2")},
      {"redondear", {q("3.5")}, E("4")},
      {"redondear", {q("2.675"), q("2")}, E("2.68")},
      {"redondear", {kPi, q("2")}, F("3.14")},
      {"redondear", {fl(2.5)}, F("3")},
      {"redondear", {q("2.675"), q("-1")}, E("3")},
      {"redondear", {q("2.675"), q("1.5")}, E("3")},
      {"redondear", {q("1234.5678", "km"), q("1")}, E("1234.6 km")},
      {"redondear", {kPi, q("400")}, F("3.1415926536")},
      {"redondear",
       {q("2.675"), q("2", "m")},
       X("redondear() exige un número sin unidad; el argumento 2 es longitud")},
      {"redondear", {}, X("redondear() espera 1 o 2 argumentos y recibió 0")},
      // Minimum and maximum keep the chosen argument as it is.
      {"min", {q("3", "km"), q("2000", "m"), q("2", "km")}, E("2000 m")},
      {"max", {q("3", "m"), q("2", "km"), q("2000", "m")}, E("2 km")},
      {"max", {q("1"), fl(1.5)}, F("1.5")},
      {"min", {}, X("min() espera al menos 1 argumentos y recibió 0")},
      {"min",
       {q("1", "m"), q("1", "s")},
       X("no se puede comparar longitud y tiempo: son magnitudes distintas")},
      // Remainder: the sign of the dividend.
      {"mod", {q("7", "m"), q("2", "m")}, E("1 m")},
      {"mod", {q("-7"), q("2")}, E("-1")},
      {"mod", {q("7.5", "km"), q("2000", "m")}, E("1.5 km")},
      {"mod", {q("7"), q("0")}, X("división por cero")},
      {"mod",
       {q("7", "m"), q("2", "s")},
       X("no se puede sacar el resto entre longitud y tiempo: son magnitudes distintas")},
      // Only canonical names are applied.
      {"foo", {q("1")}, X("función desconocida: foo()")},
      {"sen", {q("1")}, X("función desconocida: sen()")},
      {"SIN", {q("1")}, X("función desconocida: SIN()")},
  };
  for (const Caso& c : casos) {
    const auto r = escalar::aplicar(c.funcion, c.args);
    // The subtraction gives the row's index, which tells apart rows of the same function. It works
    // only while c is a reference into the array; a copy would have an unrelated address.
    const std::string caso = std::string(c.funcion) + " #" + std::to_string(&c - casos);
    if (c.r.tipo == Esperado::Fallo) {
      // The streamed text is evaluated only if the assertion fails, that is, when r does hold a
      // value to print.
      ASSERT_FALSE(r) << caso << " gave " << a_texto(*r);
      EXPECT_EQ(r.error().texto(), c.r.texto) << caso;
      continue;
    }
    ASSERT_TRUE(r) << caso << " failed: " << r.error().texto();
    // Checked apart from the text, which does not show whether the number is exact.
    EXPECT_EQ(r->magnitud.es_exacto(), c.r.tipo == Esperado::Exacto) << caso;
    EXPECT_EQ(a_texto(*r), c.r.texto) << caso;
  }
}

TEST(Escalar, ExactResultsAndChosenArguments) {
  auto raiz = escalar::aplicar("sqrt", std::vector<Valor>{q("9", "m^2")});
  ASSERT_TRUE(raiz);
  // The root halves the exponent, from m^2 to m.
  EXPECT_EQ(raiz->dimension, Dimension::de_eje(Eje::M));
  // The unit of the argument does not carry over, since m^2 cannot display a length; the result is
  // shown in base units.
  EXPECT_FALSE(raiz->presentacion);

  // Ties keep the earlier argument.
  const std::vector<Valor> args = {q("3", "m"), q("200", "cm"), q("2", "m")};
  // 200 cm and 2 m are the same length and both beat 3 m. The earlier one must be returned, so a
  // later argument may replace the current choice only when it is strictly smaller.
  auto m = escalar::aplicar("min", args);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, args[1]);

  auto at = escalar::aplicar("atan2", std::vector<Valor>{q("1", "m"), q("1", "m")});
  ASSERT_TRUE(at);
  // Compares the full binary64 value of π/4, which the table's text, rounded to ten decimals,
  // cannot do.
  EXPECT_EQ(at->magnitud.a_f64(), 0.7853981633974483);
}

TEST(Escalar, BuildingBlocks) {
  EXPECT_EQ(escalar::mitad_dimension(Dimension::de_eje(Eje::M, 2)), Dimension::de_eje(Eje::M));
  // An odd exponent has no whole half, so the result is empty; a currency has none either, which
  // is why the root of 4 USD fails in the table.
  EXPECT_FALSE(escalar::mitad_dimension(Dimension::de_eje(Eje::M, 3)));
  EXPECT_FALSE(escalar::mitad_dimension(Dimension::de_moneda(*Moneda::nueva("USD"))));
  // Zero exponents halve to zero, so a plain number keeps its empty dimension.
  EXPECT_EQ(escalar::mitad_dimension(Dimension{}), Dimension{});

  // terminado is the gate between a raw double and a value. An infinity becomes the overflow
  // error, and a NaN the domain error of the function named in the first argument.
  auto inf = escalar::terminado("exp", HUGE_VAL);
  ASSERT_FALSE(inf);
  EXPECT_TRUE(inf.error().es<error::Desbordamiento>());
  auto nan = escalar::terminado("exp", std::nan(""));
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), ErrorSorvek(error::FueraDeDominio{"exp"}));

  // The first argument lends only its unit and dimension; its own 2.7 is discarded. The 2 is
  // counted in km, so 2000 is stored in metres while the text reads "2 km".
  auto r = escalar::rearmar(q("2.7", "km"), ex("2"));
  ASSERT_TRUE(r);
  EXPECT_EQ(a_texto(r->magnitud), "2000");
  EXPECT_EQ(a_texto(*r), "2 km");
}

}  // namespace
}  // namespace sorvek::expr
