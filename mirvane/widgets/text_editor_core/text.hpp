// UTF-8 and character-class helpers shared by the editor core's modules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvane::widgets::text_editor_core::text {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// The text with every ill-formed sequence replaced by U+FFFD (one per
// maximal ill-formed subpart); valid text comes back unchanged.
std::string to_valid_utf8(std::string_view s);

// Characters of valid UTF-8.
std::size_t char_count(std::string_view s);

// The code points of valid UTF-8.
std::u32string decode(std::string_view s);

void append_utf8(std::string& out, char32_t c);
std::string encode(std::u32string_view s);

// Letters and digits in the Unicode sense (Alphabetic, or a numeric general
// category), or the underscore.
bool is_word_char(char32_t c);
// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without White_Space at either end.
std::u32string_view trim_white_space(std::u32string_view s);

}  // namespace mirvane::widgets::text_editor_core::text
