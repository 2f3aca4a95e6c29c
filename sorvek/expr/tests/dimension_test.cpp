/*
 * Checks how dimensions are combined, named and printed, a dimension being eight signed exponents
 * plus an optional currency. Small helpers wrap the exponent arithmetic, so the tests can derive
 * force, energy or voltage from base axes as physics does and compare the outcome with its
 * expected name. Later tests cover the symbol notation, currency codes, the debug form and the
 * limits of the exponents, where a result that does not fit comes back empty instead of wrapping.
 * No test leaves state behind for another, so their order does not matter.
 */
#include "sorvek/expr/dimension.hpp"

#include <gtest/gtest.h>

namespace sorvek::expr {
namespace {

Dimension dim(Ejes e, std::optional<Moneda> m = std::nullopt) {
  Dimension d;
  d.ejes = e;
  d.moneda = m;
  return d;
}

Moneda usd() { return *Moneda::nueva("USD"); }

// A base quantity alone, and the quantities a user derives from them.
Dimension base(Eje e) {
  Dimension d;
  // The enumerator's number is the index into the exponent array, so the order of Eje and the
  // layout of Ejes must change together.
  d.ejes[static_cast<std::size_t>(e)] = 1;
  return d;
}
// Multiplying quantities adds their exponents. Only the axes are passed on, so a currency in
// either operand is dropped, and the unchecked dereference needs sums that stay within eight bits.
Dimension por(const Dimension& a, const Dimension& b) { return dim(*sumar_ejes(a.ejes, b.ejes)); }
Dimension entre(const Dimension& a, const Dimension& b) {
  return dim(*restar_ejes(a.ejes, b.ejes));
}
Dimension a_la(const Dimension& a, int n) { return dim(*escalar_ejes(a.ejes, n)); }

TEST(Dimension, KnownNames) {
  const Dimension longitud = base(Eje::M), masa = base(Eje::Kg), tiempo = base(Eje::S);
  const Dimension corriente = base(Eje::A), informacion = base(Eje::Bit);
  const Dimension velocidad = entre(longitud, tiempo);
  const Dimension aceleracion = entre(velocidad, tiempo);
  // Mass {0,1,0} plus acceleration {1,0,-2} gives force {1,1,-2} on the metre, kilogram and second
  // axes; energy is then {2,1,-2} and power {2,1,-3}.
  const Dimension fuerza = por(masa, aceleracion);
  const Dimension energia = por(fuerza, longitud);
  const Dimension potencia = entre(energia, tiempo);
  struct Caso {
    Dimension d;
    const char* nombre;
  };
  // Each as physics defines it: 70 kg · 9.8 m/s^2 is a force, 1 J / 1 s a power.
  const Caso casos[] = {
      {entre(velocidad, velocidad), "un número sin unidad"},
      {longitud, "longitud"},
      {masa, "masa"},
      {tiempo, "tiempo"},
      {corriente, "corriente"},
      {base(Eje::K), "temperatura"},
      {base(Eje::Mol), "cantidad de sustancia"},
      {base(Eje::Cd), "intensidad luminosa"},
      {informacion, "información"},
      {a_la(longitud, 2), "área"},
      {a_la(longitud, 3), "volumen"},
      {velocidad, "velocidad"},
      {aceleracion, "aceleración"},
      {fuerza, "fuerza"},
      {energia, "energía"},
      {potencia, "potencia"},
      {entre(fuerza, a_la(longitud, 2)), "presión"},
      {entre(masa, a_la(longitud, 3)), "densidad"},
      {a_la(tiempo, -1), "frecuencia"},
      {por(corriente, tiempo), "carga eléctrica"},
      {entre(potencia, corriente), "tensión eléctrica"},
      {entre(informacion, tiempo), "tasa de transferencia"},
  };
  for (const auto& c : casos) {
    // Stops the test before the next line dereferences an empty name.
    ASSERT_TRUE(c.d.nombre()) << c.nombre;
    EXPECT_EQ(*c.d.nombre(), c.nombre);
    EXPECT_EQ(a_texto(c.d), c.nombre);
    // With a currency the same exponents have no name (only money does).
    if (!c.d.es_adimensional()) {
      // The dimensionless row is skipped because the same exponents with a currency are plain
      // money, which does have a name, as checked after the loop.
      EXPECT_FALSE(dim(c.d.ejes, usd()).nombre()) << c.nombre;
    }
  }
  EXPECT_EQ(dim({}, usd()).nombre(), "dinero");
  EXPECT_EQ(a_texto(dim({}, usd())), "dinero");
  // A quantity without a name shows its symbols: a length to the fourth, a
  // force per mass (an acceleration by another road is still one).
  EXPECT_FALSE(a_la(longitud, 4).nombre());
  EXPECT_EQ(a_texto(a_la(longitud, 4)), "m^4");
  EXPECT_EQ(a_texto(entre(fuerza, masa)), "aceleración");
  EXPECT_FALSE(por(fuerza, tiempo).nombre());
  // {1,1,-2} plus {0,0,1} leaves {1,1,-1}; symbols follow the axis order, so the metre comes
  // before the kilogram.
  EXPECT_EQ(a_texto(por(fuerza, tiempo)), "m·kg/s");
}

TEST(Dimension, SymbolText) {
  struct Caso {
    Ejes ejes;
    bool con_usd;
    const char* texto;
  };
  // The currency is written first, then the axes in array order. Negative exponents move below the
  // slash without their sign, with parentheses only when several land there: {-1,1,-2} becomes
  // kg/(m·s^2). An empty numerator is written as 1, and an exponent of one is left out. The -128
  // row needs its sign removed in a type wider than eight bits, since +128 does not fit in a
  // signed byte.
  const Caso casos[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, false, "1"},
      {{1, 0, -2, 0, 0, 0, 0, 0}, false, "m/s^2"},
      {{2, 1, -2, 0, 0, 0, 0, 0}, false, "m^2·kg/s^2"},
      {{-1, 1, -2, 0, 0, 0, 0, 0}, false, "kg/(m·s^2)"},
      {{0, 0, -1, 0, 0, 0, 0, 0}, false, "1/s"},
      {{0, 0, -2, 0, 0, 0, 0, 0}, false, "1/s^2"},
      {{-1, 0, -1, 0, 0, 0, 0, 0}, false, "1/(m·s)"},
      {{1, 0, 0, 0, 0, 0, 0, 0}, true, "USD·m"},
      {{0, -1, 0, 0, 0, 0, 0, 0}, true, "USD/kg"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, true, "USD"},
      {{2, 1, -3, -1, 0, 0, 0, 0}, true, "USD·m^2·kg/(s^3·A)"},
      {{0, 0, 0, 0, 0, 0, 0, -128}, false, "1/bit^128"},
      {{127, 0, 0, 0, 0, 0, 0, 0}, false, "m^127"},
      {{1, 1, 1, 1, 1, 1, 1, 1}, false, "m·kg·s·A·K·mol·cd·bit"},
      {{0, 0, 0, 0, -1, -2, 0, 0}, false, "1/(K·mol^2)"},
  };
  for (const auto& c : casos) {
    auto d = dim(c.ejes, c.con_usd ? std::optional(usd()) : std::nullopt);
    EXPECT_EQ(simbolos(d), c.texto);
    // The wrapper asks for symbols even where a name exists; without it the m/s^2 row would read
    // "aceleración".
    EXPECT_EQ(a_texto(SimbolosDimension{d}), c.texto);
  }
  // The symbols of a named dimension are still available.
  EXPECT_EQ(a_texto(SimbolosDimension{dim({2, 1, -3, -1, 0, 0, 0, 0})}), "m^2·kg/(s^3·A)");
}

TEST(Moneda, Codes) {
  struct Caso {
    const char* texto;
    const char* codigo;  // nullptr: no code
  };
  // Codes of two to four ASCII letters are accepted and stored in upper case. "ÑU" takes three
  // bytes in UTF-8, so a check on length alone would let it through.
  const Caso casos[] = {
      {"usd", "USD"},     {"USD", "USD"},   {"Bs", "BS"},  {"abcd", "ABCD"}, {"E", nullptr},
      {"EUROS", nullptr}, {"U$D", nullptr}, {"", nullptr}, {"ÑU", nullptr},  {"U1", nullptr},
  };
  for (const auto& c : casos) {
    auto m = Moneda::nueva(c.texto);
    if (!c.codigo) {
      EXPECT_FALSE(m) << c.texto;
      continue;
    }
    ASSERT_TRUE(m) << c.texto;
    EXPECT_EQ(m->codigo(), c.codigo);
    EXPECT_EQ(a_texto(*m), c.codigo);
  }
  auto m = *Moneda::nueva("usd");
  // Codes shorter than four letters are padded with zero bytes.
  EXPECT_EQ(m.bytes(), (std::array<std::uint8_t, 4>{'U', 'S', 'D', 0}));
  EXPECT_EQ(depuracion(m), "Moneda(USD)");
  // Raw bytes are not refused when the value is built; unreadable ones show as a single "?" in
  // place of the whole code.
  EXPECT_EQ(Moneda::desde_bytes({0xFF, 'A', 0, 0}).codigo(), "?");
  // Four letters leave no zero byte at the end, so reading must also stop at the array's size.
  EXPECT_EQ(Moneda::desde_bytes({'W', 'X', 'Y', 'Z'}).codigo(), "WXYZ");
}

TEST(Dimension, EqualityAndDebugForm) {
  auto a = dim({1, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(a, dim({1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_NE(a, dim({1, 0, 0, 0, 0, 0, 0, 0}, usd()));
  EXPECT_NE(dim({}, usd()), dim({}, Moneda::nueva("EUR")));
  EXPECT_TRUE(Dimension{}.es_adimensional());
  EXPECT_FALSE(dim({}, usd()).es_adimensional());
  EXPECT_EQ(depuracion(dim({1, 0, -2, 0, 0, 0, 0, 0})),
            "Dimension { ejes: [1, 0, -2, 0, 0, 0, 0, 0], moneda: None }");
  EXPECT_EQ(depuracion(dim({}, usd())),
            "Dimension { ejes: [0, 0, 0, 0, 0, 0, 0, 0], moneda: Some(Moneda(USD)) }");
}

TEST(Dimension, CombiningStaysInEightBits) {
  const Ejes m127 = {127, 0, 0, 0, 0, 0, 0, 0};
  const Ejes m1 = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(sumar_ejes(m127, m1));
  EXPECT_FALSE(restar_ejes(Ejes{-128, 0, 0, 0, 0, 0, 0, 0}, m1));
  // -127 - 1 is -128, the lowest exponent allowed, while the line above goes one past it.
  EXPECT_EQ(restar_ejes(Ejes{-127, 0, 0, 0, 0, 0, 0, 0}, m1), (Ejes{-128, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(escalar_ejes(m1, 200));
  EXPECT_FALSE(escalar_ejes(m1, 2000000000));
  // The product is 2^31, which overflows a 32-bit int, so it has to be computed in a wider type or
  // checked beforehand.
  EXPECT_FALSE(escalar_ejes(Ejes{-1, 0, 0, 0, 0, 0, 0, 0}, INT32_MIN));
  EXPECT_EQ(escalar_ejes(m1, -128), (Ejes{-128, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(escalar_ejes(m127, 0), Ejes{});

  auto dinero = dim({}, usd());
  // A currency carries no exponent: power zero removes it, and any square of dollars is still
  // marked USD.
  EXPECT_EQ(elevar(dinero, 0), Dimension{});
  EXPECT_EQ(elevar(dinero, 2), dinero);
  auto eur = dim({0, -1, 0, 0, 0, 0, 0, 0}, Moneda::nueva("EUR"));
  auto j = juntar(dinero, eur);
  ASSERT_TRUE(j);
  // When both sides have a currency the left one wins, while the exponents add up as usual.
  EXPECT_EQ(*j, dim({0, -1, 0, 0, 0, 0, 0, 0}, usd()));
  // With no currency on the left, the one on the right is kept.
  EXPECT_EQ(juntar(Dimension{}, eur)->moneda, Moneda::nueva("EUR"));
  EXPECT_FALSE(juntar(dim(m127), dim(m1)));
}

}  // namespace
}  // namespace sorvek::expr
