// The one way the framework ends the process on a broken invariant.
//
// `terminar` writes its text and a line feed to standard error, then hands the
// text to the process's fatal-error hook (the runtime installs one that ends
// the process with its own exit code); without a hook, or when the hook
// returns, the process aborts. It never returns. No SDL, no GPU: any
// component may call it.
#pragma once

#include <string_view>

namespace mirvane::ui::fatal {

// Called with the fatal text; expected not to return.
using Hook = void (*)(std::string_view texto);

// Installs `hook` process-wide (null removes it) and returns the previous one.
// Safe from any thread.
Hook instalar_hook(Hook hook);
Hook hook_actual();

[[noreturn]] void terminar(std::string_view texto);

}  // namespace mirvane::ui::fatal
