// The three statements over a list of account balances: balance sheet and income
// statement (each account on its normal side by its type text) and the trial balance.
// Input rows in any order; lines in code order, stable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad {

struct RenglonBalance {
  std::string codigo;
  std::string nombre;
  std::int64_t monto = 0;  // normal side positive

  friend bool operator==(const RenglonBalance&, const RenglonBalance&) = default;
};

struct BalanceGeneral {
  std::vector<RenglonBalance> activos;
  std::vector<RenglonBalance> pasivos;
  std::vector<RenglonBalance> patrimonio;
  std::int64_t total_activos = 0;
  std::int64_t total_pasivos = 0;
  std::int64_t total_patrimonio = 0;
  std::int64_t resultado = 0;  // as in the income statement of the same balances
};

struct EstadoResultados {
  std::vector<RenglonBalance> ingresos;
  std::vector<RenglonBalance> costos;
  std::vector<RenglonBalance> gastos;
  std::int64_t total_ingresos = 0;
  std::int64_t total_costos = 0;
  std::int64_t total_gastos = 0;
  std::int64_t resultado = 0;  // ingresos - costos - gastos
};

struct FilaComprobacion {
  std::string codigo;
  std::string nombre;
  std::int64_t deudor = 0;
  std::int64_t acreedor = 0;  // credit balance as a positive amount

  friend bool operator==(const FilaComprobacion&, const FilaComprobacion&) = default;
};

struct BalanceComprobacion {
  std::vector<FilaComprobacion> filas;
  std::int64_t total_deudor = 0;
  std::int64_t total_acreedor = 0;
};

// One line of a period's result, for callers that present it line by line; no
// operation of the library builds or reads it.
struct PartidaResultado {
  std::string codigo;
  std::string nombre;
  std::string tipo;
  std::int64_t monto = 0;  // as presented: normal side positive

  friend bool operator==(const PartidaResultado&, const PartidaResultado&) = default;
};

// Rows of balance 0 and rows of other types give no line. Negated amounts wrap (i64 min
// stays itself).
BalanceGeneral balance_general(const std::vector<CuentaSaldo>& saldos);
EstadoResultados estado_resultados(const std::vector<CuentaSaldo>& saldos);
// Every type; a zero balance gives no line.
BalanceComprobacion balance_comprobacion(const std::vector<CuentaSaldo>& saldos);

}  // namespace fesko::contabilidad
