// Meaning of the accent value, the palette slot names and the theme names.
// Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result/result.hpp"

namespace vimo::config {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Any number of leading '#' then exactly 6 or 3 hex digits, after trimming.
std::optional<Rgb> parse_hex_rgb(std::string_view text);
// Nothing for "default" and "gradient"; a named accent's colour; else a hex colour.
std::optional<Rgb> accent_rgb(std::string_view accent);
// "#RRGGBB" in upper case for the colour of `accent_rgb`.
std::optional<std::string> accent_hex(std::string_view accent);
bool accent_is_gradient(std::string_view accent);
// Success, or "accent inválido: <trimmed> (usar default|...|gradient o un hex #RRGGBB)".
platform::Result<void, std::string> validate_accent(std::string_view accent);
bool is_palette_slot(std::string_view text);
// The display name of a known theme, ASCII case ignored, no trimming.
std::optional<std::string_view> canonical_theme_name(std::string_view text);

}  // namespace vimo::config
