/*
 * Checks how a value built from a number and a unit text is stored, shown, computed with and
 * rejected. The magnitude is held in base units, and an optional presentation unit decides how it
 * is written, so the cases compare the stored magnitude, the text made from it, or both. Small
 * helpers turn literals into operands; the tests pass these to operations that give back either a
 * value or an error. An ASSERT stands before a dereference where the other outcome would leave
 * nothing to read.
 */
#include "sorvek/expr/valor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace sorvek::expr {
namespace {

using platform::Decimal;

// A literal that does not parse is recorded with EXPECT, since the ASSERT macros need a function
// returning void; the default decimal then lets the test run on to its own checks.
Magnitud ex(const char* texto) {
  auto d = Decimal::parse(texto);
  EXPECT_TRUE(d) << texto;
  return Magnitud::exacto(d ? *d : Decimal());
}

Unidad u(const char* texto) {
  auto r = unidad::parsear(texto);
  EXPECT_TRUE(r) << texto;
  return r ? *r : Unidad::numero();
}

// `numero` read in the unit text; an empty text gives a plain number.
Valor q(const char* numero, const char* unidad = "") {
  const Magnitud m = ex(numero);
  if (*unidad == '\0') return Valor::numero(m);
  auto v = Valor::con_unidad(m, u(unidad));
  EXPECT_TRUE(v) << numero << " " << unidad;
  return v ? *v : Valor::numero(m);
}

// A binary64 magnitude, as opposed to the exact decimal that q builds. Results computed from it
// are labelled with "≈" when the shown number is not exact.
Valor fl(double x) { return Valor::numero(Magnitud::flotante(x)); }

// Folds success and failure into one string, so that a table row can expect a label or an error
// message in the same column.
std::string texto(const ResultadoValor& r) {
  return r ? r->rotulo() : "error: " + r.error().texto();
}

TEST(Valor, BuildingInAUnit) {
  const Valor km = q("2", "km");
  EXPECT_EQ(a_texto(km.magnitud), "2000");
  ASSERT_TRUE(km.presentacion);
  EXPECT_EQ(km.presentacion->texto, "km");
  EXPECT_EQ(a_texto(km), "2 km");

  // A base unit leaves no presentation.
  const Valor m = q("2", "m");
  EXPECT_FALSE(m.presentacion);
  EXPECT_EQ(a_texto(m), "2 m");
  EXPECT_FALSE(q("3", "kg").presentacion);

  // An offset unit adds its offset before the factor.
  const Valor c = q("20", "°C");
  // 20 + 273.15 = 293.15, and the factor of one leaves that as the kelvin magnitude.
  EXPECT_EQ(a_texto(c.magnitud), "293.15");
  EXPECT_EQ(a_texto(c), "20 °C");
  EXPECT_EQ(a_texto(q("9.8", "m/s^2")), "9.8 m/s^2");
}

// The presentation unit is part of the value: copies carry it and stay equal,
// the same magnitude shown in another unit or in none is another value, and
// assigning over a value replaces its unit.
TEST(Valor, CopiesAndEqualityCarryThePresentation) {
  const Valor km = q("2", "km");
  Valor copia = km;
  EXPECT_EQ(copia, km);
  ASSERT_TRUE(copia.presentacion);
  EXPECT_EQ(copia.presentacion->texto, "km");
  // Different addresses show that the copy owns its unit; a shared one would let a change or the
  // end of one value reach the other.
  EXPECT_NE(&*copia.presentacion, &*km.presentacion);

  const Valor m = q("2000", "m");
  EXPECT_NE(m, km);
  auto en_m = km.presentar_en(u("mm"));
  ASSERT_TRUE(en_m);
  // Both hold 2000 m, yet one is written in mm and the other in km, so equality tells them apart
  // while the magnitudes match.
  EXPECT_NE(*en_m, km);
  EXPECT_EQ(en_m->magnitud, km.magnitud);

  copia = m;
  EXPECT_EQ(copia, m);
  // Assigning a value without a presentation has to clear the old km; if it stayed, 2000 m would
  // be written as 2 km.
  EXPECT_FALSE(copia.presentacion);
  copia = *en_m;
  EXPECT_EQ(copia.presentacion->texto, "mm");
  Valor movido = std::move(copia);
  EXPECT_EQ(movido, *en_m);
}

TEST(Valor, PresentingInAnotherUnit) {
  const Valor v = q("2300", "m");
  auto km = v.presentar_en(u("km"));
  ASSERT_TRUE(km);
  EXPECT_EQ(a_texto(*km), "2.3 km");
  // Choosing another unit changes the writing and leaves the stored 2300 untouched.
  EXPECT_EQ(km->magnitud, v.magnitud);

  auto base = q("2", "km").presentar_en(u("m"));
  ASSERT_TRUE(base);
  // Asking for the base unit empties the presentation, and the "m" in the label then comes from
  // the dimension alone.
  EXPECT_FALSE(base->presentacion);
  EXPECT_EQ(a_texto(*base), "2000 m");

  auto mal = v.presentar_en(u("s"));
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.error(),
            ErrorSorvek(error::ConversionImposible{v.dimension, Dimension::de_eje(Eje::S)}));
}

