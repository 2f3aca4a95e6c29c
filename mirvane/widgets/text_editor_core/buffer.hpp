// The text of one editor. It never fails: every offset, line and column is
// clamped into the text, so stale or out-of-range positions get a defined
// answer. Offsets and columns count characters (Unicode scalar values).
//
// Text that is not valid UTF-8 is repaired where it enters (from_str,
// set_text, insert): each ill-formed sequence becomes U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/widgets/text_editor_core/nucleo_p.hpp"
#include "mirvane/widgets/text_editor_core/pos.hpp"

namespace mirvane::widgets::text_editor_core::buffer {

class Buffer {
 public:
  Buffer() = default;  // the empty buffer
  static Buffer from_str(std::string_view text);

  std::string text() const;
  void set_text(std::string_view text);
  void replace_all(std::string_view text) { set_text(text); }

  std::size_t len_chars() const;
  std::size_t len_lines() const;  // never below 1
  bool is_empty() const { return len_chars() == 0; }

  // The line with its break; empty past the last line.
  std::string line(std::size_t index) const;
  // Characters of the line less a final LF (only LF is discounted); 0 past
  // the last line.
  std::size_t line_len_chars(std::size_t index) const;
  std::vector<std::size_t> line_lens() const;

  std::optional<char32_t> char_at(std::size_t offset) const;
  // [min(start, len), max(that, min(end, len))): inverted ranges are empty.
  std::string slice(std::size_t start, std::size_t end) const;
  void insert(std::size_t offset, std::string_view text);
  // Removes [start, min(end, len)); nothing when start is not below that.
  void delete_range(std::size_t start, std::size_t end);

  std::size_t char_to_byte(std::size_t offset) const;
  // An offset just after a break is on the next line; the end on the last.
  std::size_t char_to_line(std::size_t offset) const;
  // Start of line min(index, lines); index = lines gives the byte count.
  std::size_t line_to_byte(std::size_t index) const;
  cursor::Pos offset_to_pos(std::size_t offset) const;
  // Line clamped to the last line, column to that line's length.
  std::size_t pos_to_offset(cursor::Pos pos) const;

  // The run of word characters that ends at the column: (start column,
  // prefix). LFs are left out of the line before columns are counted.
  std::pair<std::size_t, std::string> current_word_prefix(std::size_t line, std::size_t col) const;

 private:
  // The component's own inside, held by value so a buffer is one object.
  detail::Nucleo core_;
};

}  // namespace mirvane::widgets::text_editor_core::buffer
