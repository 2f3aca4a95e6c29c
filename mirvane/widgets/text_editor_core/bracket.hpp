// The partner of the bracket at the caret: ( ), [ ] and { }. Strings and
// comments are not skipped; the scan may run over the whole text, so this
// answers an on-demand query rather than one asked every frame.
#pragma once

#include <optional>
#include <utility>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"

namespace mirvane::widgets::text_editor_core::bracket {

// (position of the bracket at or just before the caret, position of its
// partner). The bracket at the caret wins over the one before it; the first
// position may come after the second.
std::optional<std::pair<cursor::Pos, cursor::Pos>> find_bracket_pair(const buffer::Buffer& b,
                                                                     const cursor::Cursor& c);

}  // namespace mirvane::widgets::text_editor_core::bracket