TEST(Valor, ArithmeticTable) {
  struct Caso {
    const char* nombre;
    ResultadoValor r;
    const char* rotulo;
  };
  // Sums keep the unit of the left operand: 2000 + 300 = 2300 m is written 2.3 km or 2300 m
  // depending on the order. A product or quotient with a plain number keeps the unit too, while
  // two dimensioned operands fall back to base units: 2 km × 3 h is 2000 × 10800 = 21600000 m·s.
  // Among the powers, 200 is a whole number but too large for an axis exponent, so it overflows,
  // whereas 2147483648 is already refused as an exponent.
  const Caso casos[] = {
      {"2 km + 300 m", Valor::suma(q("2", "km"), q("300", "m")), "2.3 km"},
      {"300 m + 2 km", Valor::suma(q("300", "m"), q("2", "km")), "2300 m"},
      {"2 km - 300 m", Valor::resta(q("2", "km"), q("300", "m")), "1.7 km"},
      {"3 × 2 km", Valor::mult(q("3"), q("2", "km")), "6 km"},
      {"2 km × 3", Valor::mult(q("2", "km"), q("3")), "6 km"},
      {"2 km × 3 h", Valor::mult(q("2", "km"), q("3", "h")), "21600000 m·s"},
      {"10 km / 4", Valor::div(q("10", "km"), q("4")), "2.5 km"},
      {"10 km / 2 h", Valor::div(q("10", "km"), q("2", "h")), "≈1.3888888889 m/s"},
      {"6 kg / 2 USD", Valor::div(q("6", "kg"), q("2", "USD")), "3 kg"},
      {"6 USD / 2 USD", Valor::div(q("6", "USD"), q("2", "USD")), "3"},
      {"6 USD / 2 kg", Valor::div(q("6", "USD"), q("2", "kg")), "3 USD/kg"},
      {"1 / 3", Valor::div(q("1"), q("3")), "≈0.3333333333"},
      {"(2 m)^2", Valor::pot(q("2", "m"), q("2")), "4 m^2"},
      {"(2 km)^2", Valor::pot(q("2", "km"), q("2")), "4000000 m^2"},
      {"4 ^ 0.5", Valor::pot(q("4"), q("0.5")), "≈2"},
      {"2 ^ 10", Valor::pot(q("2"), q("10")), "1024"},
      {"(2 m)^-1", Valor::pot(q("2", "m"), q("-1")), "0.5 1/m"},
      {"(2 m)^2.0 float", Valor::pot(q("2", "m"), fl(2.0)), "4 m^2"},
      {"(5 USD)^0", Valor::pot(q("5", "USD"), q("0")), "1"},
      {"(5 USD)^2", Valor::pot(q("5", "USD"), q("2")), "25 USD"},
      // Errors.
      {"5 USD + 3 EUR", Valor::suma(q("5", "USD"), q("3", "EUR")),
       "error: falta la tasa de cambio de USD a EUR"},
      {"5 USD × 2 USD", Valor::mult(q("5", "USD"), q("2", "USD")),
       "error: falta la tasa de cambio de USD a USD"},
      {"5 USD / 2 EUR", Valor::div(q("5", "USD"), q("2", "EUR")),
       "error: falta la tasa de cambio de USD a EUR"},
      {"1 / 0", Valor::div(q("1"), q("0")), "error: división por cero"},
      {"(1 m)^200", Valor::pot(q("1", "m"), q("200")),
       "error: el resultado no cabe en la representación"},
      {"(4 m^2)^0.5", Valor::pot(q("4", "m^2"), q("0.5")),
       "error: exponente no entero sobre área: haría falta una fracción de unidad"},
      {"(2 m)^2147483648", Valor::pot(q("2", "m"), q("2147483648")),
       "error: exponente no entero sobre longitud: haría falta una fracción de unidad"},
      {"(2 m)^2147483647.0 float", Valor::pot(q("2", "m"), fl(2147483647.0)),
       "error: exponente no entero sobre longitud: haría falta una fracción de unidad"},
  };
  for (const Caso& c : casos) EXPECT_EQ(texto(c.r), c.rotulo) << c.nombre;
}

