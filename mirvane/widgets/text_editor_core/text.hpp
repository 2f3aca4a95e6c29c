// Character-class helpers shared by the editor core's modules (UTF-8 itself
// is platform::utf8).
#pragma once

#include <string_view>

namespace mirvane::widgets::text_editor_core::text {

// Letters and digits in the Unicode sense (Alphabetic, or a numeric general
// category), or the underscore.
bool is_word_char(char32_t c);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space at either end.
std::u32string_view trim_white_space(std::u32string_view s);

}  // namespace mirvane::widgets::text_editor_core::text
