/*
 * Checks whether a press completes a double tap, shifts points into a node's coordinates, and
 * converts pinch and rotation reports. Both conversions take their phase from phase_of, and only a
 * Change carries the reported amount. Start and End give the neutral value, 1 for a scale and 0
 * for an angle.
 */
#include "mirvane/input/pointer.hpp"

namespace mirvane::input {

using view::GesturePhase;

bool double_tap_qualifies(const std::optional<LastTap>& last, Instant now, double x,
                          double y) noexcept {
  if (!last || !valid_position(x, y)) return false;
  // A clock reading before the last tap is refused; exactly 400 ms still counts.
  if (now < last->t || now - last->t > kDoubleTapTime) return false;
  return std::hypot(x - last->x, y - last->y) <= kDoubleTapDistance;
}

std::pair<float, float> local_point(const std::optional<layout::Rect>& rect, float x,
                                    float y) noexcept {
  if (!rect) return {0.0f, 0.0f};
  return {x - rect->x, y - rect->y};
}

namespace {
GesturePhase phase_of(PlatformPhase f) {
  switch (f) {
    case PlatformPhase::Started:
      return GesturePhase::Start;
    case PlatformPhase::Moved:
      return GesturePhase::Change;
    case PlatformPhase::Ended:
    case PlatformPhase::Cancelled:
      return GesturePhase::End;
  }
  return GesturePhase::End;
}
}  // namespace

std::pair<GesturePhase, float> pinch(PlatformPhase phase, double delta) noexcept {
  const GesturePhase f = phase_of(phase);
  if (f != GesturePhase::Change) return {f, 1.0f};
  // Delta 0.25 gives scale 1.25; delta -1 gives 0, which the check replaces with 1.
  const auto s = static_cast<float>(delta + 1.0);
  return {f, std::isfinite(s) && s > 0.0f ? s : 1.0f};
}

std::pair<GesturePhase, float> rotation(PlatformPhase phase, double degrees) noexcept {
  const GesturePhase f = phase_of(phase);
  if (f != GesturePhase::Change) return {f, 0.0f};
  const auto r = static_cast<float>(degrees * 0.017453292);
  return {f, std::isfinite(r) ? r : 0.0f};
}

}  // namespace mirvane::input
