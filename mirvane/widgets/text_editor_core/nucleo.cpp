/*
 * Guards a rope of text behind checked operations: an index or range is tested against the rope's
 * current size before it is used, and a failed test prints the operation with its numbers and ends
 * the process. Text is checked for valid UTF-8 on both ways in, from_str and insert, so reads need
 * not check it again. Offsets passed in count characters, not bytes.
 */
#include <cstdio>
#include <cstdlib>

#include "mirvane/widgets/text_editor_core/nucleo_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor_core::buffer::detail {
namespace {

// Broken invariants end the process with the same code as every other one.
[[noreturn]] void broken_invariant(const char* operation, std::size_t value, std::size_t bound) {
  std::fprintf(stderr, "text buffer invariant broken: %s(%zu) with bound %zu\n", operation, value,
               bound);
  // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
  // flushed first.
  std::fflush(stderr);
  std::_Exit(101);
}

// An ordinary function rather than assert, so the checks stay in builds with NDEBUG.
void require(bool ok, const char* operation, std::size_t value, std::size_t bound) {
  if (!ok) broken_invariant(operation, value, bound);
}

}  // namespace

Nucleo Nucleo::from_str(std::string_view text) {
  require(platform::utf8::is_valid(text), "from_str: invalid UTF-8", text.size(), 0);
  Nucleo n;
  n.rope = platform::rope::Rope(text);
  return n;
}

std::string Nucleo::text() const { return rope.to_string(); }

std::string Nucleo::line_string(std::size_t index) const {
  require(index < rope.len_lines(), "line_string", index, rope.len_lines());
  return rope.line(index);
}

std::size_t Nucleo::line_len_chars(std::size_t index) const {
  require(index < rope.len_lines(), "line_len_chars", index, rope.len_lines());
  const std::size_t start = rope.line_to_char(index);
  const std::size_t end = rope.line_to_char(index + 1);
  // An empty last line has no character to test; end - 1 would be the one before it, or wrap
  // around in an empty text.
  if (end == start) return 0;
  return end - start - (rope.char_at(end - 1) == U'\n' ? 1 : 0);
}

// Walks the lines once with one reused string instead of looking up each index. Testing the last
// byte is enough, since in UTF-8 that byte value occurs only as LF.
std::vector<std::size_t> Nucleo::line_lens() const {
  std::vector<std::size_t> lens;
  lens.reserve(rope.len_lines());
  platform::rope::Rope::Lines lines(rope);
  std::string line;
  while (lines.next(line)) {
    std::size_t n = platform::utf8::count(line);
    if (!line.empty() && line.back() == '\n') --n;
    lens.push_back(n);
  }
  return lens;
}

std::size_t Nucleo::line_to_char(std::size_t index) const {
  require(index <= rope.len_lines(), "line_to_char", index, rope.len_lines());
  return rope.line_to_char(index);
}

std::size_t Nucleo::line_to_byte(std::size_t index) const {
  require(index <= rope.len_lines(), "line_to_byte", index, rope.len_lines());
  return rope.line_to_byte(index);
}

std::size_t Nucleo::char_to_line(std::size_t offset) const {
  require(offset <= rope.len_chars(), "char_to_line", offset, rope.len_chars());
  return rope.char_to_line(offset);
}

std::size_t Nucleo::char_to_byte(std::size_t offset) const {
  require(offset <= rope.len_chars(), "char_to_byte", offset, rope.len_chars());
  return rope.char_to_byte(offset);
}

char32_t Nucleo::char_at(std::size_t offset) const {
  require(offset < rope.len_chars(), "char_at", offset, rope.len_chars());
  return rope.char_at(offset);
}

std::string Nucleo::slice(std::size_t start, std::size_t end) const {
  // Together the two checks also keep start within the text; an empty range passes.
  require(start <= end, "slice start", start, end);
  require(end <= rope.len_chars(), "slice end", end, rope.len_chars());
  return rope.slice(start, end);
}

void Nucleo::insert(std::size_t offset, std::string_view text) {
  require(offset <= rope.len_chars(), "insert", offset, rope.len_chars());
  require(platform::utf8::is_valid(text), "insert: invalid UTF-8", text.size(), 0);
  rope.insert(offset, text);
}

void Nucleo::remove(std::size_t start, std::size_t end) {
  require(start <= end, "remove start", start, end);
  require(end <= rope.len_chars(), "remove end", end, rope.len_chars());
  rope.remove(start, end);
}

}  // namespace mirvane::widgets::text_editor_core::buffer::detail
