// The process's one entry into the UI runtime:
//
//   int main() { mirvane::runtime::run<MiApp>(); }
//
// Returns when the main window was closed (once the application's
// `on_close_request` lets it), `Exit` was posted, or SIGTERM, SIGHUP or
// SIGINT asked the process to end after `on_forced_exit` (exit code 0). A
// loop that cannot be created or ends with an error exits with 3 after a
// notice, and so does a lost display, after `on_forced_exit`; a fatal error,
// an uncaught exception or std::terminate on any thread exits with 101 after
// the report.
#pragma once

#include <memory>
#include <string>

#include "mirvane/runtime/input/sdl_wheel.hpp"
#include "mirvane/runtime/runtime.hpp"
#include "mirvane/runtime/sdl_loop.hpp"
#include "mirvane/runtime/steps/shrink.hpp"
#include "platform/accessibility/atspi/atspi.hpp"

namespace mirvane::runtime {

namespace detail {
// Chains the exit-101 hook onto the fatal function and std::terminate.
void install_fatal_hook();
[[noreturn]] void exit_without_loop(const std::string& error);
[[noreturn]] void exit_after_loop_error(const std::string& error);
}  // namespace detail

template <App A>
void run(Seams<A> seams = {}) {
  using Msg = typename A::Msg;
  diag::timing_hito("run:entrada");
  // A fatal error ends the process with status 101.
  detail::install_fatal_hook();
  // Large blocks go back to the system when freed, before any is allocated.
  map_large_blocks_apart();
  // The event loop starts before any other thread does:
  // without a session bus, SDL's D-Bus library forks a launcher and runs
  // code in the child before its exec, which deadlocks if another thread
  // held an allocator lock at the fork (seen with the sanitizers' allocator
  // and the configuration watcher the wheel policy starts). Without a loop
  // the process ends here.
  auto loop = windowing::SdlLoop::create();
  if (!loop) detail::exit_without_loop(loop.error());
  // The wheel policy, before anything reads it.
  wheel::sembrar_politica_rueda();
  // The main window's tree reaches the desktop's assistive clients when
  // there is an accessibility bus.
  if (!seams.adapter_factory)
    seams.adapter_factory = [](const std::string& title) {
      return platform::accessibility::atspi::create(title);
    };
  // One queue for every copy of the handle, closed when the loop ends.
  auto queue = std::make_shared<ProxyQueue<Msg>>((*loop)->waker());
  auto runtime = std::make_unique<Runtime<A>>(Handle<Msg>::proxy(queue), std::move(seams));
  // The loop runs the runtime until it exits.
  auto r = (*loop)->run(*runtime);
  queue->close();
  // A loop that failed ends the process with its error.
  if (!r) detail::exit_after_loop_error(r.error());
  // The runtime goes before the loop.
  runtime.reset();
}

}  // namespace mirvane::runtime
