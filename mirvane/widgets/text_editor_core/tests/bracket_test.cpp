/*
 * Runs find_bracket_pair over a table of texts and caret offsets and compares each answer with
 * expected offsets. A row becomes a Buffer and a Cursor, and offset_to_pos maps its offsets to
 * positions, so the table needs no line and column arithmetic. The first half of an expected pair
 * is the bracket next to the caret and the second is its partner, whichever stands earlier in the
 * text.
 */
#include "mirvane/widgets/text_editor_core/bracket.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using mirvane::widgets::text_editor_core::bracket::find_bracket_pair;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;

struct BracketCase {
  const char* name;
  std::string text;
  std::size_t caret;                                            // offset
  std::optional<std::pair<std::size_t, std::size_t>> expected;  // offsets
};

TEST(Bracket, FindBracketPair) {
  const std::vector<BracketCase> cases = {
      {"after a closing paren", "(ab)", 4, std::pair{3UL, 0UL}},
      {"on an opening paren", "(ab)", 0, std::pair{0UL, 3UL}},
      {"on an unmatched brace, nothing before", "{ab", 0, std::nullopt},
      {"the bracket at the caret wins", "()()", 2, std::pair{2UL, 3UL}},
      {"closing at 0, caret at 1: no wrap", ")a", 1, std::nullopt},
      {"closing at 0, caret on it", ")", 0, std::nullopt},
      {"nested same kind", "((a)b)", 0, std::pair{0UL, 5UL}},
      {"other kinds do not count", "([)]", 0, std::pair{0UL, 2UL}},
      {"brackets in strings count", "f(\")\")", 1, std::pair{1UL, 3UL}},
      {"no partner at caret, falls back to before", "(]", 1, std::nullopt},
      {"opening before the caret", "[x]", 1, std::pair{0UL, 2UL}},
      {"square across lines", "[\n\n]", 4, std::pair{3UL, 0UL}},
      {"no bracket", "abc", 1, std::nullopt},
      {"empty text", "", 0, std::nullopt},
      {"caret past the end clamps", "{}", 99, std::pair{1UL, 0UL}},
  };
  for (const BracketCase& c : cases) {
    const Buffer b = Buffer::from_str(c.text);
    const Cursor cur{std::nullopt, b.offset_to_pos(std::min(c.caret, b.len_chars())), 0};
    Cursor far = cur;
    // A caret offset beyond the text becomes a position outside the buffer, which leaves the
    // clamping to find_bracket_pair. For "{}" and 99 the answer must be that of caret offset 2:
    // the brace just before it, at 1, paired with 0.
    if (c.caret > b.len_chars()) far.caret = Pos{99, 99};
    const auto got = find_bracket_pair(b, far);
    if (!c.expected) {
      EXPECT_FALSE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->first, b.offset_to_pos(c.expected->first)) << c.name;
    EXPECT_EQ(got->second, b.offset_to_pos(c.expected->second)) << c.name;
  }
}

}  // namespace
