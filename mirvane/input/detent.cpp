/*
 * Turns one keyboard step into a target index: the current index is reduced to the row's length,
 * then the step's variant picks the result.
 */
#include "mirvane/input/detent.hpp"

#include "mirvane/input/overload_p.hpp"

namespace mirvane::input {

std::optional<std::size_t> destino_diente(const MovimientoDiente& m, std::size_t current,
                                          std::size_t count) noexcept {
  // Must come first: with zero detents, count - 1 would wrap and the remainder below would be
  // undefined.
  if (count == 0) return std::nullopt;
  const std::size_t last = count - 1;
  // (current + 1) mod n and (current + n - 1) mod n, without forming either sum.
  const std::size_t a = current % count;
  // With count 3 and current 7, a is 1: Siguiente gives 2 and Anterior gives 0.
  return std::visit(detail::Overload{
                        [&](MovimientoDiente::Siguiente) { return a == last ? 0 : a + 1; },
                        [&](MovimientoDiente::Anterior) { return a == 0 ? last : a - 1; },
                        [&](MovimientoDiente::Ir to) { return to.index < last ? to.index : last; },
                        [&](MovimientoDiente::Ultimo) { return last; },
                    },
                    m.variant());
}

}  // namespace mirvane::input
