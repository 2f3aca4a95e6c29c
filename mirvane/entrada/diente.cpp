/*
 * Finds the index a movement leads to among `cuantos` entries: single steps wrap around at the
 * ends, while a jump past the end stops at the last entry.
 */
#include "mirvane/entrada/diente.hpp"

#include "mirvane/entrada/sobrecarga_p.hpp"

namespace mirvane::entrada {

std::optional<std::size_t> destino_diente(const MovimientoDiente& m, std::size_t actual,
                                          std::size_t cuantos) noexcept {
  if (cuantos == 0) return std::nullopt;
  const std::size_t ultimo = cuantos - 1;
  // (actual + 1) mod n and (actual + n - 1) mod n, without forming either sum.
  const std::size_t a = actual % cuantos;
  // With 5 entries, Siguiente from 4 gives 0, Anterior from 0 gives 4, and Ir to 9 gives 4.
  return std::visit(
      detail::Sobrecarga{
          [&](MovimientoDiente::Siguiente) { return a == ultimo ? 0 : a + 1; },
          [&](MovimientoDiente::Anterior) { return a == 0 ? ultimo : a - 1; },
          [&](MovimientoDiente::Ir ir) { return ir.indice < ultimo ? ir.indice : ultimo; },
          [&](MovimientoDiente::Ultimo) { return ultimo; },
      },
      m.variante());
}

}  // namespace mirvane::entrada
