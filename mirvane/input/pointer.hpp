// The timed decisions of pointer presses in the main window, over the
// caller's clock: double taps, the deferred left and right clicks, the
// pending long press, and what pointer movement cancels. `M` is what a click
// delivers (a message); `G` what a long press resolves to (a message or a
// node callback with its press-time arguments). The runtime does the hit
// tests and dispatching around these steps.
#pragma once

#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "mirvane/input/clock.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::input {

inline constexpr std::chrono::milliseconds kDoubleTapTime{400};
inline constexpr double kDoubleTapDistance = 16.0;
inline constexpr std::chrono::milliseconds kExclusiveDeferral{400};
inline constexpr std::chrono::milliseconds kLongPressDelay{500};
inline constexpr double kLongPressSlop = 8.0;
inline constexpr double kClickSlop = 6.0;

// A position that can hit something: both coordinates finite. Non-finite
// pointer positions hit nothing.
inline bool valid_position(double x, double y) noexcept {
  return std::isfinite(x) && std::isfinite(y);
}

struct LastTap {
  Instant t;
  double x = 0;
  double y = 0;
};

// True when a last tap exists, at most 400 ms ago and at most 16 px away.
bool double_tap_qualifies(const std::optional<LastTap>& last, Instant now, double x,
                          double y) noexcept;

// Node-local coordinates of a point, 0, 0 without a rect.
std::pair<float, float> local_point(const std::optional<layout::Rect>& rect, float x,
                                    float y) noexcept;

// The scale a pinch hands to `on_scale`: Start and End 1; Change delta + 1,
// or 1 when that is not a finite positive number (never 0 or inf).
enum class PlatformPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
std::pair<view::GesturePhase, float> pinch(PlatformPhase phase, double delta) noexcept;
// Rotation in radians: 0 for Start and End, degrees to radians for Change
// when finite, else 0.
std::pair<view::GesturePhase, float> rotation(PlatformPhase phase, double degrees) noexcept;

template <class M, class G>
class Gestures {
 public:
  struct DeferredClick {
    M msg;
    std::optional<Instant> deadline;
    double x = 0, y = 0;
    bool armed = false;  // the button was released; fires at the deadline
  };
  struct PendingLongPress {
    G gesture;
    Instant deadline;
    double x = 0, y = 0;
  };

  // A left press on a double-tap target: whether the gesture fires and what
  // becomes of the single click.
  struct DoubleTap {
    bool fires = false;                     // evaluate the double-tap gesture now
    bool suppresses_click = false;          // no single click for this press
    std::optional<Instant> click_deadline;  // the single click waits for a second tap
  };
  DoubleTap double_tap(Instant now, double x, double y, bool exclusive) {
    if (!double_tap_qualifies(last_, now, x, y)) {
      last_ = LastTap{now, x, y};
      return {false, false, exclusive ? std::optional(now + kExclusiveDeferral) : std::nullopt};
    }
    last_.reset();
    if (exclusive) left_.reset();
    return {true, exclusive, std::nullopt};
  }

  // A left press on a long-press target; replaces any earlier long press.
  void arm_long_press(G g, Instant now, double x, double y) {
    long_press_ = PendingLongPress{std::move(g), now + kLongPressDelay, x, y};
  }
  // The click of this press, released later; replaces any earlier one.
  void defer_click(M m, std::optional<Instant> deadline, double x, double y) {
    left_ = DeferredClick{std::move(m), deadline, x, y, false};
  }
  void defer_right_click(M m, double x, double y) {
    right_ = std::pair{std::move(m), std::pair{x, y}};
  }

  // Pointer moved: beyond 8 px the long press goes, beyond 6 px the clicks.
  void on_move(double x, double y) {
    if (long_press_ && far(long_press_->x, long_press_->y, x, y, kLongPressSlop))
      long_press_.reset();
    if (left_ && far(left_->x, left_->y, x, y, kClickSlop)) left_.reset();
    if (right_ && far(right_->second.first, right_->second.second, x, y, kClickSlop))
      right_.reset();
  }

  // Left release: the long press goes; the click fires now, or later when
  // its deadline has not passed.
  std::optional<M> on_left_release(Instant now) {
    long_press_.reset();
    auto c = std::exchange(left_, std::nullopt);
    if (!c) return std::nullopt;
    if (c->deadline && now < *c->deadline) {
      c->armed = true;
      left_ = std::move(c);
      return std::nullopt;
    }
    return std::move(c->msg);
  }
  std::optional<M> on_right_release() {
    auto d = std::exchange(right_, std::nullopt);
    if (!d) return std::nullopt;
    return std::move(d->first);
  }

  // The about-to-wait pass: the long press, then the deferred click.
  struct Due {
    std::optional<G> long_press;
    std::optional<M> click;
  };
  Due fire(Instant now) {
    Due d;
    if (long_press_ && now >= long_press_->deadline)
      d.long_press = std::move(std::exchange(long_press_, std::nullopt)->gesture);
    if (left_ && left_->armed && left_->deadline && now >= *left_->deadline)
      d.click = std::move(std::exchange(left_, std::nullopt)->msg);
    return d;
  }
  // The earliest deadline the loop must wake for.
  std::optional<Instant> deadline() const {
    std::optional<Instant> p;
    if (long_press_) p = long_press_->deadline;
    if (left_ && left_->armed && left_->deadline && (!p || *left_->deadline < *p))
      p = left_->deadline;
    return p;
  }

  const std::optional<DeferredClick>& left_click() const { return left_; }
  const std::optional<PendingLongPress>& long_press() const { return long_press_; }
  const std::optional<LastTap>& last_tap() const { return last_; }

 private:
  static bool far(double ax, double ay, double bx, double by, double limit) {
    return std::hypot(bx - ax, by - ay) > limit;
  }
  std::optional<DeferredClick> left_;
  std::optional<std::pair<M, std::pair<double, double>>> right_;
  std::optional<PendingLongPress> long_press_;
  std::optional<LastTap> last_;
};

}  // namespace mirvane::input
