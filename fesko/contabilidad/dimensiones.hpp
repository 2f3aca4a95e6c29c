// Analysis of journal entries by the tags their movements carry: the values of a key,
// cuts to one value, nets per account, balances per value, their check, the catalogue.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::dimensiones {

using libro::AsientoLibro;
using libro::CuentaInfo;

struct CuadreDimensional {
  std::string dimension;
  // Per code that does not add up: the code, the sum over the values, the overall net.
  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> diferencias;
  std::size_t valores = 0;  // values for which balances were produced

  friend bool operator==(const CuadreDimensional&, const CuadreDimensional&) = default;
};

// The distinct values in byte order, then "(sin asignar)" when some movement lacks the
// key (also when a movement carries that literal value, which then appears twice).
std::vector<std::string> valores_de(const std::vector<AsientoLibro>& asientos,
                                    std::string_view clave);
// Entries cut to the movements whose `valor` of the key equals `valor`; entries left
// with none are dropped.
std::vector<AsientoLibro> recortar(const std::vector<AsientoLibro>& asientos,
                                   std::string_view clave, std::string_view valor);
// Debits minus credits per account; a code named once stays, also at 0.
std::map<std::string, std::int64_t> neto_por_cuenta(const std::vector<AsientoLibro>& asientos);
// Per value, the nets of its cut as balance rows (names and types from the chart, the
// last entry of a code winning; empty for unknown codes). Opening balances play no part.
std::map<std::string, std::vector<CuentaSaldo>> saldos_por(
    const std::vector<CuentaInfo>& plan, const std::vector<AsientoLibro>& asientos,
    std::string_view clave);
CuadreDimensional cuadre(const std::vector<CuentaInfo>& plan,
                         const std::vector<AsientoLibro>& asientos, std::string_view clave);
// Every tag key with the set of values it takes.
std::map<std::string, std::set<std::string>> catalogo(const std::vector<AsientoLibro>& asientos);

}  // namespace fesko::contabilidad::dimensiones
