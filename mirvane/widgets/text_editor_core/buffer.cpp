/*
 * Puts a forgiving front on core_, which holds the text. Queries and edits first clamp their
 * offsets, lines and columns or answer out-of-range ones directly, and incoming text is checked as
 * UTF-8 before it reaches core_. Positions and offsets convert into each other through the
 * character offset at which a line starts.
 */
#include "mirvane/widgets/text_editor_core/buffer.hpp"

#include <algorithm>

#include "mirvane/widgets/text_editor_core/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::buffer {

Buffer Buffer::from_str(std::string_view text) {
  Buffer b;
  b.set_text(text);
  return b;
}

std::string Buffer::text() const { return core_.text(); }

void Buffer::set_text(std::string_view text) {
  // Valid text goes straight in; only ill-formed text pays for a repaired copy.
  if (platform::utf8::is_valid(text)) {
    core_ = detail::Nucleo::from_str(text);
  } else {
    core_ = detail::Nucleo::from_str(platform::utf8::repair(text));
  }
}

std::size_t Buffer::len_chars() const { return core_.len_chars(); }

std::size_t Buffer::len_lines() const { return core_.len_lines(); }

std::string Buffer::line(std::size_t index) const {
  if (index >= core_.len_lines()) return {};
  return core_.line_string(index);
}

std::size_t Buffer::line_len_chars(std::size_t index) const {
  if (index >= core_.len_lines()) return 0;
  return core_.line_len_chars(index);
}

std::vector<std::size_t> Buffer::line_lens() const { return core_.line_lens(); }

std::optional<char32_t> Buffer::char_at(std::size_t offset) const {
  if (offset >= core_.len_chars()) return std::nullopt;
  return core_.char_at(offset);
}

std::string Buffer::slice(std::size_t start, std::size_t end) const {
  const std::size_t len = core_.len_chars();
  const std::size_t s = std::min(start, len);
  // The end is never below the start, so on ten characters slice(5, 2) becomes the empty range 5
  // to 5.
  const std::size_t e = std::max(s, std::min(end, len));
  return core_.slice(s, e);
}

void Buffer::insert(std::size_t offset, std::string_view text) {
  if (text.empty()) return;
  const std::size_t at = std::min(offset, core_.len_chars());
  if (platform::utf8::is_valid(text)) {
    core_.insert(at, text);
  } else {
    core_.insert(at, platform::utf8::repair(text));
  }
}

void Buffer::delete_range(std::size_t start, std::size_t end) {
  const std::size_t e = std::min(end, core_.len_chars());
  // As e is already clamped, this one test covers inverted ranges, empty ranges and a start past
  // the end of the text.
  if (start >= e) return;
  core_.remove(start, e);
}

std::size_t Buffer::char_to_byte(std::size_t offset) const {
  return core_.char_to_byte(std::min(offset, core_.len_chars()));
}

std::size_t Buffer::char_to_line(std::size_t offset) const {
  return core_.char_to_line(std::min(offset, core_.len_chars()));
}

std::size_t Buffer::line_to_byte(std::size_t index) const {
  return core_.line_to_byte(std::min(index, core_.len_lines()));
}

cursor::Pos Buffer::offset_to_pos(std::size_t offset) const {
  const std::size_t c = std::min(offset, core_.len_chars());
  const std::size_t line = core_.char_to_line(c);
  // The line was looked up from the clamped offset, so its start is at or before c and the
  // subtraction cannot wrap.
  return {line, c - core_.line_to_char(line)};
}

std::size_t Buffer::pos_to_offset(cursor::Pos pos) const {
  // The subtraction relies on there being at least one line, even in an empty buffer.
  const std::size_t l = std::min(pos.line, core_.len_lines() - 1);
  return core_.line_to_char(l) + std::min(pos.col, core_.line_len_chars(l));
}

std::pair<std::size_t, std::string> Buffer::current_word_prefix(std::size_t line,
                                                                std::size_t col) const {
  // Decoding makes columns count characters rather than bytes. A line past the end comes back
  // empty and yields start 0 with an empty prefix.
  std::u32string chars = platform::utf8::decode_all(this->line(line));
  std::erase(chars, U'\n');
  const std::size_t end = std::min(col, chars.size());
  std::size_t start = end;
  while (start > 0 && text::is_word_char(chars[start - 1])) --start;
  // For "let val" and column 6 the scan stops at start 4 and the prefix is "va"; text after the
  // column plays no part.
  return {start, platform::utf8::encode(std::u32string_view(chars).substr(start, end - start))};
}

}  // namespace mirvane::widgets::text_editor_core::buffer
