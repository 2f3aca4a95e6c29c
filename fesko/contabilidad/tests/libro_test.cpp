/*
 * Checks the books built from journal entries: dimension tags, entry totals, the ledger with
 * running balances, and the journal with its date cuts. The plan supplies names and opening
 * balances, the entries supply movements, and libro_mayor joins the two by account code. Dates are
 * plain strings, so ordering and period limits follow text comparison. Entries are passed out of
 * order where sorting is under test, and the expected figures are worked by hand.
 */
#include "fesko/contabilidad/libro.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad::libro {
namespace {

using namespace prueba;

// A value made only of whitespace leaves the previous one in place, so con cannot clear a tag.
// Unicode spaces count as blank, and a value that is kept is stored untrimmed.
TEST(Registros, DimensionesIgnoreBlankValuesAndKeepTheRest) {
  const Dimensiones d = Dimensiones{}.con("zona", "norte");
  EXPECT_EQ(d.con("zona", "").valor("zona"), "norte");
  EXPECT_EQ(d.con("zona", "   ").valor("zona"), "norte");
  EXPECT_EQ(d.con("zona", "\u3000\u2028\t").valor("zona"), "norte");
  EXPECT_EQ(d.con("zona", " a ").valor("zona"), " a ");
  EXPECT_EQ(d.con("zona", "sur").valor("zona"), "sur");
  // Undecodable bytes are not blank.
  EXPECT_EQ(d.con("zona", " \xFF").valor("zona"), " \xFF");
  EXPECT_EQ(d.con("", "x").valor(""), "x");
  EXPECT_EQ(Dimensiones{}.valor("zona"), "(sin asignar)");
  EXPECT_EQ(Dimensiones{}.crudo("zona"), std::nullopt);
  EXPECT_EQ(d.crudo("zona"), "norte");
}

TEST(Registros, DimensionesJson) {
  const Dimensiones d = Dimensiones{}.con("b", "2").con("a", "1");
  EXPECT_EQ(*d.a_json(), "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}");
  EXPECT_EQ(*Dimensiones::desde_json(*d.a_json()), d);
  EXPECT_EQ(Dimensiones::desde_json(R"({"a": "1", "a": "3"})")->valor("a"), "3");
  // The column is one past the number: the digit sits at column 7, and its end is only seen at the
  // brace in column 8.
  EXPECT_EQ(Dimensiones::desde_json(R"({"a": 1})").error(),
            "invalid type: integer `1`, expected a string at line 1 column 8");
  EXPECT_FALSE(Dimensiones{}.con("a", "\xFF").a_json());
}

TEST(Registros, EntryTotals) {
  struct Caso {
    std::vector<Movimiento> movs;
    std::int64_t debe, haber;
    bool cuadra;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // An entry balances when both sums are equal, which also holds for no movements and for matching
  // negative amounts.
  const Caso casos[] = {
      {{mov("1", 100, 100)}, 100, 100, true},
      {{mov("1", 100, 0), mov("2", 0, 99)}, 100, 99, false},
      {{}, 0, 0, true},
      {{mov("1", -5, 0), mov("2", 0, -5)}, -5, -5, true},
      // Sums wrap in two's complement.
      {{mov("1", max, 0), mov("2", 1, 0)}, std::numeric_limits<std::int64_t>::min(), 0, false},
  };
  for (const Caso& c : casos) {
    const AsientoLibro a = asiento("x", "2024-01-01", c.movs);
    EXPECT_EQ(a.total_debe(), c.debe);
    EXPECT_EQ(a.total_haber(), c.haber);
    EXPECT_EQ(a.cuadra(), c.cuadra);
  }
  EXPECT_EQ(mov("1", 1, 0).con_dimensiones(etiqueta("k", "v")).dimensiones, etiqueta("k", "v"));
}

TEST(Mayor, PostsChronologicallyWithRunningBalances) {
  const std::vector<CuentaInfo> plan = {{"110", "Caja", "activo", 1000},
                                        {"400", "Ventas", "ingreso", 0},
                                        {"900", "Sin uso", "gasto", 500}};
  const std::vector<AsientoLibro> asientos = {
      asiento("B", "2024-01-10", {mov("110", 0, 300), mov("400", 300, 0)}),
      asiento("A", "2024-01-10", {mov("110", 50, 0), mov("400", 0, 50)}),
      asiento("A", "2024-01-09", {mov("050", 7, 0)}),
  };
  const LibroMayor m = libro_mayor(plan, asientos);
  ASSERT_EQ(m.cuentas.size(), 4u);
  // 050 is not in the plan, so its account is made from the movement, with the code as name and no
  // type.
  EXPECT_EQ(m.cuentas[0].codigo, "050");
  EXPECT_EQ(m.cuentas[0].nombre, "050");
  EXPECT_EQ(m.cuentas[0].tipo, "");
  const CuentaMayor& caja = *m.cuenta("110");
  ASSERT_EQ(caja.movimientos.size(), 2u);
  const EncabezadoAsiento a{"A", "2024-01-10", "dA"};
  const EncabezadoAsiento b{"B", "2024-01-10", "dB"};
  // Equal dates fall back to the id, so A is posted before B although it was passed later: 1000 +
  // 50 = 1050, then 1050 - 300 = 750. The expected rows point at local headers, so equality has to
  // compare header contents, not addresses.
  EXPECT_EQ(caja.movimientos[0], (MovimientoMayor{&a, 50, 0, 1050}));
  EXPECT_EQ(caja.movimientos[1], (MovimientoMayor{&b, 0, 300, 750}));
  EXPECT_EQ(caja.movimientos[1].asiento(), "B");
  EXPECT_EQ(caja.movimientos[1].fecha(), "2024-01-10");
  EXPECT_EQ(caja.movimientos[1].descripcion(), "dB");
  EXPECT_NE(caja.movimientos[0], (MovimientoMayor{&b, 50, 0, 1050}));
  EXPECT_EQ(MovimientoMayor{}.descripcion(), "");
  EXPECT_EQ(caja.saldo, 750);
  EXPECT_EQ(m.cuenta("900")->saldo, 500);
  EXPECT_TRUE(m.cuenta("900")->movimientos.empty());
  EXPECT_EQ(m.cuenta("999"), nullptr);
  // 300 + 50 + 7 against 300 + 50: the one-sided entry of 7 is posted all the same, and opening
  // balances stay out of the totals.
  EXPECT_EQ(m.total_debe, 357);
  EXPECT_EQ(m.total_haber, 350);
  EXPECT_EQ(saldos_finales(plan, asientos), m.saldos_finales());
  EXPECT_EQ(m.saldos_finales()[1], (CuentaSaldo{"110", "Caja", "activo", 750}));
}

TEST(Mayor, DuplicatedCodesAndOpeningBalances) {
  const std::vector<CuentaInfo> plan = {{"1", "Primera", "activo", 500},
                                        {"1", "Segunda", "activo", 0}};
  const LibroMayor vacio = libro_mayor(plan, {});
  EXPECT_EQ(vacio.total_debe, 0);
  EXPECT_EQ(vacio.total_haber, 0);
  const LibroMayor m = libro_mayor(plan, {asiento("a", "2024", {mov("1", 10, 0)})});
  ASSERT_EQ(m.cuentas.size(), 2u);
  EXPECT_EQ(m.cuentas[0].nombre, "Primera");
  EXPECT_TRUE(m.cuentas[0].movimientos.empty());
  // When the plan repeats a code, movements go to the last row, giving 0 + 10 here, while lookup
  // by code returns the first.
  EXPECT_EQ(m.cuentas[1].saldo, 10);
  EXPECT_EQ(m.cuenta("1")->nombre, "Primera");
}

TEST(Diario, OrdersAndCuts) {
  const std::vector<AsientoLibro> asientos = {
      asiento("2", "2024-02-29T10:00", {mov("1", 1, 0)}, "x"),
      asiento("1", "2024-02-29", {mov("1", 2, 0)}, "x"),
      asiento("1", "2024-02-01", {mov("1", 0, 4)}, "y"),
      asiento("1", "2024-01-31", {mov("1", 8, 0)}, "x"),
  };
  const LibroDiario d = libro_diario(asientos);
  ASSERT_EQ(d.asientos.size(), 4u);
  EXPECT_EQ(d.asientos[0].fecha, "2024-01-31");
  EXPECT_EQ(d.asientos[3].fecha, "2024-02-29T10:00");
  EXPECT_EQ(d.total_debe, 11);
  EXPECT_EQ(d.total_haber, 4);
  // Both limits are inclusive and compared as text. 2024-02-29T10:00 extends the upper limit and
  // so sorts after it, which leaves that entry out.
  const LibroDiario feb = libro_diario_periodo(asientos, "2024-02-01", "2024-02-29");
  ASSERT_EQ(feb.asientos.size(), 2u);
  EXPECT_EQ(feb.asientos[0].fecha, "2024-02-01");
  EXPECT_EQ(feb.asientos[1].fecha, "2024-02-29");
  EXPECT_EQ(libro_diario_periodo(asientos, "2024-02-01", "2024-02-29", "x").asientos.size(), 1u);
  const LibroDiario nada = libro_diario_periodo(asientos, "2024-03", "2024-01");
  EXPECT_TRUE(nada.asientos.empty());
  EXPECT_EQ(nada.total_debe, 0);
}

TEST(Diario, EqualDateAndIdKeepInputOrder) {
  const std::vector<AsientoLibro> asientos = {asiento("A", "2024-01-10", {mov("1", 1, 0)}),
                                              asiento("A", "2024-01-10", {mov("1", 2, 0)})};
  // The sort by date and id has to be stable, or entries that tie on both could swap places.
  const LibroMayor m = libro_mayor({}, asientos);
  EXPECT_EQ(m.cuentas[0].movimientos[0].debe, 1);
  EXPECT_EQ(libro_diario(asientos).asientos[1].movimientos[0].debe, 2);
}

}  // namespace
}  // namespace fesko::contabilidad::libro
