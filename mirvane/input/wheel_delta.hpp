// From the platform's wheel movement to the scroll chain's `WheelDelta`: lines
// with the direction policy applied, the Ctrl zoom factor, and the wheel left
// pending until a frame exists.
#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "mirvane/input/wheel.hpp"

namespace mirvane::input {

// What the platform reports: whole lines from a mouse wheel, pixels from a
// precise device. Lines count up and right as positive.
struct Lines {
  double x = 0;
  double y = 0;
};
struct Pixels {
  double x = 0;
  double y = 0;
};
using PlatformDelta = std::variant<Lines, Pixels>;

inline constexpr float kPixelsPerLine = 20.0f;
inline constexpr float kZoomPerLine = 1.1f;

// Lines with the vertical axis pointing down and the source's direction
// policy applied; none when a component is not finite.
std::optional<WheelDelta> to_wheel_delta(const PlatformDelta& d, const PoliticaRueda& policy);

// The scale handed to `on_scale` for a Ctrl wheel turn: 1.1^-dy, or 1 when
// that is not a finite positive number, so the callback never sees 0 or inf.
float zoom_factor(float dy) noexcept;

// Wheel movement that arrived while no render cache existed; the redraw takes
// it after the next frame.
class PendingWheel {
 public:
  void add(float dx, float dy) noexcept;
  // Takes and clears the sum; none when nothing is pending or it overflowed.
  std::optional<std::pair<float, float>> take() noexcept;
  bool pending() const noexcept { return sum_.has_value(); }

 private:
  std::optional<std::pair<float, float>> sum_;
};

}  // namespace mirvane::input
