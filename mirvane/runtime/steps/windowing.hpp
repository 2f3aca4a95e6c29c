// The runtime's view of the window and event-loop library: the window events
// it reacts to, the windows it opens, the running loop it may ask to exit,
// and the handler interface the loop calls. The SDL layer (sdl_loop.hpp)
// implements it; tests drive a handler with events of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvane/gpu/window.hpp"
#include "mirvane/input/platform_key.hpp"
#include "platform/result/result.hpp"

namespace mirvane::runtime::windowing {

using Instant = std::chrono::steady_clock::time_point;

enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

namespace ev {
struct Resized {
  std::uint32_t width = 0, height = 0;  // physical pixels
};
// The window's new top-left corner on screen.
struct Moved {
  std::int32_t x = 0, y = 0;
};
struct CloseRequested {};
struct Destroyed {};
struct DroppedFile {
  std::filesystem::path path;
};
struct Focused {
  bool gained = false;
};
// A key as the keyboard road reads it: its key and text, paired with the
// raw X event and its typed text by the loop.
using KeyboardInput = input::PlatformKeyEvent;
struct CursorMoved {
  double x = 0.0, y = 0.0;  // physical pixels
};
struct CursorEntered {};
struct CursorLeft {};
struct MouseWheel {
  float dx = 0.0f, dy = 0.0f;
  bool pixels = false;  // else lines
};
struct MouseInput {
  MouseButton button = MouseButton::Left;
  bool pressed = true;
};
struct Touch {
  std::uint64_t id = 0;
  TouchPhase phase = TouchPhase::Started;
  double x = 0.0, y = 0.0;
};
struct PinchGesture {
  double delta = 0.0;
  double x = 0.0, y = 0.0;
  TouchPhase phase = TouchPhase::Moved;
};
struct RotationGesture {
  double delta = 0.0;  // degrees
  double x = 0.0, y = 0.0;
  TouchPhase phase = TouchPhase::Moved;
};
struct ScaleFactorChanged {
  double scale = 1.0;
};
struct RedrawRequested {};
}  // namespace ev

using WindowEvent =
    std::variant<ev::Resized, ev::Moved, ev::CloseRequested, ev::Destroyed, ev::DroppedFile,
                 ev::Focused, ev::KeyboardInput, ev::CursorMoved, ev::CursorEntered, ev::CursorLeft,
                 ev::MouseWheel, ev::MouseInput, ev::Touch, ev::PinchGesture, ev::RotationGesture,
                 ev::ScaleFactorChanged, ev::RedrawRequested>;

// One window of the loop. Only the UI thread calls it.
class UiWindow {
 public:
  virtual ~UiWindow() = default;
  virtual std::uint32_t id() const = 0;
  // Coalesced: many requests before the next pass give one redraw.
  virtual void request_redraw() = 0;
  virtual void show() = 0;
  virtual void set_minimized(bool on) = 0;
  virtual void set_fullscreen(bool on) = 0;
  // Made the active window when it is visible, not minimised and not
  // already in front.
  virtual void activate() {}
  virtual std::pair<std::uint32_t, std::uint32_t> physical_size() const = 0;
  // The top-left corner on screen, when the platform knows it.
  virtual std::optional<std::pair<std::int32_t, std::int32_t>> position() const {
    return std::nullopt;
  }
  // The window as the GPU layer takes it.
  virtual std::shared_ptr<gpu::Window> gpu_window() const = 0;
};

// The running loop, lent to every handler call.
class ActiveLoop {
 public:
  virtual ~ActiveLoop() = default;
  virtual void exit() = 0;
  // A hidden window with that title and logical inner size.
  virtual platform::Result<std::shared_ptr<UiWindow>, std::string> create_window(
      const std::string& title, double width, double height) = 0;
};

// What the loop does after an about-to-wait pass.
struct Poll {};
struct WaitUntil {
  Instant when;
};
struct Wait {};
using ControlFlow = std::variant<Poll, WaitUntil, Wait>;

// The loop's calls, always on the thread that runs the loop.
class LoopHandler {
 public:
  virtual ~LoopHandler() = default;
  virtual void resumed(ActiveLoop& loop) = 0;
  virtual void suspended() = 0;
  virtual void window_event(ActiveLoop& loop, std::uint32_t window, WindowEvent event) = 0;
  // User events were posted through the proxy.
  virtual void wake(ActiveLoop& loop) = 0;
  virtual ControlFlow about_to_wait(ActiveLoop& loop) = 0;
  virtual void loop_exiting() = 0;
  // The process is about to end though nobody closed the window: a signal
  // asked it to (the loop exits right after) or the display is gone (the
  // process exits right after, with 3). At most once, on the loop's thread:
  // the last chance to keep the application's work.
  virtual void forced_exit() {}
};

// Milliseconds to wait until `when`, rounded up so that the wait never
// ends before the deadline; 0 when it has passed.
std::uint32_t wait_ms(Instant now, Instant when);

}  // namespace mirvane::runtime::windowing
