#include "sorvek/expr/magnitud.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvek::expr {
namespace {

using platform::Decimal;

Magnitud ex(const char* texto) {
  auto d = Decimal::parse(texto);
  EXPECT_TRUE(d) << texto;
  return Magnitud::exacto(d ? *d : Decimal());
}
Magnitud fl(double x) { return Magnitud::flotante(x); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a result should be: exact with its text, binary64 with its text, or an error.
struct Esperado {
  enum Tipo { Exacto, Flotante, Fallo } tipo;
  std::string texto;  // the text form, or the error's text

  static Esperado e(std::string t) { return {Exacto, std::move(t)}; }
  static Esperado f(std::string t) { return {Flotante, std::move(t)}; }
  static Esperado error(const ErrorSorvek& err) { return {Fallo, err.texto()}; }
};

void comprobar(const ResultadoMagnitud& r, const Esperado& esperado, const std::string& caso) {
  if (esperado.tipo == Esperado::Fallo) {
    ASSERT_FALSE(r) << caso << " gave " << a_texto(*r);
    EXPECT_EQ(r.error().texto(), esperado.texto) << caso;
    return;
  }
  ASSERT_TRUE(r) << caso << " failed: " << r.error().texto();
  EXPECT_EQ(r->es_exacto(), esperado.tipo == Esperado::Exacto) << caso;
  EXPECT_EQ(a_texto(*r), esperado.texto) << caso;
}

const ErrorSorvek kDivCero = error::DivisionPorCero{};
const ErrorSorvek kDesborde = error::Desbordamiento{};

TEST(Magnitud, Quotients) {
  struct Caso {
    Magnitud a, b;
    Esperado r;
  };
  const Caso casos[] = {
      {ex("10"), ex("4"), Esperado::e("2.5")},
      {ex("1"), ex("8"), Esperado::e("0.125")},
      {ex("1"), ex("3"), Esperado::f("0.3333333333")},
      {ex("2"), ex("3"), Esperado::f("0.6666666667")},
      {ex("1"), ex("0"), Esperado::error(kDivCero)},
      {ex("1"), ex("0.00"), Esperado::error(kDivCero)},
      {ex("1"), fl(0.0), Esperado::error(kDivCero)},
      {ex("1"), fl(-0.0), Esperado::error(kDivCero)},
      {fl(kNaN), ex("0"), Esperado::error(kDivCero)},
      {ex("1"), fl(kNaN), Esperado::error(kDesborde)},  // no value is a NaN
      {ex("0"), ex("0"), Esperado::error(kDivCero)},
      {ex("0"), ex("5"), Esperado::e("0")},
      {ex("-7.5"), ex("2.5"), Esperado::e("-3")},
      {ex("1"), fl(4), Esperado::f("0.25")},
      {ex("79228162514264337593543950335"), ex("0.1"), Esperado::error(kDesborde)},
  };
  for (const auto& c : casos) comprobar(c.a.div(c.b), c.r, a_texto(c.a) + " / " + a_texto(c.b));
}

TEST(Magnitud, QuotientBelowTheLastDigitIsBinary) {
  auto r = ex("1").div(ex("7.9e28"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->es_exacto());
  EXPECT_EQ(a_texto(*r), "1.2658e-29");
}

TEST(Magnitud, SumsProductsAndRemainders) {
  struct Caso {
    ResultadoMagnitud r;
    Esperado esperado;
    const char* caso;
  };
  const Caso casos[] = {
      {ex("7").resto(ex("3")), Esperado::e("1"), "7 % 3"},
      {ex("-7").resto(ex("3")), Esperado::e("-1"), "-7 % 3"},
      {ex("7").resto(ex("-3")), Esperado::e("1"), "7 % -3"},
      {ex("5.5").resto(ex("2")), Esperado::e("1.5"), "5.5 % 2"},
      {ex("2").resto(ex("5")), Esperado::e("2"), "2 % 5"},
      {ex("5").resto(ex("0")), Esperado::error(kDivCero), "5 % 0"},
      {ex("5").resto(fl(0.0)), Esperado::error(kDivCero), "5 % 0.0"},
      {fl(-7).resto(ex("3")), Esperado::f("-1"), "-7.0 % 3"},
      {ex("79228162514264337593543950335").suma(ex("1")), Esperado::error(kDesborde), "2^96-1 + 1"},
      {ex("-79228162514264337593543950335").resta(ex("1")), Esperado::error(kDesborde),
       "-(2^96-1) - 1"},
      {ex("0.1").suma(ex("0.2")), Esperado::e("0.3"), "0.1 + 0.2"},
      {fl(0.1).suma(fl(0.2)), Esperado::f("0.3"), "0.1 + 0.2 binary"},
      {ex("1").suma(fl(0.5)), Esperado::f("1.5"), "1 + 0.5 binary"},
      {ex("3").resta(ex("5.25")), Esperado::e("-2.25"), "3 - 5.25"},
      {ex("1.5").mult(ex("1.5")), Esperado::e("2.25"), "1.5 * 1.5"},
      {ex("1e20").mult(ex("1e10")), Esperado::error(kDesborde), "1e20 * 1e10"},
      {ex("2").mult(fl(kInf)), Esperado::error(kDesborde), "2 * inf"},
      // Rounded to fewer digits it stays exact; rounded away entirely it does not.
      {ex("0.00000000000001").mult(ex("0.000000000000015")),
       Esperado::e("0.0000000000000000000000000002"), "1e-14 * 1.5e-14"},
      {ex("0.000000000000001").mult(ex("0.000000000000001")), Esperado::f("1.0000e-30"),
       "1e-15 * 1e-15"},
      {ex("0").mult(ex("0.000000000000001")), Esperado::e("0"), "0 * 1e-15"},
  };
  for (const auto& c : casos) comprobar(c.r, c.esperado, c.caso);
}

TEST(Magnitud, Powers) {
  struct Caso {
    ResultadoMagnitud r;
    Esperado esperado;
    const char* caso;
  };
  const Caso casos[] = {
      {ex("2").pow(ex("10")), Esperado::e("1024"), "2 ^ 10"},
      {ex("2").pow(ex("-3")), Esperado::e("0.125"), "2 ^ -3"},
      {ex("3").pow(ex("-1")), Esperado::f("0.3333333333"), "3 ^ -1"},
      {ex("0").pow(ex("-1")), Esperado::error(kDivCero), "0 ^ -1"},
      {ex("10").pow(ex("29")), Esperado::error(kDesborde), "10 ^ 29"},
      {ex("4").pow(ex("0.5")), Esperado::f("2"), "4 ^ 0.5"},
      {ex("-8").pow(ex("0.5")), Esperado::error(error::FueraDeDominio{"^"}), "-8 ^ 0.5"},
      {ex("1.5").pow(fl(2.0)), Esperado::e("2.25"), "1.5 ^ 2.0"},
      {ex("2").pow(ex("2.0")), Esperado::e("4"), "2 ^ 2.0 exact"},
      {fl(2).pow(ex("3")), Esperado::f("8"), "2.0 ^ 3"},
      {ex("7").pow(ex("0")), Esperado::e("1"), "7 ^ 0"},
      {ex("0").pow(ex("0")), Esperado::e("1"), "0 ^ 0"},
      // Huge exponents finish at once.
      {ex("1").pow(ex("2000000000")), Esperado::e("1"), "1 ^ 2000000000"},
      {ex("-1").pow(ex("2000000001")), Esperado::e("-1"), "-1 ^ 2000000001"},
      {ex("1").pow(ex("-2000000000")), Esperado::e("1"), "1 ^ -2000000000"},
      {ex("2").pow(ex("2000000000")), Esperado::error(kDesborde), "2 ^ 2000000000"},
      {ex("2").pow(ex("-2147483648")), Esperado::error(kDesborde), "2 ^ -2^31"},
      {ex("1").pow(ex("2147483648")), Esperado::f("1"), "1 ^ 2^31 (outside 32 bits)"},
      {ex("2").pow(fl(2147483647.0)), Esperado::error(kDesborde), "2 ^ 2147483647.0"},
      {fl(2).pow(fl(2000000000)), Esperado::error(kDesborde), "2.0 ^ 2e9"},
      {fl(-8).pow(fl(1.0 / 3)), Esperado::error(error::FueraDeDominio{"^"}), "-8.0 ^ 1/3"},
      {fl(0).pow(ex("-1")), Esperado::error(kDivCero), "0.0 ^ -1"},
      // A negative power whose positive power rounds to zero is not a
      // division by zero: the quotient leaves the decimal range.
      {ex("0.001").pow(ex("-10")), Esperado::f(a_texto(fl(std::pow(0.001, -10.0)))), "0.001 ^ -10"},
      {ex("0.5").pow(ex("-2000000000")), Esperado::error(kDesborde), "0.5 ^ -2e9"},
      {ex("0.1").pow(ex("29")), Esperado::f("1.0000e-29"), "0.1 ^ 29"},
      {ex("0.1").pow(ex("28")), Esperado::e("0.0000000000000000000000000001"), "0.1 ^ 28"},
      {ex("0.5").pow(ex("2000000000")), Esperado::f("0"), "0.5 ^ 2e9"},
  };
  for (const auto& c : casos) comprobar(c.r, c.esperado, c.caso);
}

TEST(Magnitud, SquareRoots) {
  struct Caso {
    Magnitud m;
    Esperado r;
  };
  const Caso casos[] = {
      {ex("2.25"), Esperado::e("1.5")},
      {ex("2"), Esperado::f("1.4142135624")},
      {ex("-1"), Esperado::error(error::FueraDeDominio{"sqrt"})},
      {ex("-0"), Esperado::error(error::FueraDeDominio{"sqrt"})},
      {ex("0"), Esperado::e("0")},
      {ex("4.00"), Esperado::e("2")},
      {ex("0.0001"), Esperado::e("0.01")},
      {fl(-1), Esperado::error(error::FueraDeDominio{"sqrt"})},
      {fl(-0.0), Esperado::f("0")},
      {fl(kNaN), Esperado::error(kDesborde)},
      {fl(6.25), Esperado::f("2.5")},
  };
  for (const auto& c : casos) comprobar(c.m.raiz(), c.r, "sqrt " + a_texto(c.m));
  auto menos_cero = fl(-0.0).raiz();
  ASSERT_TRUE(menos_cero);
  EXPECT_TRUE(std::signbit(menos_cero->a_f64()));
}

TEST(Magnitud, IntegersComparisonsAndConversions) {
  EXPECT_EQ(fl(2147483646.0).entero_exacto(), 2147483646);
  EXPECT_EQ(fl(2147483647.0).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(-2147483647.0).entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("2147483647").entero_exacto(), 2147483647);
  EXPECT_EQ(ex("-2147483648").entero_exacto(), -2147483647 - 1);
  EXPECT_EQ(ex("2147483648").entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("2.5").entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("3.00").entero_exacto(), 3);
  EXPECT_EQ(fl(2.5).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(kNaN).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(kInf).entero_exacto(), std::nullopt);

  EXPECT_EQ(ex("1.50").comparar(ex("1.5")), std::weak_ordering::equivalent);
  EXPECT_EQ(ex("1").comparar(fl(kNaN)), std::nullopt);
  EXPECT_EQ(ex("1").comparar(fl(2)), std::weak_ordering::less);
  EXPECT_EQ(ex("-0").comparar(ex("0")), std::weak_ordering::equivalent);
  EXPECT_EQ(ex("3").comparar(ex("2.99")), std::weak_ordering::greater);

  EXPECT_EQ(ex("0.125").a_f64(), 0.125);
  EXPECT_EQ(ex("2.5").a_decimal()->to_string(), "2.5");
  EXPECT_EQ(fl(0.1).a_decimal()->to_string(), "0.1000000000000000055511151231");
  EXPECT_FALSE(fl(kNaN).a_decimal());
  EXPECT_FALSE(fl(1e30).a_decimal());

  EXPECT_EQ(ex("1.5"), ex("1.50"));
  EXPECT_NE(ex("1.5"), fl(1.5));
  EXPECT_EQ(a_texto(ex("2.5").negada()), "-2.5");
  EXPECT_TRUE(std::signbit(fl(0.0).negada().a_f64()));
}

TEST(Magnitud, TextForms) {
  struct Caso {
    Magnitud m;
    const char* texto;
  };
  const Caso casos[] = {
      {ex("1.500"), "1.5"},
      {ex("100"), "100"},
      {ex("-0"), "0"},
      {ex("0.000"), "0"},
      {ex("-2.50"), "-2.5"},
      {ex("0.0000000000000000000000000001"), "0.0000000000000000000000000001"},
      {ex("79228162514264337593543950335"), "79228162514264337593543950335"},
      {fl(0.1 + 0.2), "0.3"},
      {fl(1e14), "100000000000000"},
      {fl(1e15), "1000000000000000"},
      {fl(1e15 + 0.5), "1000000000000000.5"},
      {fl(-3), "-3"},
      {fl(-0.0), "0"},
      {fl(2.5), "2.5"},
      {fl(1.0 / 3), "0.3333333333"},
      {fl(4e-11), "4.0000e-11"},
      {fl(-4e-11), "-4.0000e-11"},
      {fl(5e-11), "0.0000000001"},
      {fl(-1e-12), "-1.0000e-12"},
      {fl(1.5e-20), "1.5000e-20"},
      {fl(5e-324), "4.9407e-324"},
      {fl(1e-100), "1.0000e-100"},
      {fl(kInf), "inf"},
      {fl(-kInf), "-inf"},
      {fl(kNaN), "NaN"},
      {fl(1e23), "99999999999999991611392"},
      {fl(0.00000000005000001), "0.0000000001"},
      {fl(123456.78901234567), "123456.7890123457"},
  };
  for (const auto& c : casos) EXPECT_EQ(a_texto(c.m), c.texto);
  // The largest binary64 is written with all 309 of its integer digits.
  const std::string maximo = a_texto(fl(std::numeric_limits<double>::max()));
  EXPECT_EQ(maximo.size(), 309u);
  EXPECT_EQ(maximo.substr(0, 6), "179769");
}

}  // namespace
}  // namespace sorvek::expr
