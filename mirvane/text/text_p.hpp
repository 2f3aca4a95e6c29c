// Helpers of the typesetter on texts and on the numbers it is handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/utf8/utf8.hpp"

namespace mirvane::text::detail {

// Texts longer than this are cut at a character boundary before shaping
// (the shaping library counts bytes in 32-bit integers).
inline constexpr std::size_t MAX_TEXT = std::size_t{1} << 28;
inline std::string_view capped(std::string_view t) { return platform::utf8::prefix(t, MAX_TEXT); }

// The text with every byte of an invalid UTF-8 sequence replaced by '?' and
// every NUL by a space: byte for byte, so offsets keep their meaning.
std::string sanitize(std::string_view t);
// start < end <= size, both on character boundaries.
bool valid_range(std::string_view t, std::size_t start, std::size_t end);
// `end` moved back over trailing White_Space characters, not before `start`.
std::size_t end_before_spaces(std::string_view t, std::size_t start, std::size_t end);
// Variation settings in the form the shaping library takes.
std::string pango_variations(std::string_view v);

// Numbers made safe: a size that is not positive lays out nothing, huge
// sizes and widths are capped, NaN spacing is none.
float safe_size(float size);
std::optional<float> safe_width(std::optional<float> w);
float safe_line_factor(float line_height);
float safe_weight(float weight);
float safe_spacing(float s, float size);

struct Options {
  bool visible = true;
  std::optional<float> max_width;
  std::uint8_t align = 0;
  bool break_anywhere = false;
};

}  // namespace mirvane::text::detail
