/*
 * Pins the byte layout of stored values and units by comparing the encoder's output with records
 * assembled by hand. A value is written as its magnitude, eight dimension exponents, an optional
 * currency and an optional presentation unit, in that order. Most round trips encode, decode and
 * encode again, then compare bytes, which also works for NaN and notices a lost scale or sign that
 * numeric equality would miss. The failure cases damage good records at fixed offsets, so a change
 * in the layout means recalculating those offsets too.
 */
#include "sorvek/expr/registro.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sorvek/expr/eval.hpp"

namespace sorvek::expr::registro {
namespace {

using platform::Decimal;
using pulte::format::Bytes;

Decimal dec(const char* texto) {
  auto d = Decimal::parse(texto);
  EXPECT_TRUE(d) << texto;
  return d ? *d : Decimal();
}

// Reads a unit without a user catalogue; a bad text is recorded as a failure and a plain number
// unit takes its place.
Unidad u(const char* texto) {
  auto r = unidad::parsear(texto);
  EXPECT_TRUE(r) << texto;
  return r ? *r : Unidad::numero();
}

// Fills the fields directly, with no evaluation. The magnitude must therefore already be in base
// units: 2 km is passed as "2000" with dimension M.
Valor exacto(const char* texto, Dimension dim = {}, std::optional<Unidad> pres = std::nullopt) {
  return Valor{Magnitud::exacto(dec(texto)), dim, std::move(pres)};
}

// The bytes of a text: its length (short texts only) and its characters.
void texto(Bytes& b, std::string_view s) {
  // The length counts bytes, not characters, and the cast keeps only its low eight bits.
  b.push_back(static_cast<std::uint8_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}

void ceros(Bytes& b, std::size_t n) { b.insert(b.end(), n, 0x00); }

// Built by hand with the fields that defining saco as "50 kg" gives, so these tests need no
// catalogue.
Unidad saco() {
  return Unidad{"saco", Factor::exacto(Decimal::from_int64(50)), Decimal(),
                Dimension::de_eje(Eje::Kg)};
}

TEST(RegistroValor, PlainFiveIsThirteenBytes) {
  // Variant 0 (exact), length 1 and the digit '5' (0x35), eight zero exponents, then no currency
  // and no presentation unit: 1 + 2 + 8 + 1 + 1 = 13 bytes.
  const Bytes esperado = {0x00, 0x01, 0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  EXPECT_EQ(codificar(exacto("5")), esperado);
}

TEST(RegistroValor, HandBuiltRecords) {
  struct Caso {
    const char* nombre;
    Valor valor;
    Bytes bytes;
  };
  std::vector<Caso> casos;
  {
    Bytes b = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};  // 1.5, low byte first
    // Eight zero exponents and the two markers for an absent currency and presentation unit.
    ceros(b, 8 + 2);
    casos.push_back({"binary64", Valor::numero(Magnitud::flotante(1.5)), b});
  }
  {
    Bytes b = {0x00};
    texto(b, "2000");
    // The first exponent is metres, here 1.
    b.insert(b.end(), {0x01, 0, 0, 0, 0, 0, 0, 0});
    b.insert(b.end(), {0x00, 0x01, 0x00});  // no currency; a presentation unit by its text
    texto(b, "km");
    casos.push_back({"2 km", exacto("2000", Dimension::de_eje(Eje::M), u("km")), b});
  }
  {
    Dimension dim = Dimension::de_moneda(*Moneda::nueva("USD"));
    dim.ejes[static_cast<std::size_t>(Eje::S)] = -1;
    Bytes b = {0x00};
    texto(b, "5");
    // Seconds are the third exponent, and -1 is stored as a signed byte, 0xFF.
    b.insert(b.end(), {0, 0, 0xFF, 0, 0, 0, 0, 0});
    // A currency takes its marker and four raw bytes, with the three-letter code filled up by a
    // zero. The last 0x00 says there is no presentation unit.
    b.insert(b.end(), {0x01, 'U', 'S', 'D', 0x00, 0x00});
    casos.push_back({"5 USD/s", exacto("5", dim), b});
  }
  {
    Bytes b = {0x00};
    texto(b, "150");
    b.insert(b.end(), {0, 0x01, 0, 0, 0, 0, 0, 0, 0x00});
    b.insert(b.end(), {0x01, 0x01});  // present, Propia
    texto(b, "saco");
    // The unit carries a dimension of its own: eight exponents and a currency marker, placed
    // before its factor.
    b.insert(b.end(), {0, 0x01, 0, 0, 0, 0, 0, 0, 0x00});
    b.push_back(0x00);  // Exacto factor
    texto(b, "50");
    // The factor ends with this second text; the "0" after it is the offset.
    texto(b, "1");
    texto(b, "0");
    casos.push_back({"3 saco", exacto("150", Dimension::de_eje(Eje::Kg), saco()), b});
  }
  // The decimal is written digit for digit, so "0", "0.00" and "-0.00" give three different
  // records though they are equal as numbers.
  for (const char* t : {"1.50", "0.005", "0.00", "0", "-0", "-0.00", "-12.345"}) {
    Bytes b = {0x00};
    texto(b, t);
    ceros(b, 8 + 2);
    casos.push_back({t, exacto(t), b});
  }
  for (const auto& c : casos) {
    const Bytes bytes = codificar(c.valor);
    EXPECT_EQ(bytes, c.bytes) << c.nombre;
    auto vuelta = decodificar(bytes);
    ASSERT_TRUE(vuelta) << c.nombre;
    EXPECT_EQ(codificar(*vuelta), bytes) << c.nombre;
  }
}

TEST(RegistroValor, ScaleAndSignOfZeroSurviveTheRoundTrip) {
  // Includes the limits of the decimal: 28 places after the point, and the largest 96-bit
  // coefficient, 2^96 - 1.
  for (const char* t : {"1.50", "-0.00", "0.0000000000000000000000000001",
                        "79228162514264337593543950335", "-7.9228162514264337593543950335"}) {
    auto vuelta = decodificar(codificar(exacto(t)));
    ASSERT_TRUE(vuelta) << t;
    ASSERT_TRUE(vuelta->magnitud.decimal()) << t;
    // identical also compares scale and sign, where plain equality would accept 1.5 for 1.50.
    EXPECT_TRUE(vuelta->magnitud.decimal()->identical(dec(t))) << t;
  }
}

TEST(RegistroValor, UnitsTravelAsTextOnlyWhenTheTextReadsBackTheSame) {
  struct Caso {
    const char* nombre;
    Unidad unidad;
    std::uint8_t variante;
  };
  Unidad km_mil = u("km");
  // Numeric equality is enough for the short form, so the extra zero in the factor does not force
  // variant 1.
  km_mil.factor = Factor::exacto(dec("1000.0"));  // equal as a number
  Unidad km_falso = u("km");
  // Read back from its text, km would give 1000 and not 3, so this unit has to be written out in
  // full.
  km_falso.factor = Factor::exacto(Decimal::from_int64(3));
  Unidad km_nan = u("km");
  // NaN equals no factor, so the text can never stand for this unit.
  km_nan.factor = Factor::flotante(std::numeric_limits<double>::quiet_NaN());
  Unidad c_corrido = u("°C");
  c_corrido.desplazamiento = Decimal::from_int64(1);
  Unidad km_eur = u("km");
  km_eur.dimension.moneda = Moneda::nueva("EUR");
  const std::vector<Caso> casos = {
      {"km", u("km"), 0},
      {"km/h", u("km/h"), 0},
      {"kg·m/s^2", u("kg·m/s^2"), 0},
      {"°C", u("°C"), 0},
      {"USD", u("USD"), 0},
      {"1000.0 factor", km_mil, 0},
      {"user saco", saco(), 1},
      {"km redefined", km_falso, 1},
      {"NaN factor", km_nan, 1},
      {"other offset", c_corrido, 1},
      {"other currency", km_eur, 1},
  };
  for (const auto& c : casos) {
    Codificador e;
    escribir(e, c.unidad);
    const Bytes& b = e.buffer();
    ASSERT_FALSE(b.empty()) << c.nombre;
    EXPECT_EQ(b[0], c.variante) << c.nombre;
    Decodificador d(b);
    Unidad leida;
    ASSERT_TRUE(leer(d, leida)) << c.nombre;
    // The reader must use up exactly what was written; stopping early or late would misplace
    // whatever follows a unit in a record.
    EXPECT_EQ(d.posicion(), b.size()) << c.nombre;
    Codificador otra;
    escribir(otra, leida);
    EXPECT_EQ(otra.buffer(), b) << c.nombre;
    if (c.variante == 1) {
      EXPECT_EQ(leida.texto, c.unidad.texto) << c.nombre;
    }
  }
}

TEST(RegistroValor, RoundTripsOfAssortedValues) {
  Unidad flot{"pie_raro", Factor::flotante(0.3048), Decimal(), Dimension::de_eje(Eje::M)};
  // Covers negative zero, infinity and NaN, a unit with a binary64 factor, and exponents at both
  // ends of a signed byte, 127 and -128.
  const std::vector<Valor> valores = {
      exacto("0"),
      exacto("-3.25", Dimension::de_eje(Eje::S, -2)),
      exacto("273.15", Dimension::de_eje(Eje::K), u("°C")),
      exacto("1", Dimension::de_eje(Eje::M), flot),
      Valor::numero(Magnitud::flotante(-0.0)),
      Valor::numero(Magnitud::flotante(std::numeric_limits<double>::infinity())),
      Valor::numero(Magnitud::flotante(std::numeric_limits<double>::quiet_NaN())),
      exacto("9.8", Dimension{{1, 0, -2, 0, 0, 0, 0, 0}, std::nullopt}),
      exacto("1", Dimension{{127, -128, 1, 2, 3, 4, 5, 6}, Moneda::nueva("BTC")}),
  };
  for (const auto& v : valores) {
    const Bytes b = codificar(v);
    auto vuelta = decodificar(b);
    ASSERT_TRUE(vuelta) << a_texto(v);
    // Bytes are compared because the NaN value would differ from itself.
    EXPECT_EQ(codificar(*vuelta), b) << a_texto(v);
    EXPECT_EQ(vuelta->dimension, v.dimension);
    EXPECT_EQ(vuelta->presentacion.has_value(), v.presentacion.has_value());
  }
}

// A value that shows its exact number (2 °F, 10 km/h) has the record its
// base magnitude always had, so content names stay, and reads back equal.
TEST(RegistroValor, ExactShownNumbersLeaveTheRecordAsItWas) {
  for (const char* t : {"2 °F", "10 km/h", "-5 °F", "10 kd/h*h"}) {
    const Valor v = *eval::calcular(t, SinVariables{});
    // 10 km/h is 2.777… m/s, which no finite decimal holds, so the value keeps its shown number
    // apart in exacta.
    ASSERT_TRUE(v.exacta) << t;
    Valor sin = v;
    sin.exacta = std::nullopt;
    const Bytes b = codificar(v);
    // Clearing exacta changes no byte, so the record holds nothing of it; even so, the value read
    // back must equal the original.
    EXPECT_EQ(b, codificar(sin)) << t;
    auto vuelta = decodificar(b);
    ASSERT_TRUE(vuelta) << t;
    EXPECT_EQ(*vuelta, v) << t;
    EXPECT_EQ(codificar(*vuelta), b) << t;
  }
}

TEST(RegistroValor, CurrencyBytesAreTakenUnchecked) {
  // After the marker at offset 11 come four bytes that form no currency code. They must come back
  // exactly as stored.
  Bytes b = {0x00, 0x01, '1', 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xFF, 'a', 0x00, 0x07, 0x00};
  auto v = decodificar(b);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->dimension.moneda);
  EXPECT_EQ(v->dimension.moneda->bytes(), (std::array<std::uint8_t, 4>{0xFF, 'a', 0x00, 0x07}));
}

TEST(RegistroValor, DecodingFailures) {
  const Bytes cinco = codificar(exacto("5"));
  const Bytes km = codificar(exacto("2000", Dimension::de_eje(Eje::M), u("km")));
  // Takes the record by value, so patching one byte leaves cinco and km intact for the other
  // cases.
  auto con = [](Bytes b, std::size_t i, std::uint8_t x) {
    b[i] = x;
    return b;
  };
  struct Caso {
    const char* nombre;
    Bytes bytes;
    ErrorDecodificacion error;
  };
  Bytes sin_unidad = {0x00, 0x01, '1', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00};
  texto(sin_unidad, "xyzzy");
  // The ten zeros complete a valid tail, so only the decimal "1e", which lacks exponent digits,
  // can cause the failure.
  Bytes decimal_malo = {0x00};
  texto(decimal_malo, "1e");
  ceros(decimal_malo, 10);
  Bytes factor_malo = {0x00, 0x01, '1', 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x01};
  texto(factor_malo, "u");
  // Eight exponents and the currency marker of the unit's dimension, which places the next byte at
  // the factor's variant.
  ceros(factor_malo, 9);
  factor_malo.push_back(0x02);  // a third Factor variant
  // Offsets in cinco: 0 is the magnitude variant, 2 the digit, 11 the currency marker and 12 the
  // presentation marker. In km the text "2000" is three bytes longer, so the presentation marker
  // falls at 15 and the unit's variant at 16. The overlong index sets the continuation bit in five
  // bytes running, where a 32-bit varint must have ended.
  const std::vector<Caso> casos = {
      {"empty", {}, ErrorDecodificacion::FinDeDatos},
      {"one byte early", Bytes(cinco.begin(), cinco.end() - 1), ErrorDecodificacion::FinDeDatos},
      {"inside the text", Bytes(km.begin(), km.end() - 1), ErrorDecodificacion::FinDeDatos},
      {"Magnitud variant 2", con(cinco, 0, 0x02), ErrorDecodificacion::Invalido},
      {"overlong variant index",
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       ErrorDecodificacion::VarintInvalido},
      {"currency marker 2", con(cinco, 11, 0x02), ErrorDecodificacion::OpcionInvalida},
      {"presentation marker 2", con(cinco, 12, 0x02), ErrorDecodificacion::OpcionInvalida},
      {"decimal not UTF-8", con(cinco, 2, 0xFF), ErrorDecodificacion::Utf8Invalido},
      {"decimal not a number", decimal_malo, ErrorDecodificacion::Invalido},
      {"EnDisco variant 2", con(km, 16, 0x02), ErrorDecodificacion::Invalido},
      {"unknown unit text", sin_unidad, ErrorDecodificacion::Invalido},
      {"Factor variant 2", factor_malo, ErrorDecodificacion::Invalido},
  };
  for (const auto& c : casos) {
    auto r = decodificar(c.bytes);
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error(), c.error) << c.nombre;
  }
  EXPECT_EQ(pulte::format::texto(decodificar(Bytes(cinco.begin(), cinco.end() - 1)).error()),
            "Hit the end of buffer, expected more data");
}

TEST(RegistroValor, ExponentTextsAreAccepted) {
  Bytes b = {0x00};
  texto(b, "2.5E-3");
  ceros(b, 10);
  auto v = decodificar(b);
  ASSERT_TRUE(v);
  // The exponent is resolved into the scale: 2.5E-3 becomes 0.0025 with four decimal places, not
  // merely an equal number.
  EXPECT_TRUE(v->magnitud.decimal()->identical(dec("0.0025")));
}

}  // namespace
}  // namespace sorvek::expr::registro
