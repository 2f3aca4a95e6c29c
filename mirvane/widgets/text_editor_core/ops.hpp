// Every change of the editor's text. Each operation edits the buffer and
// the cursor in place and returns the EditDelta that undo can revert; an
// operation with nothing to do returns no delta and changes nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"

namespace mirvane::widgets::text_editor_core::ops {

using buffer::Buffer;
using cursor::Cursor;

// One undoable edit: `removed` stood at `pos` before, `inserted` stands
// there after, and the texts differ nowhere else.
struct EditDelta {
  Cursor cursor_before;
  Cursor cursor_after;
  std::string removed;
  std::string inserted;
  std::size_t pos = 0;

  friend bool operator==(const EditDelta&, const EditDelta&) = default;

  // Re-applies the edit; the cursor becomes cursor_after.
  void apply(Buffer& b, Cursor& c) const;
  // Reverts the edit; the cursor becomes cursor_before.
  void undo(Buffer& b, Cursor& c) const;
};

// Replaces the selection (or inserts at the caret) with the text; the basic
// edit behind typing, pasting and deleting a selection. Ill-formed UTF-8 in
// the text is repaired first, and the delta records the repaired text.
EditDelta replace_selection(Buffer& b, Cursor& c, std::string_view text);
std::optional<EditDelta> delete_backward(Buffer& b, Cursor& c);
std::optional<EditDelta> delete_forward(Buffer& b, Cursor& c);
std::optional<EditDelta> delete_word_backward(Buffer& b, Cursor& c);
std::optional<EditDelta> delete_word_forward(Buffer& b, Cursor& c);

// `width` spaces, or one tab.
std::string indent_str(bool use_spaces, std::size_t width);
// Indents every line of a selection that spans lines, else types the unit.
EditDelta indent_or_insert_tab(Buffer& b, Cursor& c, bool use_spaces, std::size_t width);
std::optional<EditDelta> dedent(Buffer& b, Cursor& c, bool use_spaces, std::size_t width);
std::optional<EditDelta> toggle_line_comment(Buffer& b, Cursor& c, std::string_view prefix);
// A LF followed by the caret line's leading spaces and tabs.
EditDelta insert_newline_auto_indent(Buffer& b, Cursor& c);
std::optional<EditDelta> move_line_up(Buffer& b, Cursor& c);
std::optional<EditDelta> move_line_down(Buffer& b, Cursor& c);
EditDelta duplicate_line(Buffer& b, Cursor& c);

// Lines i and i + 1 exchanged: (old text, start offset, new text); none
// when line i + 1 does not exist.
std::optional<std::tuple<std::string, std::size_t, std::string>> swap_lines_text(const Buffer& b,
                                                                                 std::size_t i);

}  // namespace mirvane::widgets::text_editor_core::ops
