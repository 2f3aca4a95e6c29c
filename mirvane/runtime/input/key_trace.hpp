// The key trace: one notice line per key event while MIRVANE_DEBUG_KEY is on.
#pragma once

#include <cstdint>
#include <string>

#include "mirvane/input/key.hpp"
#include "mirvane/runtime/input/platform_keys.hpp"

namespace mirvane::runtime::keys {

// On for any valid UTF-8 value but exactly "0" (the empty value included);
// off when unset (null), ill-formed, or "0".
bool trace_from_value(const char* valor) noexcept;

// The switch, read from the environment once per process.
bool trace_enabled() noexcept;

// "mirvane-key: t=… state=… repeat=… logical=… text=… text_all_mods=None
// mods=Some(Modifiers { … })" for the event at `t_ms` (Unix milliseconds).
std::string trace_line(std::uint64_t t_ms, const input::PlatformKeyEvent& t,
                       const input::Modifiers& mods);

// The key as the trace shows it, by the platform's own name for it:
// Named(F13), Character("s"), Unidentified(38), Dead(Some('´')) or Dead(None).
std::string trace_key(const input::PlatformKeyEvent& k);

// Writes the line through the notice writer, now (the caller checks the switch).
void write_trace(const input::PlatformKeyEvent& t, const input::Modifiers& mods);

}  // namespace mirvane::runtime::keys
