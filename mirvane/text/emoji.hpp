// The byte ranges of a text that are drawn with the emoji font.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/text/builder.hpp"

namespace mirvane::text {

// Byte ranges [first, second) in text order, none overlapping or touching.
using EmojiRanges = std::vector<std::pair<std::size_t, std::size_t>>;

namespace emoji {
// Whether the character is drawn as emoji by default.
bool presentacion_emoji(char32_t c);
}  // namespace emoji

// Grapheme clusters that are emoji: those asking for emoji presentation
// (U+FE0F), and those starting with an emoji character that hold a character
// drawn as emoji by default, unless they ask for text presentation (U+FE0E).
// Adjacent clusters form one range.
EmojiRanges rangos_emoji(std::string_view text);

inline constexpr const char* EMOJI_FAMILY = "emoji";

// Sets the generic emoji family on every emoji range of `text`; pushed after
// everything else, it wins over span families there.
void empujar_familia_emoji(RichBuilder& builder, std::string_view text);

}  // namespace mirvane::text
