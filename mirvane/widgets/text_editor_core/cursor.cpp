/*
 * Moves a caret and an optional anchor through a Buffer and builds word and paragraph selections.
 * Each move first settles the anchor in begin_move, then changes the caret, then either stores the
 * new column in preferred_col or, for vertical moves, leaves that value alone. Moves by character
 * or line work on line and column directly, while word moves and word selection convert to an
 * offset, scan, and convert back.
 */
#include "mirvane/widgets/text_editor_core/cursor.hpp"

#include <algorithm>
#include <string>

#include "mirvane/widgets/text_editor_core/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::cursor {
namespace {

using buffer::Buffer;

bool is_word_at(const Buffer& b, std::size_t offset) {
  const auto c = b.char_at(offset);
  return c && text::is_word_char(*c);
}

// Past the end char_at gives an empty optional, which never equals a character, so the answer is
// false.
bool is_lf_at(const Buffer& b, std::size_t offset) { return b.char_at(offset) == U'\n'; }

enum class CharClass { LineBreak, Word, Space, Other, EndOfText };

// LF is tested first so that a line break never joins a run of other white space.
CharClass class_of(char32_t c) {
  if (c == U'\n') return CharClass::LineBreak;
  if (text::is_word_char(c)) return CharClass::Word;
  if (text::is_white_space(c)) return CharClass::Space;
  return CharClass::Other;
}

CharClass class_at(const Buffer& b, std::size_t offset) {
  const auto c = b.char_at(offset);
  return c ? class_of(*c) : CharClass::EndOfText;
}

bool is_blank_line(const Buffer& b, std::size_t line) {
  return text::trim_white_space(platform::utf8::decode_all(b.line(line))).empty();
}

Cursor caret_only(Pos p) { return Cursor{std::nullopt, p, p.col}; }

}  // namespace

// Must run before the caret changes, since a new anchor is a copy of the old caret. An anchor
// already set stays put, so repeated extending moves grow or shrink one selection.
void Cursor::begin_move(bool extend) {
  if (!extend) {
    anchor.reset();
  } else if (!anchor) {
    anchor = caret;
  }
}

void Cursor::move_left(const Buffer& b, bool extend) {
  begin_move(extend);
  if (caret.col > 0) {
    --caret.col;
  } else if (caret.line > 0) {
    --caret.line;
    caret.col = b.line_len_chars(caret.line);
  }
  preferred_col = caret.col;
}

void Cursor::move_right(const Buffer& b, bool extend) {
  begin_move(extend);
  if (caret.col < b.line_len_chars(caret.line)) {
    ++caret.col;
  } else if (caret.line < b.len_lines() - 1) {
    ++caret.line;
    caret.col = 0;
  }
  preferred_col = caret.col;
}

// preferred_col is read but not written, so the column survives short lines: from column 10, a
// line of 3 characters puts the caret at 3, and a longer line above it brings back 10. On the
// first line the caret goes to column 0.
void Cursor::move_up(const Buffer& b, bool extend) {
  begin_move(extend);
  if (caret.line > 0) {
    --caret.line;
    caret.col = std::min(b.line_len_chars(caret.line), preferred_col);
  } else {
    caret.col = 0;
  }
}

void Cursor::move_down(const Buffer& b, bool extend) {
  begin_move(extend);
  if (caret.line < b.len_lines() - 1) {
    ++caret.line;
    caret.col = std::min(b.line_len_chars(caret.line), preferred_col);
  } else {
    caret.col = b.line_len_chars(caret.line);
  }
}

// Toggles between the first character after the indent and column 0. On "    foo" with the caret
// at 7, repeated calls give 4, 0, 4.
void Cursor::move_home(const Buffer& b, bool extend) {
  begin_move(extend);
  const std::u32string line = platform::utf8::decode_all(b.line(caret.line));
  std::size_t indent = 0;
  while (indent < line.size() && line[indent] != U'\n' && text::is_white_space(line[indent])) {
    ++indent;
  }
  const std::size_t first = std::min(indent, b.line_len_chars(caret.line));
  caret.col = caret.col == first ? 0 : first;
  preferred_col = caret.col;
}

void Cursor::move_end(const Buffer& b, bool extend) {
  begin_move(extend);
  caret.col = b.line_len_chars(caret.line);
  preferred_col = caret.col;
}

void Cursor::move_page_up(const Buffer& b, bool extend, std::size_t lines) {
  begin_move(extend);
  caret.line = caret.line > lines ? caret.line - lines : 0;
  caret.col = std::min(b.line_len_chars(caret.line), preferred_col);
}

