/*
 * Checks conversion to a second currency, first on single amounts and then on balance sheet
 * totals. The rate is in hundredths, and a rate of zero or less converts to 0.
 */
#include "fesko/contabilidad/divisa.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace fesko::contabilidad::divisa {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(Divisa, ConvertsTowardZero) {
  struct Caso {
    std::int64_t monto, tasa, convertido;
  };
  // The result is amount * 100 / rate with the fraction dropped: 100000 * 100 / 375 = 26666.67
  // gives 26666, and the negative case also moves toward zero. The last row needs a product wider
  // than 64 bits.
  const Caso casos[] = {
      {100000, 375, 26666},
      {-40000, 375, -10666},
      {1, 375, 0},
      {123, 0, 0},
      {123, -5, 0},
      {-77, 100, -77},
      {kMax, 100, kMax},
      {kMin, 100, kMin},
      // Outside i64: the nearest limit, not the low 64 bits (which would give -100).
      {kMax, 1, kMax},
      {kMin, 1, kMin},
      {kMin, 99, kMin},
      {kMax, kMax, 100},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(bimoneda(c.monto, c.tasa), (Bimoneda{c.monto, c.convertido}))
        << c.monto << " " << c.tasa;
  }
}

TEST(Divisa, BalanceTotals) {
  EXPECT_EQ(balance_general_bimoneda({}, 375), (BalanceBimoneda{{}, {}, {}, {}, 375}));
  const std::vector<CuentaSaldo> saldos = {
      {"1", "", "activo", 1000}, {"2", "", "pasivo", -400}, {"3", "", "ingreso", -600}};
  // Liabilities turn positive before conversion: 400 * 100 / 300 gives 133.
  const BalanceBimoneda b = balance_general_bimoneda(saldos, 300);
  EXPECT_EQ(b.activos, (Bimoneda{1000, 333}));
  EXPECT_EQ(b.pasivos, (Bimoneda{400, 133}));
  EXPECT_EQ(b.resultado, (Bimoneda{600, 200}));
  EXPECT_EQ(resultado_bimoneda(saldos, -1), (Bimoneda{600, 0}));
  EXPECT_EQ(presentar_balance(balance_general(saldos), 0).tasa, 0);
}

}  // namespace
}  // namespace fesko::contabilidad::divisa
