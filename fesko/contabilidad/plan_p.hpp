// The chart lookup of balance rows, shared by the dimension and group operations.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fesko/contabilidad/monto_p.hpp"
#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::detail {

// Codes to chart entries; a code listed twice takes its last entry.
class IndicePlan {
 public:
  explicit IndicePlan(const std::vector<libro::CuentaInfo>& plan) {
    indice_.reserve(plan.size());
    for (const libro::CuentaInfo& c : plan) indice_.insert_or_assign(c.codigo, &c);
  }

  // The row of a code: name and type from the chart, empty for unknown codes.
  CuentaSaldo fila(const std::string& codigo, std::int64_t saldo) const {
    const auto it = indice_.find(std::string_view(codigo));
    if (it == indice_.end()) return {codigo, {}, {}, saldo};
    return {codigo, it->second->nombre, it->second->tipo, saldo};
  }

  std::vector<CuentaSaldo> filas(const std::map<std::string, std::int64_t>& netos) const {
    std::vector<CuentaSaldo> out;
    out.reserve(netos.size());
    for (const auto& [codigo, neto] : netos) out.push_back(fila(codigo, neto));
    return out;
  }

 private:
  std::unordered_map<std::string_view, const libro::CuentaInfo*, HashTexto, std::equal_to<>>
      indice_;
};

}  // namespace fesko::contabilidad::detail
