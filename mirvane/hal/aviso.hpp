// Notices: single human-readable lines on standard error, the framework's only
// diagnostics a user sees. Best effort: never fails, never disturbs the caller,
// and falls silent for good once standard error turns out to be a broken pipe.
#pragma once

#include <fmt/core.h>

#include <atomic>

namespace mirvane::hal::aviso {

// Set once, on the first broken-pipe failure; never cleared.
extern std::atomic<bool> ENMUDECIDO;

namespace detalle {
void escribir_formateado(fmt::string_view plantilla, fmt::format_args argumentos) noexcept;
}

// Writes the formatted message plus "\n" under standard error's lock. Nothing
// is formatted while muted. Callable from any thread.
template <class... Args>
void escribir(fmt::format_string<Args...> plantilla, Args&&... argumentos) noexcept {
  if (ENMUDECIDO.load(std::memory_order_relaxed)) return;
  detalle::escribir_formateado(plantilla, fmt::make_format_args(argumentos...));
}

// True from the first broken-pipe failure on.
bool enmudecido() noexcept;

}  // namespace mirvane::hal::aviso
