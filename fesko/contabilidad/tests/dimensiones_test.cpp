/*
 * Checks how movements are grouped by the value of one tag, on a small shared book that mixes
 * tagged and untagged lines. The same book is listed by value, cut down to one value, netted by
 * account and split into balances, so the expected figures can be followed from one test to the
 * next. A further test collects the keys and values in use.
 */
#include "fesko/contabilidad/dimensiones.hpp"

#include <gtest/gtest.h>

#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad::dimensiones {
namespace {

using namespace prueba;

// Entry 2 has an untagged line, while entry 4 carries the missing-value text as a real tag, so the
// tests can tell the two apart or see them merge.
const std::vector<AsientoLibro> kLibro = {
    asiento("1", "2024-01-01",
            {mov("100", 50, 0, etiqueta("zona", "norte")),
             mov("400", 0, 50, etiqueta("zona", "centro"))}),
    asiento("2", "2024-01-02", {mov("100", 10, 0), mov("400", 0, 10, etiqueta("zona", "norte"))}),
    asiento(
        "3", "2024-01-03",
        {mov("100", 5, 0, etiqueta("zona", "norte")), mov("100", 0, 5, etiqueta("zona", "norte"))}),
    asiento("4", "2024-01-04",
            {mov("500", 1, 0, etiqueta("zona", "(sin asignar)").con("proyecto", "p1"))}),
};

TEST(Dimensiones, EmptyBooks) {
  EXPECT_TRUE(valores_de({}, "zona").empty());
  EXPECT_TRUE(saldos_por({}, {}, "zona").empty());
  EXPECT_EQ(cuadre({}, {}, "zona"), (CuadreDimensional{"zona", {}, 0}));
}

TEST(Dimensiones, ValuesAndCuts) {
  // The marker is expected twice: first as entry 4's real value, in byte order, then last for the
  // untagged line of entry 2.
  EXPECT_EQ(valores_de(kLibro, "zona"),
            (std::vector<std::string>{"(sin asignar)", "centro", "norte", "(sin asignar)"}));
  EXPECT_EQ(valores_de(kLibro, "otra"), (std::vector<std::string>{"(sin asignar)"}));
  const auto sin = recortar(kLibro, "zona", "(sin asignar)");
  ASSERT_EQ(sin.size(), 2u);
  EXPECT_EQ(sin[0].id, "2");
  EXPECT_EQ(sin[0].movimientos.size(), 1u);
  EXPECT_EQ(sin[0].descripcion, "d2");
  EXPECT_EQ(sin[1].id, "4");
  EXPECT_TRUE(recortar(kLibro, "zona", "sur").empty());
}

TEST(Dimensiones, NetsAndBalancesPerValue) {
  // Account 100 nets 50 + 10 + 5 - 5 = 60.
  EXPECT_EQ(neto_por_cuenta(kLibro),
            (std::map<std::string, std::int64_t>{{"100", 60}, {"400", -60}, {"500", 1}}));
  // The opening 999 must not reach the balances per value, and the later of the repeated rows
  // gives the name.
  const std::vector<CuentaInfo> plan = {{"100", "Caja", "activo", 999},
                                        {"100", "Caja 2", "activo", 0}};
  const auto por = saldos_por(plan, kLibro, "zona");
  ASSERT_EQ(por.size(), 3u);
  EXPECT_EQ(por.at("norte"),
            (std::vector<CuentaSaldo>{{"100", "Caja 2", "activo", 50}, {"400", "", "", -10}}));
  EXPECT_EQ(por.at("(sin asignar)"),
            (std::vector<CuentaSaldo>{{"100", "Caja 2", "activo", 10}, {"500", "", "", 1}}));
  const auto norte = saldos_por(plan, recortar(kLibro, "zona", "norte"), "proyecto");
  EXPECT_EQ(norte.at("(sin asignar)")[0].saldo, 50);
  // An account whose lines cancel, 5 - 5, keeps a row of 0.
  const auto tres = saldos_por(plan, {kLibro[2]}, "zona");
  EXPECT_EQ(tres.at("norte"), (std::vector<CuentaSaldo>{{"100", "Caja 2", "activo", 0}}));
  for (const char* clave : {"zona", "proyecto", "x"}) {
    const CuadreDimensional c = cuadre(plan, kLibro, clave);
    EXPECT_TRUE(c.diferencias.empty()) << clave;
  }
  // Three, not four: here the real marker and the missing tag fall under one value.
  EXPECT_EQ(cuadre(plan, kLibro, "zona").valores, 3u);
}

TEST(Dimensiones, Catalogue) {
  const auto c = catalogo(
      {asiento("1", "x",
               {mov("1", 0, 0, etiqueta("zona", "norte")),
                mov("1", 0, 0, etiqueta("zona", "sur").con("proyecto", "p1")), mov("1", 0, 0)})});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c.begin()->first, "proyecto");
  EXPECT_EQ(c.at("proyecto"), (std::set<std::string>{"p1"}));
  EXPECT_EQ(c.at("zona"), (std::set<std::string>{"norte", "sur"}));
}

}  // namespace
}  // namespace fesko::contabilidad::dimensiones
