/*
 * Checks a number that is held either as an exact decimal or as a binary64: its arithmetic,
 * powers, roots, comparisons, conversions and text forms. Most tests are tables: ex and fl build
 * operands of the two kinds, an Esperado states the kind of result with its text, and comprobar
 * sets the two side by side. The kind is checked apart from the digits because both kinds can
 * write the same text. The tables place their values close to the limits of the decimal (28
 * places, a 96-bit mantissa) and of binary64, where a result changes kind or becomes an error.
 */
#include "sorvek/expr/magnitud.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvek::expr {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_magnitud {

using platform::Decimal;

// Takes text and not a double, so that "0.1" is the decimal 0.1 and not the binary64 nearest to
// it.
Magnitud ex(const char* texto) {
  auto d = Decimal::parse(texto);
  // ASSERT_TRUE cannot stand in a function that returns a value. EXPECT_TRUE marks the test as
  // failed and goes on, so the next line still has to cope with a text that did not parse.
  EXPECT_TRUE(d) << texto;
  return Magnitud::exacto(d ? *d : Decimal());
}
// Takes the double as it is, so NaN, the infinities and -0.0 can be operands too.
Magnitud fl(double x) { return Magnitud::flotante(x); }

// These two serve as operands. In the arithmetic tables they are expected to end in an error,
// Desbordamiento unless a zero divisor comes first, and not to pass into a result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a result should be: exact with its text, binary64 with its text, or an error.
struct Esperado {
  // The kind has to be stated because the text does not show it: 0.1 + 0.2 is written "0.3" both
  // as exact decimals and as binary64.
  enum Tipo { Exacto, Flotante, Fallo } tipo;
  std::string texto;  // the text form, or the error's text

  static Esperado e(std::string t) { return {Exacto, std::move(t)}; }
  static Esperado f(std::string t) { return {Flotante, std::move(t)}; }
  // Keeps the error's text alone, so two errors that read the same count as equal in these tables.
  static Esperado error(const ErrorSorvek& err) { return {Fallo, err.texto()}; }
};

// An ASSERT that fails in here returns from this function and not from the test, so a table's loop
// still reaches its later cases. The text streamed after an ASSERT is built on failure alone,
// which is why *r and r.error() may appear in the messages.
void comprobar(const ResultadoMagnitud& r, const Esperado& esperado, const std::string& caso) {
  if (esperado.tipo == Esperado::Fallo) {
    ASSERT_FALSE(r) << caso << " gave " << a_texto(*r);
    EXPECT_EQ(r.error().texto(), esperado.texto) << caso;
    // Without this return an expected error would go on to the checks below, which read a value
    // that r does not hold.
    return;
  }
  ASSERT_TRUE(r) << caso << " failed: " << r.error().texto();
  EXPECT_EQ(r->es_exacto(), esperado.tipo == Esperado::Exacto) << caso;
  EXPECT_EQ(a_texto(*r), esperado.texto) << caso;
}

const ErrorSorvek kDivCero = error::DivisionPorCero{};
const ErrorSorvek kDesborde = error::Desbordamiento{};

// A quotient of two exact numbers stays exact when the decimal holds it in full, as 10 / 4 = 2.5;
// 1 / 3 has no end and becomes binary64. One binary operand is enough to make the result binary,
// even for 1 / 4. A zero divisor is reported ahead of a NaN dividend: NaN / 0 is a division by
// zero, while 1 / NaN is an overflow.
TEST(Magnitud, Quotients) {
  struct Caso {
    Magnitud a, b;
    Esperado r;
  };
  // The long operand is 2^96 - 1, the largest mantissa of the decimal. Divided by 0.1 it would
  // need one more digit, so the expected text is taken from the same division done on doubles.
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
      // Past the decimal's range: binary64.
      {ex("79228162514264337593543950335"), ex("0.1"),
       Esperado::f(a_texto(fl(79228162514264337593543950335.0 / 0.1)))},
  };
  // The division runs here, so the label can be made from the operands. The text form drops the
  // sign and the places of a zero, so four cases carry the same label "1 / 0": those with 0, 0.00,
  // 0.0 and -0.0 as divisor.
  for (const auto& c : casos) comprobar(c.a.div(c.b), c.r, a_texto(c.a) + " / " + a_texto(c.b));
}

