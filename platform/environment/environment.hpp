// The reading rules of the environment switches (every MIRVANE_* variable is
// read through here). Each rule is a pure function of the variable's raw bytes
// (nullopt = unset), so tests parse values without touching the process
// environment or the once-initialised cells that the switches keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::environment {

// The raw bytes of the variable, or nullopt when it is unset.
std::optional<std::string> variable(const char* name);

// The value as text: nullopt when unset or not UTF-8.
std::optional<std::string_view> text(std::optional<std::string_view> raw) noexcept;

// Set and UTF-8, whatever the value (a debugging switch).
bool present(std::optional<std::string_view> raw) noexcept;

// Unset or not UTF-8 give nullopt; otherwise the value without white space
// (Unicode's) at either end, with ASCII letters lower-cased.
std::optional<std::string> normalized(std::optional<std::string_view> raw);

// A threshold in milliseconds. The whole text must be a decimal floating-point
// number: an optional "+" or "-", digits with an optional fraction and
// exponent, or the words "inf", "infinity" and "nan" in any case. Nothing is
// trimmed and hexadecimal is refused. Unset, not UTF-8, empty or malformed
// gives `fallback`. Zero and negative values are returned as they are.
double threshold(std::optional<std::string_view> raw, double fallback) noexcept;

// A period in frames. Unset, not UTF-8, empty or exactly "0": nullopt (off).
// Otherwise an optional single "+" followed by decimal digits only, within 64
// bits, with a value of 2 or more, gives that value; anything else (a word,
// "-", spaces, overflow, "+0", "00", "1") gives `fallback`.
std::optional<std::uint64_t> period(std::optional<std::string_view> raw,
                                    std::uint64_t fallback) noexcept;

// An on/off switch that defaults to on: off only for exactly "0", "no" or
// "off" (case-sensitive, untrimmed); unset and not UTF-8 leave it on.
bool enabled(std::optional<std::string_view> raw) noexcept;

}  // namespace platform::environment
