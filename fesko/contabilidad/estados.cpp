/*
 * Turns account balances, held as debits minus credits, into the income statement, the balance
 * sheet and the trial balance. All three walk the rows through ordenadas. The first two describe
 * their sections to repartir, which picks rows by type and sets their sign, while the trial
 * balance looks at the sign alone.
 */
#include "fesko/contabilidad/estados.hpp"

#include <algorithm>

#include "fesko/contabilidad/monto_p.hpp"

namespace fesko::contabilidad {
namespace {

using detail::negar;
using detail::resta;
using detail::suma;

// Sorts pointers so that no row is copied; they are valid only while `saldos` lives. The stable
// sort keeps rows with the same code in input order.
std::vector<const CuentaSaldo*> ordenadas(const std::vector<CuentaSaldo>& saldos) {
  std::vector<const CuentaSaldo*> orden;
  orden.reserve(saldos.size());
  for (const CuentaSaldo& s : saldos) orden.push_back(&s);
  std::stable_sort(orden.begin(), orden.end(), [](const CuentaSaldo* a, const CuentaSaldo* b) {
    return a->codigo < b->codigo;
  });
  return orden;
}

// Points at the list and total of the statement being filled, which must outlive the call to
// repartir.
struct Seccion {
  std::string_view tipo;
  bool acreedora;  // presented negated
  std::vector<RenglonBalance>* lineas;
  std::int64_t* total;
};

void repartir(const std::vector<CuentaSaldo>& saldos, const Seccion (&secciones)[3]) {
  for (const CuentaSaldo* s : ordenadas(saldos)) {
    if (s->saldo == 0) continue;
    for (const Seccion& sec : secciones) {
      if (s->tipo != sec.tipo) continue;
      // Credit balances are negative here, so credit sections flip the sign: an income row of -500
      // becomes a line of 500, while an expense row of 200 stays 200.
      const std::int64_t monto = sec.acreedora ? negar(s->saldo) : s->saldo;
      sec.lineas->push_back({s->codigo, s->nombre, monto});
      *sec.total = suma(*sec.total, monto);
    }
  }
}

}  // namespace

EstadoResultados estado_resultados(const std::vector<CuentaSaldo>& saldos) {
  EstadoResultados e;
  repartir(saldos, {{kIngreso, true, &e.ingresos, &e.total_ingresos},
                    {kCosto, false, &e.costos, &e.total_costos},
                    {kGasto, false, &e.gastos, &e.total_gastos}});
  e.resultado = resta(resta(e.total_ingresos, e.total_costos), e.total_gastos);
  return e;
}

BalanceGeneral balance_general(const std::vector<CuentaSaldo>& saldos) {
  BalanceGeneral b;
  repartir(saldos, {{kActivo, false, &b.activos, &b.total_activos},
                    {kPasivo, true, &b.pasivos, &b.total_pasivos},
                    {kPatrimonio, true, &b.patrimonio, &b.total_patrimonio}});
  // Kept apart from total_patrimonio. When the rows sum to 0 and each has one of the six types,
  // assets equal liabilities plus equity plus this result.
  b.resultado = estado_resultados(saldos).resultado;
  return b;
}

// Each row goes to one column by its sign, so balances of 300, -100 and -200 give 300 on both
// sides. The totals agree only if the balances sum to 0.
BalanceComprobacion balance_comprobacion(const std::vector<CuentaSaldo>& saldos) {
  BalanceComprobacion b;
  b.filas.reserve(saldos.size());
  for (const CuentaSaldo* s : ordenadas(saldos)) {
    if (s->saldo > 0) {
      b.filas.push_back({s->codigo, s->nombre, s->saldo, 0});
      b.total_deudor = suma(b.total_deudor, s->saldo);
    } else if (s->saldo < 0) {
      b.filas.push_back({s->codigo, s->nombre, 0, negar(s->saldo)});
      b.total_acreedor = suma(b.total_acreedor, negar(s->saldo));
    }
  }
  return b;
}

}  // namespace fesko::contabilidad