// 7.9e28 still fits the decimal, whose largest value is about 7.92e28, but the quotient is about
// 1.27e-29. With 28 places that would round to zero, so the result moves to binary64 to keep its
// digits.
TEST(Magnitud, QuotientBelowTheLastDigitIsBinary) {
  auto r = ex("1").div(ex("7.9e28"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->es_exacto());
  EXPECT_EQ(a_texto(*r), "1.2658e-29");
}

// The remainder takes the sign of the dividend: -7 % 3 is -1 and 7 % -3 is 1.
TEST(Magnitud, SumsProductsAndRemainders) {
  struct Caso {
    // The operation runs while the table is built, so the operands are gone by the time of the
    // check and each row carries its own label.
    ResultadoMagnitud r;
    Esperado esperado;
    const char* caso;
  };
  // For the roundings at the end: 1e-14 * 1.5e-14 is 1.5e-28, which becomes 2e-28 at 28 places and
  // stays exact. 1e-15 * 1e-15 is 1e-30, which would become zero, so it turns binary. A product
  // with a true zero factor loses nothing and stays an exact 0.
  const Caso casos[] = {
      {ex("7").resto(ex("3")), Esperado::e("1"), "7 % 3"},
      {ex("-7").resto(ex("3")), Esperado::e("-1"), "-7 % 3"},
      {ex("7").resto(ex("-3")), Esperado::e("1"), "7 % -3"},
      {ex("5.5").resto(ex("2")), Esperado::e("1.5"), "5.5 % 2"},
      {ex("2").resto(ex("5")), Esperado::e("2"), "2 % 5"},
      {ex("5").resto(ex("0")), Esperado::error(kDivCero), "5 % 0"},
      {ex("5").resto(fl(0.0)), Esperado::error(kDivCero), "5 % 0.0"},
      {fl(-7).resto(ex("3")), Esperado::f("-1"), "-7.0 % 3"},
      // Past the decimal's range: binary64.
      {ex("79228162514264337593543950335").suma(ex("1")),
       Esperado::f("79228162514264337593543950336"), "2^96-1 + 1"},
      {ex("-79228162514264337593543950335").resta(ex("1")),
       Esperado::f("-79228162514264337593543950336"), "-(2^96-1) - 1"},
      {ex("0.1").suma(ex("0.2")), Esperado::e("0.3"), "0.1 + 0.2"},
      {fl(0.1).suma(fl(0.2)), Esperado::f("0.3"), "0.1 + 0.2 binary"},
      {ex("1").suma(fl(0.5)), Esperado::f("1.5"), "1 + 0.5 binary"},
      {ex("3").resta(ex("5.25")), Esperado::e("-2.25"), "3 - 5.25"},
      {ex("1.5").mult(ex("1.5")), Esperado::e("2.25"), "1.5 * 1.5"},
      {ex("1e20").mult(ex("1e10")), Esperado::f(a_texto(fl(1e30))), "1e20 * 1e10"},
      {ex("1e20").mult(fl(1e300)), Esperado::error(kDesborde), "1e20 * 1e300 binary"},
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

// An exponent counts by its value: 1.5 ^ 2.0 is an exact 2.25 although the exponent is binary64. A
// binary base makes the power binary, as in 2.0 ^ 3. Any base here to the power 0 gives 1, with 0
// ^ 0 among them.
TEST(Magnitud, Powers) {
  struct Caso {
    ResultadoMagnitud r;
    Esperado esperado;
    const char* caso;
  };
  // The limits come in pairs. 0.1 ^ 28 is 1e-28, the decimal's last place, and 0.1 ^ 29 turns
  // binary. 1 ^ 2000000000 is exact, while 2^31 does not fit a 32-bit integer and 1 ^ 2^31 comes
  // back as binary64. A power too large for binary64 is an error, whereas one too small, such as
  // 0.5 ^ 2e9, is a plain 0.
  const Caso casos[] = {
      {ex("2").pow(ex("10")), Esperado::e("1024"), "2 ^ 10"},
      {ex("2").pow(ex("-3")), Esperado::e("0.125"), "2 ^ -3"},
      {ex("3").pow(ex("-1")), Esperado::f("0.3333333333"), "3 ^ -1"},
      {ex("0").pow(ex("-1")), Esperado::error(kDivCero), "0 ^ -1"},
      {ex("10").pow(ex("29")), Esperado::f(a_texto(fl(1e29))), "10 ^ 29"},
      {ex("10").pow(ex("-29")), Esperado::f("1.0000e-29"), "10 ^ -29"},
      {ex("2").pow(ex("100")), Esperado::f("1267650600228229401496703205376"), "2 ^ 100"},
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
      {ex("2").pow(ex("-2147483648")), Esperado::f("0"), "2 ^ -2^31"},
      {ex("1").pow(ex("2147483648")), Esperado::f("1"), "1 ^ 2^31 (outside 32 bits)"},
      {ex("2").pow(fl(2147483647.0)), Esperado::error(kDesborde), "2 ^ 2147483647.0"},
      {fl(2).pow(fl(2000000000)), Esperado::error(kDesborde), "2.0 ^ 2e9"},
      {fl(-8).pow(fl(1.0 / 3)), Esperado::error(error::FueraDeDominio{"^"}), "-8.0 ^ 1/3"},
      {fl(0).pow(ex("-1")), Esperado::error(kDivCero), "0.0 ^ -1"},
      // A negative power whose positive power rounds to zero is not a
      // division by zero: the quotient leaves the decimal range.
      // The nearest binary64 of the true power, not pow of the binary64 0.001.
      {ex("0.001").pow(ex("-10")), Esperado::f(a_texto(fl(1e30))), "0.001 ^ -10"},
      {ex("0.5").pow(ex("-2000000000")), Esperado::error(kDesborde), "0.5 ^ -2e9"},
      {ex("0.1").pow(ex("29")), Esperado::f("1.0000e-29"), "0.1 ^ 29"},
      {ex("0.1").pow(ex("28")), Esperado::e("0.0000000000000000000000000001"), "0.1 ^ 28"},
      {ex("0.5").pow(ex("2000000000")), Esperado::f("0"), "0.5 ^ 2e9"},
  };
  for (const auto& c : casos) comprobar(c.r, c.esperado, c.caso);
}

// An exact power is the correctly rounded decimal of the true power, never
// the result of rounding at every squaring. Expected values computed once
// with Python's decimal at 400 digits, rounded to the scale of repeated
// multiplication (at most 28) as far as the 96-bit mantissa holds it.
TEST(Magnitud, ExactPowersAreTheTruePowerRoundedOnce) {
  struct Caso {
    const char* base;
    std::int32_t n;
    const char* python;  // correctly rounded; "" when no decimal holds it exactly
  };
  // The third field shows how many places survive. 9371604972388.064 squared has 6 places and 26
  // integer digits, too many for the mantissa. With three places it would be about 8.78e28, above
  // 2^96 - 1 (about 7.92e28), so two are kept: 87826979758488685807859009.67. Among the negative
  // powers, 1.25 ^ 3 is 1.953125 and 1 / 1.953125 is exactly 0.512.
  const Caso casos[] = {
      {"896114.539279215", 3, "719599033163984023.90659022217"},
      {"-6.7649679430240", 3, "-309.59734586169773912647747156"},
      {"1.74369068225", 4, "9.24437995684966263525211716"},
      {"-6.05268097530", 9, "-10902599.365850963352656722696"},
      {"9371604972388.064", 2, "87826979758488685807859009.67"},
      {"0.76302", 8, "0.1148913608049077524843519399"},
      {"1.744986", 9, "150.01252555291771093802953712"},
      {"0.14183712944", 7, "0.0000011548605143851863054683"},
      {"98048940322707.85215919", 2, "9613594698405925771910939362"},
      {"31371.1807459409", 2, "984150981.3944930429518262928"},
      {"-547.489936025008", 9, "-4419623390247164252031639.9001"},
      {"-81971.830606", 3, "-550799962166509.71862792130819"},
      {"385.55392859", 7, "1266472981094259372.0873959409"},
      {"-9.002356", 4, "6567.872794128518035246141696"},
      {"483595.998424585790630", 4, "54692880176774419075076.624475"},
      {"640008695.694555", 3, "262154685414650840810051100.21"},
      {"861.183531807070", 6, "407919341581636178.83423839662"},
      {"484.410", 7, "6258809022648072187.8295561688"},
      {"0.049717538489928", 6, "0.000000015102808363968708406"},
      {"-14.2", 8, "1653129039.98914816"},
      {"-236102663360.09731", 2, "55744467645731436789943.132669"},
      {"0.9", 6, "0.531441"},
      {"0.71915016246", 3, "0.3719278920475229541749522677"},
      {"-87.898315056329312", 2, "7726.1137897417282229915513904"},
      {"-7.347", 9, "-62372098.863213032258399215201"},
      {"80.1064926", 9, "135834300986203222.47791242624"},
      {"-19631.970993625342", 3, "-7566442065504.9907418409895871"},
      {"-92.522", 5, "-6779927667.872427848553632"},
      {"1.56633417025255", 5, "9.428055095275885580306632474"},
      {"526.737132484103613", 9, "3121371181329787298056012.3263"},
      {"-3.0315659659", 7, "-2353.2559176902663524336496133"},
      {"55.1", 5, "507876355.27751"},
      {"-448.154100701705561", 7, "-3630710511996605988.8634112403"},
      {"5754297.455035881889", 3, "190535947475803747849.32482794"},
      {"64564.6724", 4, "17377200299102682726.941483122"},
      {"-38591.7858", 2, "1489325931.23308164"},
      {"450034566.109543", 3, "91146000524590176705495568.51"},
      {"365.800325397", 6, "2395877035326998.8773044644863"},
      {"103.80", 9, "1398866215844080574.659726848"},
      {"-0.8035571155834", 8, "0.1738337141111917080873738023"},
      // Negative powers are exact only when the quotient is.
      {"0.2", -40, "9094947017729282379150390625"},
      {"1.25", -3, "0.512"},
      {"0.8", -5, "3.0517578125"},
      {"-0.5", -7, "-128"},
      {"0.064", -2, "244.140625"},
      {"3", -1, ""},
      {"1.1", -1, ""},
  };
  for (const auto& c : casos) {
    // Calls the integer power directly, without the choice between integer and other exponents
    // that pow has to make.
    auto r = ex(c.base).pow_entero(c.n);
    const std::string caso = std::string(c.base) + " ^ " + std::to_string(c.n);
    // In the body of a test this ends the whole test at the first power that fails, unlike the
    // checks made through comprobar.
    ASSERT_TRUE(r) << caso << ": " << r.error().texto();
    if (*c.python == '\0') {
      // The power must still succeed here; it just may not claim to be exact. No digits are
      // compared.
      EXPECT_FALSE(r->es_exacto()) << caso << " = " << a_texto(*r);
    } else {
      EXPECT_TRUE(r->es_exacto()) << caso;
      EXPECT_EQ(a_texto(*r), c.python) << caso;
    }
  }
}

// The text a person reads never shows a binary64 with fewer than ten
// significant digits; where the text form already shows the value to ten
// digits it stands. The digits are Python's "%.9e" of the same binary64.
TEST(Magnitud, ReadableTextHasTenSignificantDigits) {
  // For 1 / 30 the text form 0.0333333333 shows nine significant digits, so the readable form adds
  // a tenth. For 5e-11 the text form rounds to 0.0000000001, twice the value, and is replaced.
  // 1.5000e-20 shows five digits but already equals the value to ten, so it stands.
  const struct {
    double x;
    const char* legible;
    const char* texto;  // the text form, which scripts keep
  } casos[] = {
      {0.000000392 / 99.72, "3.931006819e-9", "0.0000000039"},   // 3.931006819e-09
      {1.0 / 3 * 1e-12, "3.333333333e-13", "3.3333e-13"},        // 3.333333333e-13
      {1.0 / 3000, "0.0003333333333", "0.0003333333"},           // 3.333333333e-04
      {1.0 / 30, "0.03333333333", "0.0333333333"},               // 3.333333333e-02
      {-1.0 / 30000000, "-3.333333333e-8", "-0.0000000333"},     // -3.333333333e-08
      {std::ldexp(1.0, -100), "7.888609052e-31", "7.8886e-31"},  // 7.888609052e-31
      {1.0 / 7 * 0.01, "0.001428571429", "0.0014285714"},        // 1.428571429e-03
      {5e-11, "5e-11", "0.0000000001"},                          // 5.000000000e-11
      {0.00012345678912345, "0.0001234567891", "0.0001234568"},  // 1.234567891e-04
      // Ten digits or more already, or the value to ten digits all the same.
      {1.0 / 3, "0.3333333333", "0.3333333333"},
      {0.1 + 0.2, "0.3", "0.3"},
      {0.05, "0.05", "0.05"},
      {1.5e-20, "1.5000e-20", "1.5000e-20"},
      {4e-11, "4.0000e-11", "4.0000e-11"},
      {2.0 / 3 * 1e6, "666666.6666666666", "666666.6666666666"},
  };
  for (const auto& c : casos) {
    // A new string for each case, so that no text of the case before can enter the comparison.
    std::string s;
    escribir_legible(s, fl(c.x));
    EXPECT_EQ(s, c.legible) << c.x;
    // Both forms are checked on the same binary64, so a change to the readable one that leaks into
    // the text form shows up here.
    EXPECT_EQ(a_texto(fl(c.x)), c.texto) << c.x;
  }
  std::string grande;
  escribir_legible(grande, fl(1e300));
  EXPECT_EQ(grande, a_texto(fl(1e300)));
  std::string exacto;
  // One significant digit is enough here: the number is exact, and the rule of ten digits concerns
  // binary64.
  escribir_legible(exacto, ex("0.0000000000000000000000000001"));
  EXPECT_EQ(exacto, "0.0000000000000000000000000001");
}

// A root is exact when the decimal holds it, as for 2.25, and binary64 otherwise, as for 2.
TEST(Magnitud, SquareRoots) {
  struct Caso {
    Magnitud m;
    Esperado r;
  };
  // The two kinds treat a negative zero differently: the exact "-0" is outside the domain, while
  // -0.0 has a root. A NaN gives the overflow error and not the domain error.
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
  // The table cannot tell -0.0 from 0.0, since both are written "0"; the sign bit can.
  auto menos_cero = fl(-0.0).raiz();
  ASSERT_TRUE(menos_cero);
  EXPECT_TRUE(std::signbit(menos_cero->a_f64()));
}

TEST(Magnitud, IntegersComparisonsAndConversions) {
  // The range for a binary64 is narrower than for an exact number: 2147483646 converts, but
  // 2147483647 and -2147483647 do not. Exact numbers cover all 32 bits, from -2147483648 to
  // 2147483647.
  EXPECT_EQ(fl(2147483646.0).entero_exacto(), 2147483646);
  EXPECT_EQ(fl(2147483647.0).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(-2147483647.0).entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("2147483647").entero_exacto(), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would apply
  // to a wider type.
  EXPECT_EQ(ex("-2147483648").entero_exacto(), -2147483647 - 1);
  EXPECT_EQ(ex("2147483648").entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("2.5").entero_exacto(), std::nullopt);
  EXPECT_EQ(ex("3.00").entero_exacto(), 3);
  EXPECT_EQ(fl(2.5).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(kNaN).entero_exacto(), std::nullopt);
  EXPECT_EQ(fl(kInf).entero_exacto(), std::nullopt);

  // Comparison goes by value, across trailing zeros, signs of zero and kinds. A NaN has no order,
  // hence the empty result.
  EXPECT_EQ(ex("1.50").comparar(ex("1.5")), std::weak_ordering::equivalent);
  EXPECT_EQ(ex("1").comparar(fl(kNaN)), std::nullopt);
  EXPECT_EQ(ex("1").comparar(fl(2)), std::weak_ordering::less);
  EXPECT_EQ(ex("-0").comparar(ex("0")), std::weak_ordering::equivalent);
  EXPECT_EQ(ex("3").comparar(ex("2.99")), std::weak_ordering::greater);

  EXPECT_EQ(ex("0.125").a_f64(), 0.125);
  EXPECT_EQ(ex("2.5").a_decimal()->to_string(), "2.5");
  // The conversion shows the value the binary64 really holds, rounded to 28 places, and not the
  // short 0.1 it was written as.
  EXPECT_EQ(fl(0.1).a_decimal()->to_string(), "0.1000000000000000055511151231");
  EXPECT_FALSE(fl(kNaN).a_decimal());
  // 1e30 is above the decimal's largest value, about 7.92e28.
  EXPECT_FALSE(fl(1e30).a_decimal());

  // Equality is stricter than comparar: places do not matter, but an exact 1.5 and a binary 1.5
  // differ.
  EXPECT_EQ(ex("1.5"), ex("1.50"));
  EXPECT_NE(ex("1.5"), fl(1.5));
  EXPECT_EQ(a_texto(ex("2.5").negada()), "-2.5");
  // Read from the sign bit, because the text form writes -0.0 as "0".
  EXPECT_TRUE(std::signbit(fl(0.0).negada().a_f64()));
}

TEST(Magnitud, TextForms) {
  struct Caso {
    Magnitud m;
    const char* texto;
  };
  // A binary64 is written with at most ten places. 5e-11 still rounds up to 0.0000000001, but
  // 4e-11 would read as 0 and so takes the form with an exponent. Large values show the digits
  // they really hold: the binary64 nearest to 1e23 is 99999999999999991611392. No zero carries a
  // minus sign, whatever its kind.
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
  // The largest value is about 1.797e308, which makes 309 integer digits with no point and no
  // exponent.
  EXPECT_EQ(maximo.size(), 309u);
  EXPECT_EQ(maximo.substr(0, 6), "179769");
}

}  // namespace casos_magnitud
}  // namespace
}  // namespace sorvek::expr
