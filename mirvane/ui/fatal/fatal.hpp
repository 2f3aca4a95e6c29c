// The framework's one way to end the process on a broken invariant.
//
//   if (!(min_h <= max_h)) mirvane::ui::fatal::error("collapsed_height: ...");
//
// `error` writes the report to standard error, then hands it to the installed hook,
// which ends the process (the runtime's hook exits with code 101). Without a hook,
// or when the hook returns, the process aborts. Callable from any thread.
#pragma once

#include <string_view>

namespace mirvane::ui::fatal {

// Receives the report that `error` has just written; expected not to return.
using Gancho = void (*)(std::string_view informe) noexcept;

// Installs `nuevo` as the process's hook and returns the previous one (nullptr when
// there was none), so that a new hook can keep and call the one it replaces.
Gancho instalar(Gancho nuevo) noexcept;

// Writes "error fatal: <texto>" and a line feed to standard error, calls the hook
// with `texto`, and aborts if it comes back.
[[noreturn]] void error(std::string_view texto) noexcept;

}  // namespace mirvane::ui::fatal