void Cursor::move_page_down(const Buffer& b, bool extend, std::size_t lines) {
  begin_move(extend);
  const std::size_t last = b.len_lines() - 1;
  caret.line = caret.line >= last || lines >= last - caret.line ? last : caret.line + lines;
  caret.col = std::min(b.line_len_chars(caret.line), preferred_col);
}

void Cursor::move_doc_end(const Buffer& b, bool extend) {
  begin_move(extend);
  caret.line = b.len_lines() - 1;
  caret.col = b.line_len_chars(caret.line);
  preferred_col = caret.col;
}

// Steps back over non-word characters, then over the word before them, to land on that word's
// start. An LF stops the scan, so the caret stays on its line.
void Cursor::move_word_left(const Buffer& b, bool extend) {
  begin_move(extend);
  std::size_t o = b.pos_to_offset(caret);
  while (o > 0 && !is_word_at(b, o - 1) && !is_lf_at(b, o - 1)) --o;
  while (o > 0 && is_word_at(b, o - 1)) --o;
  caret = b.offset_to_pos(o);
  preferred_col = caret.col;
}

// Leaves the current word, then skips to the start of the next one: in "foo  bar" offset 1 goes to
// 3 and then 5. An LF ends the skip.
void Cursor::move_word_right(const Buffer& b, bool extend) {
  begin_move(extend);
  const std::size_t n = b.len_chars();
  std::size_t o = b.pos_to_offset(caret);
  while (o < n && is_word_at(b, o)) ++o;
  while (o < n && !is_word_at(b, o) && !is_lf_at(b, o)) ++o;
  caret = b.offset_to_pos(o);
  preferred_col = caret.col;
}

void Cursor::set_caret(const Buffer& b, std::size_t line, std::size_t col) {
  const std::size_t l = std::min(line, b.len_lines() - 1);
  caret = {l, std::min(col, b.line_len_chars(l))};
  anchor.reset();
  preferred_col = caret.col;
}

// Returns offsets in ascending order even when the caret is before the anchor; without an anchor
// both are the caret's, an empty range.
std::pair<std::size_t, std::size_t> Cursor::selection_range(const Buffer& b) const {
  const std::size_t c = b.pos_to_offset(caret);
  if (!anchor) return {c, c};
  const std::size_t a = b.pos_to_offset(*anchor);
  return {std::min(a, c), std::max(a, c)};
}

Cursor Cursor::select_word(const Buffer& b, std::size_t line, std::size_t col) {
  // Clamp the position.
  const std::size_t l = std::min(line, b.len_lines() - 1);
  const std::size_t c = std::min(col, b.line_len_chars(l));
  const Pos at{l, c};
  const std::size_t off = b.pos_to_offset(at);
  const std::size_t n = b.len_chars();
  // The class at the position; a word just left of it wins.
  if (off == n && off == 0) return caret_only(at);
  CharClass k = off < n ? class_at(b, off) : CharClass::EndOfText;
  // A caret at the end of a word still selects it: at column 3 of "foo bar" the space gives way to
  // the word on its left, and the selection is 0 to 3.
  if (k != CharClass::Word && off > 0 && is_word_at(b, off - 1)) k = CharClass::Word;
  if (k == CharClass::EndOfText) {
    // Here off is above 0, because empty text returned earlier, so the character before it exists.
    // Its class stands in for the missing one at the end.
    k = class_at(b, off - 1);
    if (k == CharClass::LineBreak) return caret_only(at);
  }
  if (k == CharClass::LineBreak) return caret_only(at);
  // Grow the run both ways.
  std::size_t start = off;
  while (start > 0 && class_at(b, start - 1) == k) --start;
  std::size_t end = off;
  while (end < n && class_at(b, end) == k) ++end;
  const Pos caret = b.offset_to_pos(end);
  return Cursor{b.offset_to_pos(start), caret, caret.col};
}

Cursor Cursor::select_paragraph(const Buffer& b, std::size_t line) {
  const std::size_t l = std::min(line, b.len_lines() - 1);
  // A blank line is a selection of its own and does not join the paragraphs around it.
  if (is_blank_line(b, l)) {
    const std::size_t len = b.line_len_chars(l);
    return Cursor{Pos{l, 0}, Pos{l, len}, len};
  }
  std::size_t first = l;
  while (first > 0 && !is_blank_line(b, first - 1)) --first;
  std::size_t last = l;
  while (last + 1 < b.len_lines() && !is_blank_line(b, last + 1)) ++last;
  const std::size_t len = b.line_len_chars(last);
  return Cursor{Pos{first, 0}, Pos{last, len}, len};
}

}  // namespace mirvane::widgets::text_editor_core::cursor
