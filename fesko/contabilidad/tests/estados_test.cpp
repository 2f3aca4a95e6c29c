/*
 * Checks the income statement, the balance sheet and the trial balance built from account
 * balances. Fixed rows pin down the signs, the order and the treatment of unknown types; extreme
 * values pin down the wrapping. Generated balanced books then go through saldos_finales, and the
 * statements must satisfy the accounting equation.
 */
#include "fesko/contabilidad/estados.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "fesko/contabilidad/libro.hpp"
#include "fesko/contabilidad/tests/libros.hpp"

namespace fesko::contabilidad {
namespace {

using namespace prueba;

TEST(Estados, EmptyBalances) {
  const BalanceGeneral b = balance_general({});
  EXPECT_TRUE(b.activos.empty() && b.pasivos.empty() && b.patrimonio.empty());
  EXPECT_EQ(b.total_activos + b.total_pasivos + b.total_patrimonio + b.resultado, 0);
  EXPECT_TRUE(balance_comprobacion({}).filas.empty());
  EXPECT_EQ(estado_resultados({}).resultado, 0);
}

TEST(Estados, PresentsEachTypeOnItsNormalSide) {
  // Types are matched exactly, so "Gasto" and the empty type stay out of the statements but still
  // appear in the trial balance.
  const std::vector<CuentaSaldo> saldos = {
      {"5", "Gasto", "gasto", 200},      {"4", "Ingreso", "ingreso", -1000},
      {"2", "Deuda", "pasivo", -500},    {"1", "Caja", "activo", -200},
      {"6", "Costo", "costo", 300},      {"7", "Raro", "Gasto", 40},
      {"8", "Vacio", "", -40},           {"1", "Caja bis", "activo", 9},
      {"3", "Capital", "patrimonio", 0}, {"9", "Cero", "activo", 0},
  };
  const EstadoResultados e = estado_resultados(saldos);
  // 1000 of income less 300 of costs and 200 of expenses.
  EXPECT_EQ(e.resultado, 500);
  EXPECT_EQ(e.ingresos, (std::vector<RenglonBalance>{{"4", "Ingreso", 1000}}));
  EXPECT_EQ(e.total_costos, 300);
  EXPECT_EQ(e.total_gastos, 200);
  const BalanceGeneral b = balance_general(saldos);
  // An asset with a credit balance stays among the assets as a negative line, and the two rows of
  // code 1 keep their input order.
  EXPECT_EQ(b.activos, (std::vector<RenglonBalance>{{"1", "Caja", -200}, {"1", "Caja bis", 9}}));
  EXPECT_EQ(b.pasivos, (std::vector<RenglonBalance>{{"2", "Deuda", 500}}));
  EXPECT_TRUE(b.patrimonio.empty());
  EXPECT_EQ(b.resultado, 500);
  const BalanceComprobacion c = balance_comprobacion(saldos);
  // Ten rows less the two with a zero balance.
  ASSERT_EQ(c.filas.size(), 8u);
  EXPECT_EQ(c.filas[6], (FilaComprobacion{"7", "Raro", 40, 0}));
  EXPECT_EQ(c.filas[7], (FilaComprobacion{"8", "Vacio", 0, 40}));
  // Debits are 200 + 300 + 40 + 9 = 549; credits are 1000 + 500 + 200 + 40 = 1740.
  EXPECT_EQ(c.total_deudor, 549);
  EXPECT_EQ(c.total_acreedor, 1740);
}

TEST(Estados, ExtremesWrapQuietly) {
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // Negating the lowest value wraps back to itself, so a credit balance of min is presented as
  // min.
  const std::vector<CuentaSaldo> saldos = {{"1", "", "pasivo", min}, {"2", "", "ingreso", min}};
  EXPECT_EQ(balance_general(saldos).total_pasivos, min);
  EXPECT_EQ(balance_comprobacion(saldos).filas[0].acreedor, min);
}

// Balanced books of the six types, opening balances summing to 0, meet the accounting
// equation, and the trial balance's columns agree.
TEST(Estados, GeneratedBalancedBooksMeetTheEquation) {
  const char* tipos[] = {"activo", "pasivo", "patrimonio", "ingreso", "costo", "gasto"};
  std::mt19937_64 azar(7);
  for (int ronda = 0; ronda < 50; ++ronda) {
    std::vector<libro::CuentaInfo> plan;
    std::int64_t apertura = 0;
    for (int k = 0; k < 12; ++k) {
      // The last account opens at minus the running sum, which brings the openings to 0; the
      // equation below depends on it.
      const std::int64_t s = k == 11 ? -apertura : static_cast<std::int64_t>(azar() % 2001) - 1000;
      apertura += s;
      plan.push_back({"c" + std::to_string(k), "n", tipos[k % 6], s});
    }
    std::vector<libro::AsientoLibro> asientos;
    for (int a = 0; a < 20; ++a) {
      std::vector<libro::Movimiento> movs;
      std::int64_t total = 0;
      for (int m = 0; m < 3; ++m) {
        const std::int64_t x = static_cast<std::int64_t>(azar() % 10000);
        total += x;
        movs.push_back(mov("c" + std::to_string(azar() % 12), x, 0));
      }
      // One credit equal to the three debits balances the entry.
      movs.push_back(mov("c" + std::to_string(azar() % 12), 0, total));
      asientos.push_back(asiento(std::to_string(a), "2024-01-01", movs));
    }
    const auto saldos = libro::saldos_finales(plan, asientos);
    const BalanceGeneral b = balance_general(saldos);
    EXPECT_EQ(b.total_activos, b.total_pasivos + b.total_patrimonio + b.resultado);
    const BalanceComprobacion c = balance_comprobacion(saldos);
    EXPECT_EQ(c.total_deudor, c.total_acreedor);
  }
}

}  // namespace
}  // namespace fesko::contabilidad
