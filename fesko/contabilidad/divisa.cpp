#include "fesko/contabilidad/divisa.hpp"

#include "fesko/contabilidad/monto_p.hpp"

namespace fesko::contabilidad::divisa {

Bimoneda bimoneda(std::int64_t monto, std::int64_t tasa) {
  if (tasa <= 0) return {monto, 0};
  // Keeping the low 64 bits could turn a huge amount's sign; the nearest limit is the
  // least wrong figure.
  return {monto, detail::saturar(detail::i128{monto} * 100 / tasa)};
}

Bimoneda resultado_bimoneda(const std::vector<CuentaSaldo>& saldos, std::int64_t tasa) {
  return bimoneda(estado_resultados(saldos).resultado, tasa);
}

BalanceBimoneda presentar_balance(const BalanceGeneral& b, std::int64_t tasa) {
  return {bimoneda(b.total_activos, tasa), bimoneda(b.total_pasivos, tasa),
          bimoneda(b.total_patrimonio, tasa), bimoneda(b.resultado, tasa), tasa};
}

BalanceBimoneda balance_general_bimoneda(const std::vector<CuentaSaldo>& saldos,
                                         std::int64_t tasa) {
  return presentar_balance(balance_general(saldos), tasa);
}

}  // namespace fesko::contabilidad::divisa
