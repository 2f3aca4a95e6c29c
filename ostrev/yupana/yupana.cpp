/*
 * Splits a number into decimal digits and draws them as columns of ten slots, filled from the
 * bottom up to the digit's value. The digit list drives the drawing: its length sets the column
 * count and width, its order the columns' order. Lines go to the canvas before discs and rings,
 * and nothing is kept between calls.
 */
#include "ostrev/yupana/yupana.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ostrev::yupana {

std::vector<std::uint8_t> digitos(std::int64_t n) {
  // 0 − n in unsigned arithmetic: defined for the most negative value too.
  std::uint64_t m =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::vector<std::uint8_t> d;
  // The body runs before the test, so 0 still yields one digit and the drawing never divides its
  // width by zero columns.
  do {
    d.push_back(static_cast<std::uint8_t>(m % 10));
    m /= 10;
  } while (m != 0);
  return d;
}

std::size_t cuentas_activas(std::int64_t n) {
  std::size_t s = 0;
  for (const auto d : digitos(n)) s += d;
  return s;
}

namespace {

// The 13 points of a circle at j × 30° − 90°, starting at the top.
std::array<float, 26> circle(float cx, float cy, float r) {
  std::array<float, 26> p{};
  // Point 12 lies at 270°, the same place as point 0 at −90°, so the outline closes up to
  // rounding.
  for (int j = 0; j <= 12; ++j) {
    const double a = (j * 30.0 - 90.0) * (3.14159265358979323846 / 180.0);
    p[static_cast<std::size_t>(2 * j)] = cx + r * static_cast<float>(std::cos(a));
    p[static_cast<std::size_t>(2 * j + 1)] = cy + r * static_cast<float>(std::sin(a));
  }
  return p;
}

}  // namespace

void pintar_yupana(render::Canvas& canvas, const render::ChartRect& rect, std::int64_t value,
                   const EstiloYupana& style) {
  // 1. Digits, one column each.
  const auto digits = digitos(value);
  const std::size_t n = digits.size();
  // 2. Sizes.
  const float cw = rect.width / static_cast<float>(n);
  const float rh = rect.height / 10.0f;
  // The diameter is 80% of the row height or 62% of the column width, whichever is smaller, and
  // the radius is at least 1. For 305 in a 90 × 100 rectangle: cw 30, rh 10, min(8, 18.6) / 2 = 4.
  const float r = std::max(std::min(0.8f * rh, 0.62f * cw) / 2.0f, 1.0f);
  // 3. Column lines.
  const render::StrokeStyle marco{style.marco, 1.0f};
  // One line more than there are columns, to close the right edge.
  for (std::size_t j = 0; j <= n; ++j) {
    const float x = rect.x + static_cast<float>(j) * cw;
    canvas.stroke_line(x, rect.y, x, rect.y + rect.height, marco);
  }
  // 4. Counters below, empty slots above.
  const render::StrokeStyle hueco{style.hueco, 1.0f};
  const std::array<render::Color, 26> fichas = [&] {
    std::array<render::Color, 26> c{};
    c.fill(style.ficha);
    return c;
  }();
  for (std::size_t c = 0; c < n; ++c) {
    const float cx = rect.x + (static_cast<float>(c) + 0.5f) * cw;
    for (int k = 0; k < 10; ++k) {
      const float cy = rect.y + rect.height - (static_cast<float>(k) + 0.5f) * rh;
      if (k < digits[c]) {
        const auto border = circle(cx, cy, r);
        std::array<float, 52> strip{};
        // Repeating the centre before each rim point makes the strip act as a fan: the centre and
        // two neighbouring rim points form a triangle, and the triangles that hold the centre
        // twice have no area.
        for (std::size_t j = 0; j < 13; ++j) {
          strip[4 * j] = cx;
          strip[4 * j + 1] = cy;
          strip[4 * j + 2] = border[2 * j];
          strip[4 * j + 3] = border[2 * j + 1];
        }
        canvas.fill_triangle_strip(strip, fichas);
      } else {
        canvas.stroke_polyline(circle(cx, cy, 0.9f * r), hueco);
      }
    }
  }
}

}  // namespace ostrev::yupana
