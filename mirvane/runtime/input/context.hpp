// What the main window's input keeps for the life of the runtime: the
// keyboard's state, the clock and the cursor shapes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "mirvane/input/keyboard.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::runtime {

// What the main window's input keeps for the life of the runtime.
class InputContext {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Cursor = std::function<void(view::CursorKind)>;

  // The key trace follows MIRVANE_DEBUG_KEY; the clock is the steady clock
  // and the cursor SDL's system cursors unless given (tests).
  explicit InputContext(Clock clock = {}, Cursor cursor = {});
  ~InputContext();
  InputContext(const InputContext&) = delete;
  InputContext& operator=(const InputContext&) = delete;

  std::chrono::steady_clock::time_point now() const { return clock_(); }
  // Sets the window's cursor shape (None: the default shape).
  void set_cursor(view::CursorKind k) { cursor_(k); }

  input::Keyboard keyboard;
  // Whether each key event writes a key trace line.
  bool tracing() const { return tracing_; }

 private:
  struct Cursors;
  bool tracing_;
  std::unique_ptr<Cursors> cursors_;
  Clock clock_;
  Cursor cursor_;
};

}  // namespace mirvane::runtime
