// A caret with an optional selection anchor and the column that vertical
// moves aim for. Every operation reads positions through the buffer's
// clamping conversions, so a cursor left outside the text is still handled.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/pos.hpp"

namespace mirvane::widgets::text_editor_core::cursor {

struct Cursor {
  std::optional<Pos> anchor;  // where the selection began
  Pos caret;                  // the moving end
  std::size_t preferred_col = 0;

  friend bool operator==(const Cursor&, const Cursor&) = default;

  // Each move first drops the anchor (extend false) or plants it at the
  // caret when there is none (extend true).
  void move_left(const buffer::Buffer& b, bool extend);
  void move_right(const buffer::Buffer& b, bool extend);
  void move_up(const buffer::Buffer& b, bool extend);
  void move_down(const buffer::Buffer& b, bool extend);
  // Smart home: to the first non-blank column, or to 0 when already there.
  void move_home(const buffer::Buffer& b, bool extend);
  void move_end(const buffer::Buffer& b, bool extend);
  void move_page_up(const buffer::Buffer& b, bool extend, std::size_t lines);
  void move_page_down(const buffer::Buffer& b, bool extend, std::size_t lines);
  void move_doc_end(const buffer::Buffer& b, bool extend);
  // Word moves never cross a LF.
  void move_word_left(const buffer::Buffer& b, bool extend);
  void move_word_right(const buffer::Buffer& b, bool extend);

  // Line and column clamped; anchor removed.
  void set_caret(const buffer::Buffer& b, std::size_t line, std::size_t col);

  bool has_selection() const { return anchor.has_value() && *anchor != caret; }
  // Clamped offsets of anchor and caret, smaller first; (caret, caret)
  // without an anchor.
  std::pair<std::size_t, std::size_t> selection_range(const buffer::Buffer& b) const;

  // The run of word, space or other characters at the position (double click).
  static Cursor select_word(const buffer::Buffer& b, std::size_t line, std::size_t col);
  // The block of non-blank lines around the line (triple click).
  static Cursor select_paragraph(const buffer::Buffer& b, std::size_t line);

 private:
  void begin_move(bool extend);
};

}  // namespace mirvane::widgets::text_editor_core::cursor
