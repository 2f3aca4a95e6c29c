// Hostile and boundary inputs: every operation answers with a value or an
// error, and finishes at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "sorvek/expr/magnitud.hpp"
#include "sorvek/expr/unidad.hpp"

namespace sorvek::expr {
namespace {

using platform::Decimal;

// Exact decimals and binary64 values sit side by side, with numbers such as 0, 1 and 2147483647 in
// both forms, so pairs drawn from the list also cross the two representations. The texts must
// parse, because the result is dereferenced unchecked.
std::vector<Magnitud> bordes() {
  std::vector<Magnitud> v;
  for (const char* t :
       {"0", "-0", "1", "-1", "0.5", "2.5", "-7", "3", "10", "0.0000000000000000000000000001",
        "79228162514264337593543950335", "-79228162514264337593543950335",
        "7.9228162514264337593543950335", "2147483647", "-2147483648", "2000000000", "1.00"})
    v.push_back(Magnitud::exacto(*Decimal::parse(t)));
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (double x :
       {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, -8.0, 1e300, -1e300, 5e-324, inf, -inf,
        std::numeric_limits<double>::quiet_NaN(), 2147483647.0, -2147483648.0, 1e15, 4e-11, 2e9})
    v.push_back(Magnitud::flotante(x));
  return v;
}

TEST(Robustez, MagnitudeOperationsOnBoundaryValues) {
  const auto v = bordes();
  std::size_t errores = 0;
  // Accepts either outcome, but an error must carry a message and a value must print as something.
  // Which of the two a given operation yields is not checked here.
  const auto ver = [&](const ResultadoMagnitud& r) {
    if (!r) {
      ++errores;
      EXPECT_FALSE(r.error().texto().empty());
    } else {
      EXPECT_FALSE(a_texto(*r).empty());
    }
  };
  for (const auto& a : v) {
    ver(a.raiz());
    (void)a.entero_exacto();
    (void)a.a_decimal();
    // The smallest int32 is the awkward exponent: its negation, 2147483648, does not fit in an
    // int32, so a power cannot simply flip the sign.
    for (std::int32_t n :
         {0, 1, 2, -1, -2, 127, -128, 2000000000, -2000000000,
          std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()})
      ver(a.pow_entero(n));
    for (const auto& b : v) {
      ver(a.suma(b));
      ver(a.resta(b));
      ver(a.mult(b));
      ver(a.div(b));
      ver(a.resto(b));
      ver(a.pow(b));
      (void)a.comparar(b);
    }
  }
  // Keeps the loops from passing vacuously: if no operation reported an error, the error branch
  // above was not exercised.
  EXPECT_GT(errores, 0u);
}

TEST(Robustez, RandomUnitTexts) {
  const char* trozos[] = {"m",  "km",  "^",   "-",  "2", "127",        "/",  "*",    "·",    " ",
                          "°C", "USD", "rad", "Å",  "3", "2000000000", "(",  "µ",    "\xff", "\xc2",
                          "kg", "°",   "s",   "\t", "+", "⋅",          "Bs", "-128", "0",    "h"};
  // The fixed seed gives the same engine sequence on each run, so a failing text can be
  // reproduced.
  std::mt19937 azar(12345);
  std::uniform_int_distribution<std::size_t> trozo(0, std::size(trozos) - 1);
  std::uniform_int_distribution<int> largo(0, 12);
  Catalogo cat;
  cat.unidades.push_back(
      Unidad{"saco", Factor::exacto(*Decimal::parse("50")), Decimal(), Dimension::de_eje(Eje::Kg)});
  for (int i = 0; i < 3000; ++i) {
    std::string t;
    // A drawn length of 0 leaves the empty text, which is a case too. Pieces such as "\xff" make
    // texts that are not valid UTF-8.
    for (int k = largo(azar); k > 0; --k) t += trozos[trozo(azar)];
    auto u = unidad::parsear_con(t, cat);
    // Parsing can succeed and the conversion still fail, so the way back is tried only with a base
    // value in hand.
    if (u) {
      auto b = u->a_base(Magnitud::entero(3));
      if (b) (void)u->desde_base(*b);
    } else {
      EXPECT_FALSE(u.error().texto().empty());
    }
  }
}

TEST(Robustez, HugeExponentsInUnitTexts) {
  for (const char* t : {"rad^2147483647", "rad^-2147483648", "/rad^-2147483648", "°^-2000000000",
                        "USD^2147483647/EUR^2147483647", "m^2147483647", "m^-2147483648/m"}) {
    auto u = unidad::parsear(t);
    // Either outcome passes; the test only needs the calls to return, which a loop of one step per
    // unit of exponent would delay by about two billion turns.
    if (u) (void)u->a_base(Magnitud::entero(1));
  }
}

}  // namespace
}  // namespace sorvek::expr
