// Helpers shared by the state's key and input-method handlers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace mirvane::widgets::text_editor::state::detail {

// Valid UTF-8 with every line break of the editor's set (LF, VT, FF, CR,
// NEL, LS, PS) turned into one space each, for a one-line field.
std::string without_breaks(std::string_view text);

// Where an offset goes when `removed` characters at `pos` become
// `inserted` ones: unchanged before the change, moved by the difference
// after it, to the end of the new text inside it.
inline std::size_t desplazar(std::size_t o, std::size_t pos, std::size_t removed,
                             std::size_t inserted) {
  if (o < pos) return o;
  if (o - pos >= removed) return o - removed + inserted;
  return pos + inserted;
}

// The cursor put at offsets; the preferred column follows a caret whose
// column changed.
void place(text_editor_core::cursor::Cursor& c, const text_editor_core::buffer::Buffer& b,
           std::size_t caret, std::optional<std::size_t> anchor);

// The delta's removed and inserted lengths in characters.
std::size_t chars_of(const std::string& s);

}  // namespace mirvane::widgets::text_editor::state::detail
