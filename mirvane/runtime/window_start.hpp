// The main window's start-up, the same for every application: the window at
// the application's size and title, its accessibility adapter attached
// before it is first shown, then its GPU device, surface, 2D renderer,
// compositors and typesetter. Without any of them there is no window: a
// failure is fatal.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "mirvane/runtime/frame_steps.hpp"
#include "mirvane/runtime/handle.hpp"
#include "mirvane/runtime/state.hpp"
#include "mirvane/runtime/steps/windowing.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::runtime {

// Takes an accessibility request into the loop; may run on the bridge's
// thread, so it posts through the runtime's handle.
using PostAccessibility = std::function<void(AccessibilityEvent)>;

namespace steps {

// The adapter's three handlers, each posting its request.
pa::Handlers handlers(const PostAccessibility& post);

// Before the main window is first shown: the window's adapter from the
// factory (the previous window's goes first), connected to the loop and
// told where the window lies.
void attach(AdapterSlot& slot, const PostAccessibility& post, const std::string& title,
            windowing::UiWindow& window);

}  // namespace steps

// What the main window starts with, but for the model.
struct MainWindowStart {
  Graphics gfx;
  text::TypesetterParley typesetter;
};

// `detached`, `lifted`: what the runtime's handle is; a window starts only
// with the runtime's own handle of a real event loop. The first frame is
// asked for.
MainWindowStart start_main_window(windowing::ActiveLoop& loop, const std::string& title,
                                  std::pair<double, double> size, steps::AdapterSlot& adapter,
                                  const PostAccessibility& post, bool detached, bool lifted);

}  // namespace mirvane::runtime
