// The yupana, a counting board: one column per decimal digit (units at the
// left) with as many counters as the digit's value, out of ten slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrev/render/canvas.hpp"

namespace ostrev::yupana {

struct EstiloYupana {
  render::Color ficha;  // counters
  render::Color hueco;  // empty slots
  render::Color marco;  // column lines
};

// The decimal digits of |n|, least significant first; 0 gives {0}. The most
// negative integer has its magnitude taken unsigned, 9223372036854775808.
std::vector<std::uint8_t> digitos(std::int64_t n);

// The number of counters on the board: the sum of the digits.
std::size_t cuentas_activas(std::int64_t n);

// Draws the board of `value` into `rect`; the sign is not drawn.
void pintar_yupana(render::Canvas& canvas, const render::ChartRect& rect, std::int64_t value,
                   const EstiloYupana& style);

}  // namespace ostrev::yupana