// The left operand decides which error comes out: a currency on the left reports a currency mixed
// with a dimension, and a length on the left reports two dimensions that do not match. Swapping
// the checks inside the sum would change these messages.
TEST(Valor, DimensionRuleIsNotSymmetric) {
  auto a = Valor::suma(q("5", "USD"), q("3", "m"));
  ASSERT_FALSE(a);
  EXPECT_TRUE(a.error().es<error::MonedaConDimension>());
  auto b = Valor::suma(q("3", "m"), q("5", "USD"));
  ASSERT_FALSE(b);
  ASSERT_TRUE(b.error().es<error::Dimensiones>());
  EXPECT_EQ(b.error().como<error::Dimensiones>()->operador, "sumar");
  EXPECT_EQ(b.error().texto().rfind("no se puede sumar", 0), 0u) << b.error().texto();

  auto r = Valor::resta(q("3", "m"), q("1", "s"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().como<error::Dimensiones>()->operador, "restar");
  auto e = Valor::pot(q("2"), q("3", "m"));
  ASSERT_FALSE(e);
  EXPECT_TRUE(e.error().es<error::ExponenteConDimension>());
}

TEST(Valor, ExponentOverflow) {
  Valor v = q("1");
  // The axis is set by hand to the edge of its 8-bit range. Multiplying by a metre would need 127
  // + 1 = 128, and dividing from -128 would need -129; neither fits.
  v.dimension.ejes[0] = 127;
  auto r = Valor::mult(v, q("1", "m"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().es<error::Desbordamiento>());
  v.dimension.ejes[0] = -128;
  EXPECT_FALSE(Valor::div(v, q("1", "m")));
  // 127 - 1 stays in range.
  v.dimension.ejes[0] = 127;
  EXPECT_TRUE(Valor::div(v, q("1", "m")));
}

TEST(Valor, Comparison) {
  auto igual = Valor::comparar(q("1", "km"), q("1000", "m"));
  ASSERT_TRUE(igual);
  // Ordering looks at the magnitude in base units, so 1 km and 1000 m are equivalent here although
  // operator== would call them different values.
  EXPECT_EQ(*igual, std::weak_ordering::equivalent);
  auto menor = Valor::comparar(q("2", "km"), q("2300", "m"));
  ASSERT_TRUE(menor);
  EXPECT_EQ(*menor, std::weak_ordering::less);
  auto mixto = Valor::comparar(fl(0.5), q("0.25"));
  ASSERT_TRUE(mixto);
  EXPECT_EQ(*mixto, std::weak_ordering::greater);
  // 2 km + 300 m and 300 m + 2 km both equal 2300 m.
  for (auto s :
       {Valor::suma(q("2", "km"), q("300", "m")), Valor::suma(q("300", "m"), q("2", "km"))}) {
    ASSERT_TRUE(s);
    auto o = Valor::comparar(*s, q("2300", "m"));
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, std::weak_ordering::equivalent);
  }

  auto nan = Valor::comparar(fl(std::numeric_limits<double>::quiet_NaN()), q("1"));
  // NaN has no place in a weak ordering, so the comparison has to answer with an error instead of
  // picking one.
  ASSERT_FALSE(nan);
  EXPECT_TRUE(nan.error().es<error::Desbordamiento>());
  auto dim = Valor::comparar(q("1", "m"), q("1", "s"));
  ASSERT_FALSE(dim);
  EXPECT_EQ(dim.error().como<error::Dimensiones>()->operador, "comparar");
}

TEST(Valor, Negation) {
  const Valor n = q("2", "km").neg();
  EXPECT_EQ(a_texto(n), "-2 km");
  // The sign bit is read directly because -0.0 == 0.0 holds, and a plain comparison would pass
  // even if negation lost the sign.
  EXPECT_EQ(std::signbit(fl(0.0).neg().magnitud.a_f64()), true);
}

TEST(Valor, NonDimensionalArgument) {
  auto ok = q("3").exigir_adimensional("sin", 1);
  ASSERT_TRUE(ok);
  auto mal = q("3", "m").exigir_adimensional("sin", 2);
  ASSERT_FALSE(mal);
  // The error carries the function name, the argument position and the offending dimension, so all
  // three must come through unchanged.
  EXPECT_EQ(mal.error(),
            ErrorSorvek(error::ArgumentoConDimension{"sin", 2, Dimension::de_eje(Eje::M)}));
}

TEST(Valor, LabelsAndExactness) {
  EXPECT_EQ(q("2", "km").rotulo(), "2 km");
  EXPECT_TRUE(q("2", "km").se_muestra_exacto());
  EXPECT_EQ(fl(1.0 / 3.0).rotulo(), "≈0.3333333333");
  EXPECT_FALSE(fl(1.0 / 3.0).se_muestra_exacto());
  EXPECT_EQ(q("42").rotulo(), "42");
  EXPECT_EQ(a_texto(q("42")), "42");
  // A binary64 factor makes the shown magnitude inexact.
  auto pi_m = Valor::mult(fl(3.141592653589793), q("1", "m"));
  ASSERT_TRUE(pi_m);
  EXPECT_EQ(pi_m->rotulo(), "≈3.1415926536 m");
  // The label a person reads keeps ten significant digits; the display
  // form, which scripts write, is the magnitude's text form.
  auto chico = Valor::div(q("0.000000392", "m"), q("99.72"));
  ASSERT_TRUE(chico);
  EXPECT_EQ(chico->rotulo(), "≈3.931006819e-9 m");
  EXPECT_EQ(a_texto(*chico), "0.0000000039 m");
}

TEST(Valor, ShownInBaseUnitsWhenThePresentationUnitCannotHoldIt) {
  // 7e28 m fits the decimal, but in nanometres it is 7e37: a binary64.
  Valor v{ex("70000000000000000000000000000"), Dimension::de_eje(Eje::M), u("nm")};
  ASSERT_TRUE(v.en_presentacion());
  EXPECT_FALSE(v.se_muestra_exacto());
  EXPECT_NEAR(v.en_presentacion()->a_f64(), 7e37, 7e37 * 1e-15);
  EXPECT_TRUE(v.rotulo().starts_with("≈6999999999999999") && v.rotulo().ends_with(" nm"))
      << v.rotulo();
  // 1e300 m in nanometres is past binary64 too.
  Valor w{Magnitud::flotante(1e300), Dimension::de_eje(Eje::M), u("nm")};
  // 1e300 m divided by 1e-9 is 1e309, above the binary64 maximum of about 1.8e308, so there is no
  // number to show and the label falls back to metres.
  EXPECT_FALSE(w.en_presentacion());
  EXPECT_FALSE(w.se_muestra_exacto());
  EXPECT_EQ(a_texto(w), a_texto(Magnitud::flotante(1e300)) + " m");
  // A plain number in a dimensionless unit falls back to nothing after it.
  Valor p{Magnitud::flotante(1e300), Dimension{}, u("nrad")};
  EXPECT_EQ(a_texto(p), a_texto(Magnitud::flotante(1e300)));
}

TEST(Valor, BuildingErrors) {
  // 7e28 km is beyond what the exact decimal holds in metres: a binary64
  // base value, shown as typed.
  auto grande = Valor::con_unidad(ex("70000000000000000000000000000"), u("km"));
  ASSERT_TRUE(grande);
  // Exactness here concerns the stored metres, 7e28 × 1000 = 7e31. The label still has no "≈",
  // because the number in km comes back as it was typed.
  EXPECT_FALSE(grande->magnitud.es_exacto());
  EXPECT_EQ(grande->rotulo(), "70000000000000000000000000000 km");
  // 1e306 km is beyond binary64 in metres.
  auto enorme = Valor::con_unidad(Magnitud::flotante(1e306), u("km"));
  ASSERT_FALSE(enorme);
  EXPECT_TRUE(enorme.error().es<error::Desbordamiento>());
  // The magnitude is not checked against a new presentation unit.
  auto nm = q("70000000000000000000000000000", "m").presentar_en(u("nm"));
  ASSERT_TRUE(nm);
  EXPECT_EQ(nm->presentacion->texto, "nm");
  EXPECT_TRUE(nm->magnitud.es_exacto());
}

TEST(Valor, FailedOperationsLeaveOperandsUsable) {
  const Valor a = q("5", "USD");
  const Valor b = q("3", "EUR");
  // The missing exchange rate makes the sum fail; both operands must keep their number and unit
  // afterwards.
  EXPECT_FALSE(Valor::suma(a, b));
  EXPECT_EQ(a_texto(a), "5 USD");
  EXPECT_EQ(a_texto(b), "3 EUR");
}

}  // namespace
}  // namespace sorvek::expr
