// Amounts of the books' own currency beside their value in a second currency. A rate is
// the price of one unit of the second currency in local cents (3.75 is 375); a rate of 0
// or below means no conversion. Only totals convert, each on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fesko/contabilidad/estados.hpp"
#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::divisa {

struct Bimoneda {
  std::int64_t monto = 0;       // local cents
  std::int64_t convertido = 0;  // cents of the second currency, 0 without a rate

  friend bool operator==(const Bimoneda&, const Bimoneda&) = default;
};

struct BalanceBimoneda {
  Bimoneda activos;
  Bimoneda pasivos;
  Bimoneda patrimonio;
  Bimoneda resultado;
  std::int64_t tasa = 0;

  friend bool operator==(const BalanceBimoneda&, const BalanceBimoneda&) = default;
};

// An exchange rate as a caller may keep it; no operation of the library builds or reads it.
struct TasaRecord {
  std::string moneda;  // the second currency's code
  std::string fecha;   // ISO date from which the rate holds
  std::int64_t tasa = 0;

  friend bool operator==(const TasaRecord&, const TasaRecord&) = default;
};

// convertido = (monto * 100) / tasa in 128 bits, toward zero; a quotient outside i64
// (rates below 100 near the limits) saturates at the i64 limits.
Bimoneda bimoneda(std::int64_t monto, std::int64_t tasa);
Bimoneda resultado_bimoneda(const std::vector<CuentaSaldo>& saldos, std::int64_t tasa);
BalanceBimoneda presentar_balance(const BalanceGeneral& balance, std::int64_t tasa);
BalanceBimoneda balance_general_bimoneda(const std::vector<CuentaSaldo>& saldos, std::int64_t tasa);

}  // namespace fesko::contabilidad::divisa
