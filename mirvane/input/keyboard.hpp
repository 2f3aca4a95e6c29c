// The keyboard road's state for the main window: current modifiers and the
// runtime's own key repeat.
//
// The runtime repeats the arrows, Backspace, Delete and any key that types
// text while Ctrl, Alt and Meta are up: first 600 ms after the press, then
// every 40 ms, each time on the loop pass after the one that found it due (so
// a release already queued is seen first). The first repeat the platform
// delivers turns the own repeat off for the rest of the run.
//
// A release stops the repeat when it is the same physical key (scancode):
// matching the logical key would miss "Shift down, a ("A"), Shift up, a up
// ("a")" and repeat forever. Focus loss and suspension stop it too.
#pragma once

#include <chrono>
#include <optional>

#include "mirvane/input/clock.hpp"
#include "mirvane/input/key.hpp"
#include "mirvane/input/platform_key.hpp"

namespace mirvane::input {

inline constexpr std::chrono::milliseconds kFirstRepeat{600};
inline constexpr std::chrono::milliseconds kRepeatInterval{40};

// Whether a press of this key arms the own repeat.
bool repeats(const PlatformKeyEvent& k, const Modifiers& mods);

class KeyRepeat {
 public:
  // The bookkeeping of one platform key event.
  void on_event(const PlatformKeyEvent& k, const Modifiers& mods, Instant now);
  // Drops the pending repeat (focus lost, suspended).
  void cancel() noexcept;

  struct Step {
    bool poll = false;                    // poll once instead of waiting
    std::optional<PlatformKeyEvent> due;  // the key to repeat now
  };
  // One about-to-wait pass: fires at most one repeat.
  Step fire(Instant now);

  // The pending deadline while the own repeat is on.
  std::optional<Instant> deadline() const noexcept;
  bool off() const noexcept { return platform_seen_; }

 private:
  std::optional<Instant> deadline_;
  std::optional<PlatformKeyEvent> key_;
  bool ready_ = false;
  bool platform_seen_ = false;
};

class Keyboard {
 public:
  // The modifier step, for the state reported with any platform key event.
  void on_modifiers(const Modifiers& reported) noexcept;

  // Repeat bookkeeping and the framework's event for one platform key event.
  // The runtime then applies Tab focus and copy to presses (`is_tab`,
  // `asks_copy`) and offers what is left to the application.
  KeyEvent on_event(const PlatformKeyEvent& k, Instant now);

  struct Fire {
    bool poll = false;
    std::optional<KeyEvent> event;  // to offer to the application, as is
  };
  // The about-to-wait pass. An own repeat is built with the current modifiers,
  // Pressed and repeat set; Tab focus and copy do not apply to it.
  Fire fire(Instant now);

  // A new main window: modifiers all up.
  void resume() noexcept;
  // Focus lost or suspended: the own repeat stops.
  void cancel_repeat() noexcept { repeat_.cancel(); }

  const Modifiers& modifiers() const noexcept { return mods_; }
  std::optional<Instant> deadline() const noexcept { return repeat_.deadline(); }
  bool repeat_off() const noexcept { return repeat_.off(); }

 private:
  Modifiers mods_;
  KeyRepeat repeat_;
};

}  // namespace mirvane::input
