#include "mirvane/paint/layers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/environment/environment.hpp"

namespace mirvane::paint::layers {

bool debug_over_enabled() {
  static const bool on =
      platform::environment::present(platform::environment::variable("MIRVANE_DEBUG_OVER"));
  return on;
}

namespace detail {

Bbox widened(const layout::Rect& r, const std::optional<view::Shadow>& s) {
  Bbox b{r.x, r.y, r.x + r.w, r.y + r.h};
  if (!s) return b;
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
}  // namespace mirvane::paint::layers
