#include "mirvane/widgets/text_editor_core/ops.hpp"

#include <algorithm>
#include <vector>

#include "mirvane/widgets/text_editor_core/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::ops {
namespace {

using cursor::Pos;

std::size_t line_start(const Buffer& b, std::size_t line) { return b.pos_to_offset(Pos{line, 0}); }

// A block of whole lines runs to the start of the line after it, or to the
// end of the text.
std::size_t block_end(const Buffer& b, std::size_t last) {
  return last < b.len_lines() - 1 ? line_start(b, last + 1) : b.len_chars();
}

std::size_t last_line(const Buffer& b) { return b.len_lines() - 1; }

// Bytes of the line break that ends the text (CR LF counts as one), or 0.
std::size_t trailing_break_bytes(std::string_view s) {
  if (s.empty()) return 0;
  const auto last = static_cast<unsigned char>(s.back());
  if (last == '\n') return s.size() >= 2 && s[s.size() - 2] == '\r' ? 2 : 1;
  if (last == '\r' || last == '\v' || last == '\f') return 1;
  // NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR.
  std::size_t start = s.size();
  const auto c = platform::utf8::decode_before(s, start);
  if (c == U'\u0085' || c == U'\u2028' || c == U'\u2029') {
    return s.size() - start;
  }
  return 0;
}

std::size_t saturating_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// Removes [start, end) and records it; the cursor goes to `start`.
EditDelta delete_and_place(Buffer& b, Cursor& c, std::size_t start, std::size_t end) {
  const Cursor before = c;
  std::string removed = b.slice(start, end);
  b.delete_range(start, end);
  c.caret = b.offset_to_pos(start);
  c.anchor.reset();
  c.preferred_col = c.caret.col;
  return EditDelta{before, c, std::move(removed), {}, start};
}

// Byte length of the line's leading White_Space.
std::size_t leading_white_space_bytes(std::string_view line) {
  const std::u32string chars = platform::utf8::decode_all(line);
  std::size_t k = 0;
  while (k < chars.size() && text::is_white_space(chars[k])) ++k;
  return platform::utf8::encode(std::u32string_view(chars).substr(0, k)).size();
}

bool is_blank(std::string_view line) {
  return text::trim_white_space(platform::utf8::decode_all(line)).empty();
}

// Pieces of the text, each with its LF; a last piece without LF counts too.
std::vector<std::string_view> split_keeping_lf(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < s.size()) {
    const std::size_t lf = s.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? s.size() : lf + 1;
    lines.push_back(s.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Replaces old_text at `start` with new_text (line moves keep the cursor
// work to the caller).
void replace_at(Buffer& b, std::size_t start, const std::string& old_text,
                const std::string& new_text) {
  b.delete_range(start, start + platform::utf8::count(old_text));
  b.insert(start, new_text);
}

}  // namespace

void EditDelta::apply(Buffer& b, Cursor& c) const {
  const std::size_t n = platform::utf8::count(removed);
  if (n > 0) b.delete_range(pos, std::min(pos + n, b.len_chars()));
  if (!inserted.empty()) b.insert(std::min(pos, b.len_chars()), inserted);
  c = cursor_after;
}

void EditDelta::undo(Buffer& b, Cursor& c) const {
  const std::size_t n = platform::utf8::count(inserted);
  if (n > 0) b.delete_range(pos, std::min(pos + n, b.len_chars()));
  if (!removed.empty()) b.insert(std::min(pos, b.len_chars()), removed);
  c = cursor_before;
}

EditDelta replace_selection(Buffer& b, Cursor& c, std::string_view text) {
  const Cursor before = c;
  std::string inserted = platform::utf8::repair(text);
  const auto [start, end] = c.selection_range(b);
  std::string removed = b.slice(start, end);
  if (start != end) b.delete_range(start, end);
  if (!inserted.empty()) b.insert(start, inserted);
  c.caret = b.offset_to_pos(start + platform::utf8::count(inserted));
  c.anchor.reset();
  c.preferred_col = c.caret.col;
  return EditDelta{before, c, std::move(removed), std::move(inserted), start};
}

std::optional<EditDelta> delete_backward(Buffer& b, Cursor& c) {
  if (c.has_selection()) return replace_selection(b, c, "");
  const std::size_t e = b.pos_to_offset(c.caret);
  if (e == 0) return std::nullopt;
  return delete_and_place(b, c, e - 1, e);
}

std::optional<EditDelta> delete_forward(Buffer& b, Cursor& c) {
  if (c.has_selection()) return replace_selection(b, c, "");
  const std::size_t at = b.pos_to_offset(c.caret);
  if (at >= b.len_chars()) return std::nullopt;
  std::string removed = b.slice(at, at + 1);
  b.delete_range(at, at + 1);
  // The caret now addresses the character that followed.
  return EditDelta{c, c, std::move(removed), {}, at};
}

std::optional<EditDelta> delete_word_backward(Buffer& b, Cursor& c) {
  if (c.has_selection()) return replace_selection(b, c, "");
  const std::size_t e = b.pos_to_offset(c.caret);
  if (e == 0) return std::nullopt;
  Cursor probe = c;
  probe.move_word_left(b, false);
  const std::size_t l = b.pos_to_offset(probe.caret);
  if (l == e) return std::nullopt;  // at a line start
  return delete_and_place(b, c, l, e);
}

std::optional<EditDelta> delete_word_forward(Buffer& b, Cursor& c) {
  if (c.has_selection()) return replace_selection(b, c, "");
  const std::size_t s = b.pos_to_offset(c.caret);
  if (s >= b.len_chars()) return std::nullopt;
  Cursor probe = c;
  probe.move_word_right(b, false);
  const std::size_t p = b.pos_to_offset(probe.caret);
  if (p == s) return std::nullopt;  // just before a LF
  const Cursor before = c;
  std::string removed = b.slice(s, p);
  b.delete_range(s, p);
  c.anchor.reset();
  return EditDelta{before, c, std::move(removed), {}, s};
}

std::string indent_str(bool use_spaces, std::size_t width) {
  return use_spaces ? std::string(width, ' ') : std::string("\t");
}

EditDelta indent_or_insert_tab(Buffer& b, Cursor& c, bool use_spaces, std::size_t width) {
  const std::string unit = indent_str(use_spaces, width);
  if (!c.anchor || c.anchor->line == c.caret.line) return replace_selection(b, c, unit);
  // A selection across lines indents every line it touches.
  const Cursor before = c;
  const std::size_t first = std::min({c.anchor->line, c.caret.line, last_line(b)});
  const std::size_t last = std::min(std::max(c.anchor->line, c.caret.line), last_line(b));
  const std::size_t start = line_start(b, first);
  const std::size_t end = block_end(b, last);
  std::string removed = b.slice(start, end);
  for (std::size_t i = last + 1; i-- > first;) b.insert(line_start(b, i), unit);
  const std::size_t unit_chars = unit.size();
  std::string inserted = b.slice(start, end + (last - first + 1) * unit_chars);
  c.anchor->col += unit_chars;
  c.caret.col += unit_chars;
  c.preferred_col = c.caret.col;
  return EditDelta{before, c, std::move(removed), std::move(inserted), start};
}

std::optional<EditDelta> dedent(Buffer& b, Cursor& c, bool use_spaces, std::size_t width) {
  const Cursor before = c;
  std::size_t first = c.caret.line;
  std::size_t last = c.caret.line;
  if (c.anchor) {
    first = std::min(c.anchor->line, c.caret.line);
    last = std::max(c.anchor->line, c.caret.line);
  }
  first = std::min(first, last_line(b));
  last = std::min(last, last_line(b));
  const std::size_t start = line_start(b, first);
  const std::size_t end = block_end(b, last);
  std::string removed = b.slice(start, end);
  // Take the indentation off each line in turn (line indices do not move).
  std::size_t total = 0;
  for (std::size_t i = first; i <= last; ++i) {
    const std::size_t ls = line_start(b, i);
    std::size_t k = 0;
    if (use_spaces) {
      while (k < width && b.char_at(ls + k) == U' ') ++k;
    } else if (b.char_at(ls) == U'\t') {
      k = 1;
    }
    b.delete_range(ls, ls + k);
    total += k;
  }
  if (total == 0) return std::nullopt;
  std::string inserted = b.slice(start, end - total);
  // Columns move back by the average removed per line.
  const std::size_t d = total / (last - first + 1);
  c.caret.col = std::min(saturating_sub(c.caret.col, d), b.line_len_chars(c.caret.line));
  c.preferred_col = c.caret.col;
  if (c.anchor) {
    c.anchor->col = std::min(saturating_sub(c.anchor->col, d), b.line_len_chars(c.anchor->line));
  }
  return EditDelta{before, c, std::move(removed), std::move(inserted), start};
}

std::optional<EditDelta> toggle_line_comment(Buffer& b, Cursor& c, std::string_view prefix_text) {
  const std::string prefix = platform::utf8::repair(prefix_text);
  if (prefix.empty()) return std::nullopt;
  // A selection that ends at column 0 of a line does not take that line.
  const auto [sel_start, sel_end] = c.selection_range(b);
  const std::size_t first = b.char_to_line(sel_start);
  const std::size_t last = sel_start < sel_end ? b.char_to_line(sel_end - 1) : first;
  const std::size_t start = line_start(b, first);
  const std::size_t end = block_end(b, last);
  const std::string old_block = b.slice(start, end);
  const auto lines = split_keeping_lf(old_block);

  bool commented = true;
  for (const auto line : lines) {
    if (is_blank(line)) continue;
    if (!line.substr(leading_white_space_bytes(line)).starts_with(prefix)) {
      commented = false;
      break;
    }
  }
  // The prefix goes after each line's own indentation.
  std::string new_block;
  new_block.reserve(old_block.size() + lines.size() * (prefix.size() + 1));
  for (const auto line : lines) {
    if (is_blank(line)) {
      new_block.append(line);
      continue;
    }
    const std::size_t ws = leading_white_space_bytes(line);
    new_block.append(line.substr(0, ws));
    std::string_view rest = line.substr(ws);
    if (commented) {
      rest.remove_prefix(prefix.size());
      if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    } else {
      new_block.append(prefix);
      new_block.push_back(' ');
    }
    new_block.append(rest);
  }
  if (new_block == old_block) return std::nullopt;

  const Cursor before = c;
  replace_at(b, start, old_block, new_block);
  c.anchor.reset();
  c.caret.line = std::min(c.caret.line, last_line(b));
  c.caret.col = std::min(c.caret.col, b.line_len_chars(c.caret.line));
  c.preferred_col = c.caret.col;
  return EditDelta{before, c, old_block, std::move(new_block), start};
}

EditDelta insert_newline_auto_indent(Buffer& b, Cursor& c) {
  const std::string line = b.line(c.caret.line);
  const std::size_t n = line.find_first_not_of(" \t");
  std::string text = "\n";
  text.append(line, 0, n == std::string::npos ? line.size() : n);
  return replace_selection(b, c, text);
}

std::optional<std::tuple<std::string, std::size_t, std::string>> swap_lines_text(const Buffer& b,
                                                                                 std::size_t i) {
  // Written so that an index near SIZE_MAX cannot wrap around.
  if (i >= b.len_lines() - 1) return std::nullopt;
  const std::size_t start = line_start(b, i);
  const std::string first = b.line(i);
  const std::string second = b.line(i + 1);
  std::string old_text = first + second;
  std::string new_text;
  if (trailing_break_bytes(second) > 0) {
    new_text = second + first;
  } else {
    // The second line is the last one and has no break: the first line's
    // break moves over to it, whatever kind of break it is.
    const std::size_t brk = trailing_break_bytes(first);
    new_text = second;
    new_text.append(first, first.size() - brk, brk);
    new_text.append(first, 0, first.size() - brk);
  }
  return std::make_tuple(std::move(old_text), start, std::move(new_text));
}

namespace {

std::optional<EditDelta> move_line(Buffer& b, Cursor& c, std::size_t upper, std::size_t target) {
  auto swapped = swap_lines_text(b, upper);
  if (!swapped) return std::nullopt;
  auto& [old_text, start, new_text] = *swapped;
  const Cursor before = c;
  replace_at(b, start, old_text, new_text);
  c.caret.line = target;
  c.caret.col = std::min(c.caret.col, b.line_len_chars(target));
  c.preferred_col = c.caret.col;
  c.anchor.reset();
  return EditDelta{before, c, std::move(old_text), std::move(new_text), start};
}

}  // namespace

std::optional<EditDelta> move_line_up(Buffer& b, Cursor& c) {
  if (c.caret.line == 0) return std::nullopt;
  return move_line(b, c, c.caret.line - 1, c.caret.line - 1);
}

std::optional<EditDelta> move_line_down(Buffer& b, Cursor& c) {
  return move_line(b, c, c.caret.line, c.caret.line + 1);
}

EditDelta duplicate_line(Buffer& b, Cursor& c) {
  const Cursor before = c;
  // A caret left past the text duplicates the last line.
  const std::size_t line = std::min(c.caret.line, last_line(b));
  const std::string t = b.line(line);
  const std::size_t p = line_start(b, line) + platform::utf8::count(t);
  // A line that ends in a break is copied whole; the last line, without
  // one, gets a LF in front of its copy, or a CR after a lone CR (a LF
  // there would join it into one CRLF break, and no line would be added).
  const bool after_cr = p > 0 && b.char_at(p - 1) == U'\r';
  std::string copy = trailing_break_bytes(t) > 0 ? t : (after_cr ? "\r" : "\n") + t;
  b.insert(p, copy);
  c.caret.line = std::min(line + 1, last_line(b));
  c.caret.col = std::min(c.caret.col, b.line_len_chars(c.caret.line));
  c.preferred_col = c.caret.col;
  c.anchor.reset();
  return EditDelta{before, c, {}, std::move(copy), p};
}

}  // namespace mirvane::widgets::text_editor_core::ops
