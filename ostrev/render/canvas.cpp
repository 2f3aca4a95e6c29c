/*
 * Clamps colour components and rounds them to 8-bit steps with halves going up, so 0.5 (127.5
 * steps) becomes 128/255.
 */
#include "ostrev/render/canvas.hpp"

#include <cmath>

namespace ostrev::render {

float quantize_component(float c) noexcept {
  if (!(c > 0.0f)) return 0.0f;  // also NaN
  if (c > 1.0f) return 1.0f;
  return std::round(c * 255.0f) / 255.0f;
}

Color quantize(const Color& c) noexcept {
  return {quantize_component(c.r), quantize_component(c.g), quantize_component(c.b),
          quantize_component(c.a)};
}

}  // namespace ostrev::render
