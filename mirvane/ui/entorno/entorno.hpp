// The reading rules of the runtime's environment switches. Each rule is a pure
// function of the variable's raw bytes (nullopt = unset), so tests parse values
// without touching the process environment or the once-initialised cells that
// the switches keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvane::ui::entorno {

// The raw bytes of the variable, or nullopt when it is unset.
std::optional<std::string> variable(const char* nombre);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool es_utf8(std::string_view bytes) noexcept;
// The length of the well-formed sequence at bytes[i], 0 when there is none.
std::size_t secuencia_utf8(std::string_view bytes, std::size_t i) noexcept;
// The bytes with each byte that starts no well-formed sequence replaced by
// U+FFFD, stopping once `limite` bytes are written (a sequence is never cut).
std::string utf8_reparado(std::string_view bytes, std::size_t limite = SIZE_MAX);

// The value as text: nullopt when unset or not UTF-8.
std::optional<std::string_view> texto(std::optional<std::string_view> crudo) noexcept;

// A threshold in milliseconds. The whole text must be a decimal floating-point
// number: an optional "+" or "-", digits with an optional fraction and
// exponent, or the words "inf", "infinity" and "nan" in any case. Nothing is
// trimmed and hexadecimal is refused. Unset, not UTF-8, empty or malformed
// gives `defecto`. Zero and negative values are returned as they are.
double umbral(std::optional<std::string_view> crudo, double defecto) noexcept;

// A period in frames. Unset, not UTF-8, empty or exactly "0": nullopt (off).
// Otherwise an optional single "+" followed by decimal digits only, within 64
// bits, with a value of 2 or more, gives that value; anything else (a word,
// "-", spaces, overflow, "+0", "00", "1") gives `defecto`.
std::optional<std::uint64_t> periodo(std::optional<std::string_view> crudo,
                                     std::uint64_t defecto) noexcept;

// An on/off switch that defaults to on: off only for exactly "0", "no" or
// "off" (case-sensitive, untrimmed); unset and not UTF-8 leave it on.
bool interruptor(std::optional<std::string_view> crudo) noexcept;

}  // namespace mirvane::ui::entorno
