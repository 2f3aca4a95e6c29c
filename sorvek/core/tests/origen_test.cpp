/*
 * Pins the behaviour of dates, origins and exchange rates: building a date from parts or text,
 * printing an origin and ranking its strength, and turning a record into a rate that then converts
 * an amount. Refusals are compared with the whole Spanish message, so rewording one breaks these
 * tests. The conversion test builds its rate through the same record entry point that the table
 * test before it exercises, so a failure there tends to show up in both.
 */
#include "sorvek/core/origen.hpp"

#include <gtest/gtest.h>

namespace og = sorvek::core::origen;

TEST(Fecha, NuevaChecksTheCalendar) {
  struct Caso {
    std::int32_t a;
    std::uint32_t m, d;
    bool vale;
  };
  // The leap rule is the full Gregorian one: 1900 divides by 100 but not by 400 and has no 29
  // February, while 2000 does. Year 0 is accepted and, dividing by 400, counts as a leap year.
  for (const Caso& c : std::vector<Caso>{{2024, 2, 29, true},
                                         {2000, 2, 29, true},
                                         {2023, 2, 29, false},
                                         {1900, 2, 29, false},
                                         {2024, 4, 31, false},
                                         {2024, 1, 31, true},
                                         {2024, 5, 0, false},
                                         {2024, 13, 1, false},
                                         {2024, 0, 1, false},
                                         {0, 2, 29, true}}) {
    EXPECT_EQ(og::Fecha::nueva(c.a, c.m, c.d).has_value(), c.vale)
        << c.a << "-" << c.m << "-" << c.d;
  }
}

TEST(Fecha, ParsearAndText) {
  const auto f = og::Fecha::parsear("2024-03-01");
  ASSERT_TRUE(f);
  EXPECT_EQ(og::a_texto(*f), "2024-03-01");
  // A plus sign and missing zero padding are tolerated, and the result equals the date read from
  // the padded form.
  EXPECT_EQ(og::Fecha::parsear("+2024-3-+1"), f);
  // The refusals cover extra text at either end, other separators, a missing or empty part, a
  // negative year, a day the month lacks, and a year too large for 32 bits.
  for (const char* malo : {"2024-03-01-", "2024/03/01", " 2024-03-01", "2024-02-30", "2024-03",
                           "-2024-03-01", "2024--01", "99999999999-01-01", "2024-03-1a"}) {
    EXPECT_FALSE(og::Fecha::parsear(malo)) << malo;
  }
  EXPECT_EQ(og::a_texto(*og::Fecha::nueva(987, 3, 1)), "0987-03-01");
}

TEST(Origen, TextsAndStrength) {
  og::Bytes32 b{};
  // The bytes count up from 0, so the short form must show the first eight, 00 to 07, and cut
  // there.
  for (std::size_t i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(og::hex_corto(b), "0001020304050607…");
  const og::Fecha f = *og::Fecha::nueva(2024, 3, 1);
  struct Caso {
    og::Origen o;
    const char* texto;
    int fuerza;
  };
  const std::vector<Caso> casos = {
      {og::variante::Tecleado{}, "tecleado", 0},
      {og::variante::Derivado{{1, 2}}, "derivado", -1},
      {og::variante::Documento{b, "/tmp/x"}, "documento 0001020304050607… (/tmp/x)", 2},
      {og::variante::Atestado{b, b, {}}, "firmado 0001020304050607… por 0001020304050607…", 3},
      {og::variante::Fechado{"BCRA", f}, "fechado 2024-03-01 (BCRA)", 1},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(og::a_texto(c.o), c.texto);
    // A negative strength in the table means the row checks only the text; the derived row uses
    // it.
    if (c.fuerza >= 0) {
      EXPECT_EQ(c.o.fuerza(), c.fuerza) << c.texto;
    }
  }
}

TEST(Tasa, DesdeRegistroChecksInOrder) {
  const auto m = sorvek::expr::Magnitud::entero(2);
  struct Caso {
    const char* par;
    std::optional<std::string_view> fecha;
    const char* error;  // null: succeeds
  };
  // Some rows hold two faults, which fixes the order: "USD/A" with no date must complain about the
  // currency, not the date. The last row shows that blanks are trimmed and codes lowered.
  const std::vector<Caso> casos = {
      {"USDARS", "2024-03-01", "\"USDARS\" no es un par de monedas (la forma es de/a)"},
      {"U5D/ARS", "2024-03-01", "\"U5D\" no es un código de moneda"},
      {"USD/A", std::nullopt, "\"A\" no es un código de moneda"},
      {"USD/ARS", std::nullopt,
       "tasa sin fecha — «100 USD a 36,50» sin decir cuándo no es un dato, es una afirmación"},
      {"USD/ARS", "2024-02-30", "\"2024-02-30\" no es una fecha (la forma es AAAA-MM-DD)"},
      {" usd / ars ", "2024-03-01", nullptr},
  };
  for (const auto& c : casos) {
    auto r = og::Tasa::desde_registro(c.par, m, " banco ", c.fecha);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.par;
      EXPECT_EQ(r->de, "usd");
      EXPECT_EQ(r->a, "ars");
      EXPECT_EQ(r->fuente, "banco");
    } else {
      ASSERT_FALSE(r) << c.par;
      EXPECT_EQ(r.error().texto(), c.error);
    }
  }
}

TEST(Tasa, Convertir) {
  namespace ex = sorvek::expr;
  const auto tasa_m = ex::Magnitud::exacto(*platform::Decimal::parse("36.50"));
  auto tasa = og::Tasa::desde_registro("usd/ars", tasa_m, "x", "2024-03-01");
  ASSERT_TRUE(tasa);
  const auto usd =
      ex::Valor::con_unidad(ex::Magnitud::entero(100), *ex::unidad::parsear("USD")).value();
  auto r = og::convertir(usd, *tasa);
  ASSERT_TRUE(r);
  // 100 times 36.50 gives 3650 exactly, printed without trailing decimals.
  EXPECT_EQ(ex::a_texto(*r), "3650 ARS");
  EXPECT_FALSE(r->presentacion.has_value());
  EXPECT_EQ(og::convertir(ex::Valor::numero(ex::Magnitud::entero(3)), *tasa).error().texto(),
            "la conversión exige un importe en moneda");
  const auto eur =
      ex::Valor::con_unidad(ex::Magnitud::entero(100), *ex::unidad::parsear("EUR")).value();
  // The message quotes the rate's code in its stored lower case but the amount's unit as it is
  // written.
  EXPECT_EQ(og::convertir(eur, *tasa).error().texto(), "la tasa es de usd pero el importe es EUR");
}
