// The framework's one way to end the process on a broken invariant.
//
//   if (!(min_h <= max_h)) platform::fatal::error("collapsed_height: ...");
//
// `error` writes the report to standard error, then hands it to the installed hook,
// which ends the process (the runtime's hook exits with code 101). Without a hook,
// or when the hook returns, the process aborts. Callable from any thread.
#pragma once

#include <string_view>

namespace platform::fatal {

// Receives the report that `error` has just written; expected not to return.
using Hook = void (*)(std::string_view report) noexcept;

// Installs `hook` as the process's hook and returns the previous one (nullptr when
// there was none), so that a new hook can keep and call the one it replaces.
Hook install(Hook hook) noexcept;

// Writes "error fatal: <text>" and a line feed to standard error, calls the hook
// with `text`, and aborts if it comes back.
[[noreturn]] void error(std::string_view text) noexcept;

}  // namespace platform::fatal
