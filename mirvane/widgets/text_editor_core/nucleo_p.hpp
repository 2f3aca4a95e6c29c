// The only code that talks to the rope. Unlike the buffer above it, it
// takes no liberties: an index outside an operation's precondition is a
// broken invariant and ends the program (exit code 101).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rope/rope.hpp"

namespace mirvane::widgets::text_editor_core::buffer::detail {

class Nucleo {
 public:
  Nucleo() = default;
  // Requires valid UTF-8.
  static Nucleo from_str(std::string_view text);

  std::string text() const;
  std::size_t len_chars() const { return rope.len_chars(); }
  std::size_t len_lines() const { return rope.len_lines(); }

  // index < len_lines()
  std::string line_string(std::size_t index) const;
  // Characters of the line, less a final LF; index < len_lines().
  std::size_t line_len_chars(std::size_t index) const;
  std::vector<std::size_t> line_lens() const;

  // index <= len_lines(); len_lines() gives the totals.
  std::size_t line_to_char(std::size_t index) const;
  std::size_t line_to_byte(std::size_t index) const;
  // offset <= len_chars()
  std::size_t char_to_line(std::size_t offset) const;
  std::size_t char_to_byte(std::size_t offset) const;
  // offset < len_chars()
  char32_t char_at(std::size_t offset) const;
  // start <= end <= len_chars()
  std::string slice(std::size_t start, std::size_t end) const;
  // offset <= len_chars(), text valid UTF-8
  void insert(std::size_t offset, std::string_view text);
  // start <= end <= len_chars()
  void remove(std::size_t start, std::size_t end);

 private:
  platform::rope::Rope rope;
};

}  // namespace mirvane::widgets::text_editor_core::buffer::detail
