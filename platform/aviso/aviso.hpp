// Notices: single human-readable lines on standard error, the framework's only
// diagnostics a user sees. Best effort: never fails, never disturbs the caller,
// and falls silent for good once standard error turns out to be a broken pipe.
#pragma once

#include <fmt/core.h>

#include <atomic>

namespace platform::aviso {

// Set once, on the first broken-pipe failure; never cleared.
extern std::atomic<bool> MUTED;

namespace detail {
void write_formatted(fmt::string_view format, fmt::format_args args) noexcept;
}

// Writes the formatted message plus "\n" under standard error's lock. Nothing
// is formatted while muted. Callable from any thread.
template <class... Args>
void write(fmt::format_string<Args...> format, Args&&... args) noexcept {
  if (MUTED.load(std::memory_order_relaxed)) return;
  detail::write_formatted(format, fmt::make_format_args(args...));
}

// True from the first broken-pipe failure on.
bool muted() noexcept;

}  // namespace platform::aviso
