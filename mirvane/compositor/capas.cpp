/*
 * Works out how far a rectangle and its shadow reach, merges such boxes into one, and formats
 * rectangles for debug output. It also answers whether a debug switch is set in the environment.
 */
#include "mirvane/compositor/capas.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace mirvane::compositor::render::capas {

namespace {

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point for each length, indexed by `len`; it refuses overlong forms. C0 80
    // decodes to 0, below 0x80, and fails.
    const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

bool debug_over_enabled() {
  // Read once, on the first call; later changes to the environment have no effect. An empty value
  // also turns it on.
  static const bool on = [] {
    const char* v = std::getenv("MIRVANE_DEBUG_OVER");
    return v != nullptr && valid_utf8(v);
  }();
  return on;
}

namespace detail {

Bbox widened(const layout::Rect& r, const std::optional<Shadow>& s) {
  Bbox b{r.x, r.y, r.x + r.w, r.y + r.h};
  if (!s) return b;
  // The shadow can only widen the box. With x 10, w 100, offset 5, blur 4 and spread 2, e is 14:
  // the left edge is min(10, 1) = 1 and the right edge max(110, 129) = 129. A NaN shadow edge
  // leaves the rectangle's own edge.
  const double e = 3.0 * s->blur + s->spread;
  const auto lo = [](float v, double w) { return std::isnan(w) ? v : std::fmin(v, float(w)); };
  const auto hi = [](float v, double w) { return std::isnan(w) ? v : std::fmax(v, float(w)); };
  return {lo(b.x0, r.x + s->offset.x - e), lo(b.y0, r.y + s->offset.y - e),
          hi(b.x1, double{r.x} + r.w + s->offset.x + e),
          hi(b.y1, double{r.y} + r.h + s->offset.y + e)};
}

void join(std::optional<Bbox>& acc, const Bbox& b) {
  if (!acc) {
    acc = b;
    return;
  }
  acc = Bbox{std::min(acc->x0, b.x0), std::min(acc->y0, b.y0), std::max(acc->x1, b.x1),
             std::max(acc->y1, b.y1)};
}

std::string rect_debug(const std::optional<layout::Rect>& r) {
  if (!r) return "None";
  char buf[160];
  std::snprintf(buf, sizeof buf, "Rect { x: %g, y: %g, w: %g, h: %g }", double{r->x}, double{r->y},
                double{r->w}, double{r->h});
  return buf;
}

}  // namespace detail
}  // namespace mirvane::compositor::render::capas
