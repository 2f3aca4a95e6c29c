/*
 * Turns platform wheel reports into signed line deltas and Ctrl turns into a scale, and sums the
 * movement that must wait, discarding results that are not finite.
 */
#include "mirvane/input/wheel_delta.hpp"

#include <cmath>

namespace mirvane::input {

namespace {

bool finite(float v) { return std::isfinite(v); }

}  // namespace

std::optional<WheelDelta> to_wheel_delta(const PlatformDelta& d, const PoliticaRueda& policy) {
  WheelDelta w;
  if (const auto* l = std::get_if<Lines>(&d)) {
    w = {static_cast<float>(l->x), -static_cast<float>(l->y), FuenteRueda::Raton};
  } else {
    const auto& p = std::get<Pixels>(d);
    // Pixels {0, 40} give dy = -40 / 20 = -2 lines; a natural touchpad policy below turns that
    // into +2.
    w = {static_cast<float>(p.x) / kPixelsPerLine, -static_cast<float>(p.y) / kPixelsPerLine,
         FuenteRueda::Touchpad};
  }
  if (!finite(w.dx) || !finite(w.dy)) return std::nullopt;
  const bool natural =
      w.fuente == FuenteRueda::Raton ? policy.raton_natural : policy.touchpad_natural;
  if (natural) {
    w.dx = -w.dx;
    w.dy = -w.dy;
  }
  return w;
}

float zoom_factor(float dy) noexcept {
  const float f = std::pow(kZoomPerLine, -dy);
  return finite(f) && f > 0.0f ? f : 1.0f;
}

void PendingWheel::add(float dx, float dy) noexcept {
  if (!sum_) sum_.emplace(0.0f, 0.0f);
  sum_->first += dx;
  sum_->second += dy;
}

std::optional<std::pair<float, float>> PendingWheel::take() noexcept {
  // Cleared before the check, so an overflowed sum is discarded once and later movement starts
  // from zero.
  auto s = std::exchange(sum_, std::nullopt);
  if (s && (!finite(s->first) || !finite(s->second))) return std::nullopt;
  return s;
}

}  // namespace mirvane::input
