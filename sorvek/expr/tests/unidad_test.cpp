/*
 * Checks how unit texts become units and how units convert magnitudes to and from base units.
 * Single words go through the lookup, and compound texts through the parser, which combines the
 * factors and dimensions of their parts; the result then converts values in both directions or
 * reports an error. Most tests are tables whose expected factors are written as text, so small
 * helpers build decimals, magnitudes and dimensions and print a factor in a comparable form. Later
 * tests cover factors too small or too large for the exact decimal, user catalogues and equality.
 * The tests share no mutable state, so their order does not matter.
 */
#include "sorvek/expr/unidad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace sorvek::expr {
namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace casos_unidad {

using platform::Decimal;

// The parse result is dereferenced unchecked, so pass only texts that are valid decimals; exponent
// notation such as 1e28 is used below.
Decimal dec(const char* t) { return *Decimal::parse(t); }
// Starts conversions from an exact magnitude, so an inexact result in the tables comes from the
// conversion and not from the input.
Magnitud ex(const char* t) { return Magnitud::exacto(dec(t)); }

// Without a currency code the dimension has axes only. The currency is kept beside the axes and
// has no exponent of its own here.
Dimension dim(Ejes e, const char* moneda = nullptr) {
  Dimension d;
  d.ejes = e;
  if (moneda) d.moneda = Moneda::nueva(moneda);
  return d;
}

// The factor as "num/den" in the decimals' own text, or "~value" for binary64.
std::string factor(const Factor& f) {
  // The fraction is printed as stored, not reduced, so the tables pin numerator and denominator
  // separately: torr must give 101325/760, not an equal fraction in lower terms.
  if (const auto* e = f.como_exacto()) return e->num.to_string() + "/" + e->den.to_string();
  char buf[64];
  // Seventeen significant digits tell any two different binary64 values apart, so comparing the
  // text is as strict as comparing the numbers.
  std::snprintf(buf, sizeof buf, "~%.17g", *f.como_flotante());
  return buf;
}

TEST(Unidad, BuiltInTableNames) {
  const auto nombres = unidad::nombres();
  // Counts the accepted spellings, while the set further down counts the distinct symbols they
  // lead to. A new alias changes only this number; a new unit changes both.
  EXPECT_EQ(nombres.size(), 209u);
  std::set<std::string_view> simbolos;
  std::set<std::string_view> vistos;
  for (auto n : nombres) {
    // insert reports false in second when the name was already present, which is how a repeated
    // entry is caught.
    EXPECT_TRUE(vistos.insert(n).second) << "listed twice: " << n;
    // The size is in bytes, so an accented letter counts as two in UTF-8. The 13-byte
    // "centimetrosss" below lies just past this limit.
    EXPECT_LE(n.size(), 12u) << n;
    ASSERT_TRUE(unidad::catalogo(n)) << n;
    auto u = unidad::buscar(n);
    ASSERT_TRUE(u) << n;
    // Looking up an alias yields the canonical symbol as the unit's text, not the word that was
    // typed.
    EXPECT_EQ(u->texto, unidad::canonico(n));
    simbolos.insert(unidad::canonico(n));
  }
  EXPECT_EQ(simbolos.size(), 59u);
  // A word the table does not know comes back unchanged, so canonico cannot be used to test
  // whether a unit exists.
  EXPECT_EQ(unidad::canonico("furlong"), "furlong");
  EXPECT_FALSE(unidad::catalogo("Kg"));
  EXPECT_FALSE(unidad::catalogo(""));
  EXPECT_FALSE(unidad::catalogo("centimetrosss"));
}

TEST(Unidad, LookupOfOneWord) {
  struct Caso {
    const char* palabra;
    const char* texto;  // nullptr: no unit
    const char* factor;
    Ejes ejes;
  };
  // Slots 0, 1 and 2 are m, kg and s, slot 4 is temperature, 6 is cd and 7 is bit. A pascal is
  // kg/(m·s^2), hence -1, 1, -2.
  constexpr Ejes m = {1, 0, 0, 0, 0, 0, 0, 0};
  constexpr Ejes kg = {0, 1, 0, 0, 0, 0, 0, 0};
  constexpr Ejes s = {0, 0, 1, 0, 0, 0, 0, 0};
  constexpr Ejes bit = {0, 0, 0, 0, 0, 0, 0, 1};
  constexpr Ejes pa = {-1, 1, -2, 0, 0, 0, 0, 0};
  constexpr Ejes hz = {0, 0, -1, 0, 0, 0, 0, 0};
  // A whole-word match wins over a prefix reading: "cd" is the candela, not a hundredth of a day,
  // and "min" is not a thousandth of an inch. A prefix multiplies the numerator, so krpm is
  // 1000/60 and hh is 100 * 3600 = 360000. YTiB needs 10^24 * 2^40 * 8, about 8.8e36, which is
  // past the exact decimal and becomes binary64. Prefixed words keep their spelling: "kmetro" does
  // not turn into "km".
  const Caso casos[] = {
      {"metros", "m", "1/1", m},
      {"meter", "m", "1/1", m},
      {"m", "m", "1/1", m},
      {"celsius", "°C", "1/1", {0, 0, 0, 0, 1, 0, 0, 0}},
      {"C", "°C", "1/1", {0, 0, 0, 0, 1, 0, 0, 0}},
      {"F", "°F", "5/9", {0, 0, 0, 0, 1, 0, 0, 0}},
      {"Cal", "kcal", "4184/1", {2, 1, -2, 0, 0, 0, 0, 0}},
      {"mmHg", "torr", "101325/760", pa},
      {"l", "L", "0.001/1", {3, 0, 0, 0, 0, 0, 0, 0}},
      {"in", "in", "0.0254/1", m},
      {"kilómetros", "km", "1000/1", m},
      {"angstrom", "Å", "0.0000000001/1", m},
      {"año", "año", "31557600/1", s},
      {"deg", "°", "~0.017453292519943295", {}},
      {"rpm", "rpm", "1/60", hz},
      {"min", "min", "60/1", s},
      {"mi", "mi", "1609.344/1", m},
      {"cd", "cd", "1/1", {0, 0, 0, 0, 0, 0, 1, 0}},
      {"d", "d", "86400/1", s},
      {"ha", "ha", "10000/1", {2, 0, 0, 0, 0, 0, 0, 0}},
      // Prefixes.
      {"kPa", "kPa", "1000/1", pa},
      {"mg", "mg", "0.000001/1", kg},
      {"GB", "GB", "8000000000/1", bit},
      {"µm", "µm", "0.000001/1", m},
      {"dam", "dam", "10/1", m},
      {"ms", "ms", "0.001/1", s},
      {"µs", "µs", "0.000001/1", s},
      {"us", "us", "0.000001/1", s},
      {"kkm", "kkm", "1000000/1", m},
      {"kmetro", "kmetro", "1000/1", m},
      {"krpm", "krpm", "1000/60", hz},
      {"hh", "hh", "360000/1", s},
      {"fÅ", "fÅ", "0.0000000000000000000000001/1", m},
      {"YTiB", "YTiB", "~8.7960930222079999e+36", bit},
      {"Ykm", "Ykm", "1000000000000000000000000000/1", m},
      {"μm", nullptr, "", {}},  // Greek mu, not the micro sign
      {"k°C", nullptr, "", {}},
      {"Kb", nullptr, "", {}},
      {"Kg", nullptr, "", {}},
      {"kg2", nullptr, "", {}},
      {"k", nullptr, "", {}},
      {"", nullptr, "", {}},
      {"usd", nullptr, "", {}},
      {"Usd", nullptr, "", {}},
      {"BS", nullptr, "", {}},
      {"XYZ", nullptr, "", {}},
  };
  for (const auto& c : casos) {
    auto u = unidad::buscar(c.palabra);
    // Rows without a text expect the lookup to fail, and the remaining columns mean nothing for
    // them.
    if (!c.texto) {
      EXPECT_FALSE(u) << c.palabra << " gave " << (u ? u->texto : "");
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the result.
    ASSERT_TRUE(u) << c.palabra;
    EXPECT_EQ(u->texto, c.texto) << c.palabra;
    EXPECT_EQ(factor(u->factor), c.factor) << c.palabra;
    EXPECT_EQ(u->dimension, dim(c.ejes)) << c.palabra;
  }
}

TEST(Unidad, CurrencyWords) {
  // Each listed currency has factor 1/1 and is told apart by its dimension alone, so no exchange
  // rate enters through the factor.
  for (auto codigo : unidad::kMonedas) {
    auto u = unidad::buscar(codigo);
    ASSERT_TRUE(u) << codigo;
    EXPECT_EQ(u->texto, codigo);
    EXPECT_EQ(u->dimension, Dimension::de_moneda(*Moneda::nueva(codigo)));
    EXPECT_EQ(factor(u->factor), "1/1");
  }
  // Both spellings keep their own text but share the code BS. The code itself is not an accepted
  // word, as the "BS" row of the lookup table shows.
  for (const char* bs : {"Bs", "bs"}) {
    auto u = unidad::buscar(bs);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->texto, bs);
    EXPECT_EQ(u->dimension.moneda->codigo(), "BS");
  }
}

TEST(Unidad, CompoundTexts) {
  struct Caso {
    const char* texto;
    const char* unidad;  // the unit's text
    const char* factor;
    Ejes ejes;
    const char* moneda = nullptr;
  };
  constexpr Ejes vel = {1, 0, -1, 0, 0, 0, 0, 0};
  constexpr Ejes acel = {1, 0, -2, 0, 0, 0, 0, 0};
  // What follows a slash stays in the denominator, even after a product sign: m/s*s equals m/s/s,
  // with s at -2. An exponent that does not read as a 32-bit integer counts as 0, so m^2.5 has
  // factor 1 and no axes. The first currency with a non-zero exponent sets the currency: USD*EUR
  // gives USD, but USD^0*EUR gives EUR. "m s" is read as the single word ms, a millisecond.
  const Caso casos[] = {
      {"km/h", "km/h", "1000/3600", vel},
      {"  km / h  ", "km / h", "1000/3600", vel},
      {"m/s^2", "m/s^2", "1/1", acel},
      {"m/s/s", "m/s/s", "1/1", acel},
      {"m/s*s", "m/s*s", "1/1", acel},
      {"m s", "ms", "0.001/1", {0, 0, 1, 0, 0, 0, 0, 0}},
      {"m·s", "m·s", "1/1", {1, 0, 1, 0, 0, 0, 0, 0}},
      {"m*s", "m*s", "1/1", {1, 0, 1, 0, 0, 0, 0, 0}},
      {"m⋅s", "m⋅s", "1/1", {1, 0, 1, 0, 0, 0, 0, 0}},
      {"kg·m/s^2", "kg·m/s^2", "1/1", {1, 1, -2, 0, 0, 0, 0, 0}},
      {"m^x", "m^x", "1/1", {}},
      {"m^", "m^", "1/1", {}},
      {"m^2.5", "m^2.5", "1/1", {}},
      {"m^ 2 ", "m^ 2", "1/1", {2, 0, 0, 0, 0, 0, 0, 0}},
      {"m^+3", "m^+3", "1/1", {3, 0, 0, 0, 0, 0, 0, 0}},
      {"cm^3", "cm^3", "0.000001/1", {3, 0, 0, 0, 0, 0, 0, 0}},
      {"km^-1", "km^-1", "1/1000", {-1, 0, 0, 0, 0, 0, 0, 0}},
      {"m^-128", "m^-128", "1/1", {-128, 0, 0, 0, 0, 0, 0, 0}},
      {"m^99999999999", "m^99999999999", "1/1", {}},  // not a 32-bit integer: exponent 0
      {"USD*EUR", "USD*EUR", "1/1", {}, "USD"},
      {"/USD", "/USD", "1/1", {}, "USD"},
      {"USD^0*EUR", "USD^0*EUR", "1/1", {}, "EUR"},
      {"USD/kg", "USD/kg", "1/1", {0, -1, 0, 0, 0, 0, 0, 0}, "USD"},
      {"°/s", "°/s", "~0.017453292519943295", {0, 0, -1, 0, 0, 0, 0, 0}},
      {"kWh/L", "kWh/L", "3600000/0.001", {-1, 1, -2, 0, 0, 0, 0, 0}},
      {"rad^2000000000", "rad^2000000000", "1/1", {}},
      {"USD^-2000000000", "USD^-2000000000", "1/1", {}, "USD"},
      {"°^2000000000", "°^2000000000", "~0", {}},
      {"°C", "°C", "1/1", {0, 0, 0, 0, 1, 0, 0, 0}},
      {"", "", "1/1", {}},
      {"   ", "", "1/1", {}},
      {"\u00a0km/h\u3000", "km/h", "1000/3600", vel},       // Unicode white space trimmed
      {"m*\ts", "m*\ts", "1/1", {1, 0, 1, 0, 0, 0, 0, 0}},  // a tab is trimmed off a word
      {"\t\n", "", "1/1", {}},
  };
  // The text is compared as well as the value: outer white space is trimmed, while spaces around
  // operators are kept.
  for (const auto& c : casos) {
    auto u = unidad::parsear(c.texto);
    ASSERT_TRUE(u) << c.texto << ": " << u.error().texto();
    EXPECT_EQ(u->texto, c.unidad) << c.texto;
    EXPECT_EQ(factor(u->factor), c.factor) << c.texto;
    EXPECT_EQ(u->dimension, dim(c.ejes, c.moneda)) << c.texto;
  }
}

TEST(Unidad, CompoundTextErrors) {
  struct Caso {
    const char* texto;
    ErrorSorvek error;
  };
  // The error names the part that failed, not the whole text, and for scales with an offset it
  // gives the canonical symbol, so m·celsius reports °C. Axis exponents must stay within -128 to
  // 127: m^127*m would need 128 and overflows. A huge exponent on rad passes in the table above
  // because rad has no axis to overflow.
  const Caso casos[] = {
      {"1/s", error::UnidadDesconocida{"1"}},
      {"(m/s)", error::UnidadDesconocida{"(m"}},
      {"furlong", error::UnidadDesconocida{"furlong"}},
      {"m/furlong", error::UnidadDesconocida{"furlong"}},
      {"*", error::UnidadDesconocida{"*"}},
      {" / · ", error::UnidadDesconocida{"/ ·"}},
      {"^2", error::UnidadDesconocida{""}},
      {"k°C", error::UnidadDesconocida{"k°C"}},
      {"°C/s", error::UnidadAfinEnCompuesto{"°C"}},
      {"°C^2", error::UnidadAfinEnCompuesto{"°C"}},
      {"m·°C", error::UnidadAfinEnCompuesto{"°C"}},
      {"m·celsius", error::UnidadAfinEnCompuesto{"°C"}},
      {"1/°C", error::UnidadDesconocida{"1"}},
      {"m^127*m", error::Desbordamiento{}},
      {"m^-128/m", error::Desbordamiento{}},
      {"m^2000000000", error::Desbordamiento{}},
      {"m^-2147483648", error::Desbordamiento{}},
      {"/m^-2147483648", error::Desbordamiento{}},
  };
  for (const auto& c : casos) {
    auto u = unidad::parsear(c.texto);
    ASSERT_FALSE(u) << c.texto << " gave " << u->texto;
    // Compares the kind of error together with the word it carries, so naming the wrong part fails
    // too.
    EXPECT_EQ(u.error(), c.error) << c.texto << ": " << u.error().depuracion();
  }
  EXPECT_EQ(unidad::parsear("(m/s)").error().texto(), "unidad desconocida: \"(m\"");
}

TEST(Unidad, Conversions) {
  auto f = *unidad::parsear("°F");
  auto k = *unidad::parsear("K");
  auto c = *unidad::parsear("°C");
  struct Caso {
    ResultadoMagnitud r;
    bool exacto;
    const char* texto;
    const char* caso;
  };
  // For °F the kelvin value is (x + 459.67) * 5/9: 80.33 gives 540 * 5/9 = 300 exactly, while 100
  // gives 559.67 * 5/9, which has no finite decimal and so is not exact. Likewise 36 km/h is
  // 36000/3600 = 10, but 5 km/h is 5000/3600.
  const Caso casos[] = {
      {f.desde_base(ex("300")), true, "80.33", "300 K in °F"},
      {f.a_base(ex("80.33")), true, "300", "80.33 °F in K"},
      {c.a_base(ex("0")), true, "273.15", "0 °C in K"},
      {c.desde_base(ex("273.15")), true, "0", "273.15 K in °C"},
      {c.desde_base(ex("0")), true, "-273.15", "0 K in °C"},
      {f.a_base(ex("100")), false, "310.9277777778", "100 °F in K"},
      {k.a_base(ex("5")), true, "5", "5 K"},
      {unidad::parsear("km/h")->a_base(ex("5")), false, "1.3888888889", "5 km/h in m/s"},
      {unidad::parsear("km/h")->a_base(ex("36")), true, "10", "36 km/h in m/s"},
      {unidad::parsear("km/h")->desde_base(ex("10")), true, "36", "10 m/s in km/h"},
      {unidad::parsear("kPa")->a_base(ex("2.5")), true, "2500", "2.5 kPa"},
      {unidad::parsear("torr")->a_base(ex("760")), true, "101325", "760 torr"},
      {unidad::parsear("in")->desde_base(ex("0.0508")), true, "2", "0.0508 m in in"},
      {unidad::parsear("°")->a_base(ex("180")), false, "3.1415926536", "180 °"},
      {unidad::parsear("°")->desde_base(Magnitud::flotante(M_PI)), false, "180", "π rad in °"},
  };
  for (const auto& x : casos) {
    ASSERT_TRUE(x.r) << x.caso << ": " << x.r.error().texto();
    // Exactness is checked apart from the text, since a rounded binary64 can print the same digits
    // as an exact value, as 180 does in the last row.
    EXPECT_EQ(x.r->es_exacto(), x.exacto) << x.caso;
    EXPECT_EQ(a_texto(*x.r), x.texto) << x.caso;
  }
  // The table shows only ten decimals; this compares the result at nearly full binary64 precision.
  EXPECT_DOUBLE_EQ(unidad::parsear("°")->a_base(ex("180"))->a_f64(), M_PI);
  // Past the exact decimal the conversion is binary64; past binary64 it fails.
  auto grande = unidad::parsear("Ykm")->a_base(ex("1000"));
  // 1000 * 10^27 is 10^30, above the decimal's maximum of about 7.9 * 10^28.
  ASSERT_TRUE(grande);
  EXPECT_FALSE(grande->es_exacto());
  EXPECT_EQ(grande->a_f64(), 1e30);
  auto enorme = unidad::parsear("Ykm")->a_base(Magnitud::flotante(1e290));
  // 10^290 * 10^27 is 10^317, past the binary64 maximum of about 1.8 * 10^308, and it must come
  // back as an error rather than as infinity.
  ASSERT_FALSE(enorme);
  EXPECT_TRUE(enorme.error().es<error::Desbordamiento>());
}

TEST(Unidad, TinyUnitCubedLeavesTheExactDomain) {
  // Å^3 is 1e-30 m^3, below the decimal's last digit: kept as binary64 rather
  // than rounded to an exact zero that later divides by zero.
  auto u = unidad::parsear("Å^3");
  ASSERT_TRUE(u);
  ASSERT_TRUE(u->factor.como_flotante());
  EXPECT_DOUBLE_EQ(*u->factor.como_flotante(), 1e-30);
  auto base = u->a_base(ex("2"));
  ASSERT_TRUE(base);
  EXPECT_DOUBLE_EQ(base->a_f64(), 2e-30);
  // The way back divides by the factor, so a factor rounded to zero would show up here.
  auto vuelta = u->desde_base(*base);
  ASSERT_TRUE(vuelta) << vuelta.error().texto();
  EXPECT_DOUBLE_EQ(vuelta->a_f64(), 2);
  // The same in a denominator (its den product would round to zero).
  auto por_a3 = unidad::parsear("m/Å^3");
  ASSERT_TRUE(por_a3);
  ASSERT_TRUE(por_a3->factor.como_flotante());
  EXPECT_DOUBLE_EQ(*por_a3->factor.como_flotante(), 1e30);
  auto en_a3 = por_a3->desde_base(Magnitud::flotante(1e30));
  ASSERT_TRUE(en_a3);
  EXPECT_DOUBLE_EQ(en_a3->a_f64(), 1);
  // Å^2 still fits: 1e-20 exactly.
  EXPECT_EQ(factor(unidad::parsear("Å^2")->factor), "0.00000000000000000001/1");
}

TEST(Unidad, FactorProduct) {
  auto a = Factor::exacto(dec("2"), dec("1"));
  auto b = Factor::exacto(dec("1"), dec("2"));
  // Numerators and denominators are multiplied separately and not reduced: 2/1 times 1/2 stays
  // 2/2.
  EXPECT_EQ(factor(Factor::mul(a, b)), "2/2");
  // One binary64 operand is enough to make the whole product binary64.
  EXPECT_EQ(factor(Factor::mul(a, Factor::flotante(0.25))), "~0.5");
  auto grande = Factor::exacto(dec("1e28"), dec("1"));
  const Factor cuadrado = Factor::mul(grande, grande);
  ASSERT_TRUE(cuadrado.como_flotante());
  EXPECT_DOUBLE_EQ(*cuadrado.como_flotante(), 1e56);
  // Decimals compare by value, so trailing zeros make no difference.
  EXPECT_EQ(Factor::exacto(dec("1.0"), dec("1")), Factor::exacto(dec("1"), dec("1.00")));
  // An exact factor and a binary64 one differ even when both are 1, so equality also tells whether
  // exactness was kept.
  EXPECT_NE(Factor::exacto(dec("1"), dec("1")), Factor::flotante(1.0));
  EXPECT_EQ(factor(Factor::exacto(dec("3"), dec("4")).inverso()), "4/3");
}

TEST(Unidad, BaseUnits) {
  struct Caso {
    const char* texto;
    bool base;
  };
  // A factor of 1 is not enough: rad and USD have it and are not base units, and kg*m/m is not one
  // although it reduces to kg. "metro" qualifies because it resolves to m.
  const Caso casos[] = {
      {"m", true},    {"kg", true},   {"", true},    {"s", true},   {"A", true},
      {"K", true},    {"mol", true},  {"cd", true},  {"bit", true}, {"metro", true},
      {"g", false},   {"b", false},   {"km", false}, {"°C", false}, {"kg*m/m", false},
      {"rad", false}, {"USD", false},
  };
  for (const auto& c : casos) EXPECT_EQ(unidad::parsear(c.texto)->es_base(), c.base) << c.texto;
}

TEST(Unidad, UserCatalogue) {
  Catalogo cat;
  Dimension masa = Dimension::de_eje(Eje::Kg);
  cat.unidades.push_back(Unidad{"saco", Factor::exacto(dec("50")), Decimal(), masa});
  auto saco = unidad::parsear_con("saco", cat);
  ASSERT_TRUE(saco);
  EXPECT_EQ(saco->texto, "saco");
  EXPECT_EQ(a_texto(*saco->a_base(ex("3"))), "150");
  // A user unit combines with built-in ones in a compound: 50 kg over m^2 keeps the factor 50/1
  // and puts m at -2.
  auto por_area = unidad::parsear_con("saco/m^2", cat);
  ASSERT_TRUE(por_area);
  EXPECT_EQ(factor(por_area->factor), "50/1");
  EXPECT_EQ(por_area->dimension, dim({-2, 1, 0, 0, 0, 0, 0, 0}));
  // No prefix on a user unit, and the built-in table only without a catalogue.
  EXPECT_FALSE(unidad::parsear_con("ksaco", cat));
  EXPECT_FALSE(unidad::parsear("saco"));
  // The catalogue's resolver finds its own units and also built-in aliases, so "kilo" gives kg.
  // User names must match in full, with no plural form.
  EXPECT_EQ(cat.resolver("saco")->texto, "saco");
  EXPECT_EQ(cat.resolver("kilo")->texto, "kg");
  EXPECT_FALSE(cat.resolver("sacos"));
}

TEST(Unidad, Equality) {
  EXPECT_EQ(*unidad::parsear("metro"), *unidad::parsear("m"));
  // The text takes part in equality, so two units with the same factor and dimension can still
  // differ.
  EXPECT_NE(*unidad::parsear("kmetro"), *unidad::parsear("km"));  // texts differ
  // Dimensions ignore the factor, which is what lets km/h and m/s be compared or converted.
  EXPECT_EQ(unidad::parsear("km/h")->dimension, unidad::parsear("m/s")->dimension);
  auto nan = Unidad{"x", Factor::flotante(NAN), Decimal(), Dimension{}};
  // A NaN factor compares unequal even to itself, as in IEEE 754, so such a unit is not equal to
  // its own copy.
  EXPECT_NE(nan, nan);
}

}  // namespace casos_unidad
}  // namespace
}  // namespace sorvek::expr
