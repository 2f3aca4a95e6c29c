/*
 * Pins down the edge behaviour of Buffer with small fixed texts: line breaking, the clamping of
 * offsets and positions, byte offsets, word prefixes, UTF-8 repair and copying. Offsets and
 * columns count code points, while char_to_byte and line_to_byte answer in UTF-8 bytes. Buffer
 * accepts out-of-range arguments and gives clamped or empty answers; Nucleo, tested last, ends the
 * process on them instead.
 */
#include "mirvane/widgets/text_editor_core/buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/nucleo_p.hpp"

namespace {

using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::buffer::detail::Nucleo;
using mirvane::widgets::text_editor_core::cursor::Pos;

TEST(Buffer, EmptyBufferHasOneEmptyLine) {
  const Buffer b;
  EXPECT_TRUE(b.is_empty());
  EXPECT_EQ(b.len_lines(), 1U);
  EXPECT_EQ(b.line(0), "");
  EXPECT_EQ(b.line_len_chars(0), 0U);
  // With a single empty line there is only one valid place, so any position or offset lands on it.
  EXPECT_EQ(b.pos_to_offset({5, 9}), 0U);
  EXPECT_EQ(b.offset_to_pos(7), (Pos{0, 0}));
  EXPECT_EQ(b.char_at(0), std::nullopt);
  EXPECT_EQ(b.line_lens(), std::vector<std::size_t>{0});
  EXPECT_EQ(b.line_to_byte(0), 0U);
  EXPECT_EQ(b.line_to_byte(7), 0U);
}

struct LineCase {
  const char* name;
  std::string text;
  std::vector<std::size_t> lens;  // line_len_chars of every line
};

// A length leaves out a final LF but counts other break characters, so "ab\r\ncd" has lengths 3
// and 2, and "a\rb" has 2 and 1. A text that ends in a break has one more line, of length 0.
TEST(Buffer, LineLengthsDiscountOnlyLf) {
  // Some literals are split in two because a hex escape takes in all hex digits after it: "\x85b"
  // would be read as one number.
  const std::vector<LineCase> cases = {
      {"lf", "ab\n", {2, 0}},
      {"crlf counts its cr", "ab\r\ncd", {3, 2}},
      {"cr alone breaks", "a\rb", {2, 1}},
      {"vt ff", "a\vb\fc", {2, 2, 1}},
      {"nel ls ps",
       "a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9",
       {2, 2, 2, 0}},
      {"no break", "xyz", {3}},
      {"only lfs", "\n\n", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Buffer b = Buffer::from_str(c.text);
    EXPECT_EQ(b.len_lines(), c.lens.size());
    EXPECT_EQ(b.line_lens(), c.lens);
    for (std::size_t i = 0; i < c.lens.size(); ++i) EXPECT_EQ(b.line_len_chars(i), c.lens[i]);
    // The index just past the last line is not clamped to that line; it reads as an empty one.
    EXPECT_EQ(b.line_len_chars(c.lens.size()), 0U);
    EXPECT_EQ(b.line(c.lens.size()), "");
  }
}

TEST(Buffer, PositionConversionsClamp) {
  const Buffer lf = Buffer::from_str("ab\n");
  // line() keeps the LF that line_len_chars leaves out.
  EXPECT_EQ(lf.line(0), "ab\n");
  EXPECT_EQ(lf.line(1), "");
  EXPECT_EQ(lf.offset_to_pos(3), (Pos{1, 0}));
  EXPECT_EQ(lf.pos_to_offset({0, 9}), 2U);
  EXPECT_EQ(lf.char_to_line(2), 0U);
  EXPECT_EQ(lf.char_to_line(3), 1U);
  EXPECT_EQ(lf.char_to_line(99), 1U);

  const Buffer crlf = Buffer::from_str("ab\r\ncd");
  EXPECT_EQ(crlf.len_lines(), 2U);
  EXPECT_EQ(crlf.pos_to_offset({0, 3}), 3U);  // between CR and LF
  EXPECT_EQ(crlf.offset_to_pos(3), (Pos{0, 3}));
  EXPECT_EQ(crlf.offset_to_pos(4), (Pos{1, 0}));
  EXPECT_EQ(crlf.pos_to_offset({7, 1}), 5U);  // the line clamps to the last
  EXPECT_EQ(crlf.pos_to_offset({7, 99}), 6U);
}

TEST(Buffer, SliceInsertDeleteClamp) {
  Buffer b = Buffer::from_str("abc");
  // A reversed range is empty rather than swapped, for slice and delete_range alike.
  EXPECT_EQ(b.slice(5, 2), "");
  EXPECT_EQ(b.slice(2, 1), "");
  EXPECT_EQ(b.slice(1, 99), "bc");
  b.delete_range(2, 1);
  EXPECT_EQ(b.text(), "abc");
  b.insert(99, "d");
  EXPECT_EQ(b.text(), "abcd");
  b.insert(1, "");
  EXPECT_EQ(b.text(), "abcd");
  // The end clamps to the length, 4, so just the last character goes.
  b.delete_range(3, 99);
  EXPECT_EQ(b.text(), "abc");
  b.delete_range(99, 100);
  EXPECT_EQ(b.text(), "abc");
  b.delete_range(0, 1);
  EXPECT_EQ(b.text(), "bc");
}

TEST(Buffer, ByteOffsets) {
  const Buffer b = Buffer::from_str(
      "a\xC3\xB1"
      "b");
  EXPECT_EQ(b.len_chars(), 3U);
  // One byte for the a and two for the second character put offset 2 at byte 3.
  EXPECT_EQ(b.char_to_byte(2), 3U);
  EXPECT_EQ(b.char_to_byte(99), 4U);
  EXPECT_EQ(b.char_at(1), U'\u00F1');
  const Buffer lines = Buffer::from_str("\xC3\xB1\nxy");
  EXPECT_EQ(lines.line_to_byte(1), 3U);
  EXPECT_EQ(lines.line_to_byte(2), 5U);  // the line count: the byte length
  EXPECT_EQ(lines.line_to_byte(99), 5U);
}

TEST(Buffer, SetTextAndReplaceAll) {
  Buffer b = Buffer::from_str("old\ntext");
  b.set_text("new");
  EXPECT_EQ(b.text(), "new");
  EXPECT_EQ(b.len_lines(), 1U);
  b.replace_all("a\nb\nc");
  EXPECT_EQ(b.len_lines(), 3U);
  b.set_text("");
  EXPECT_TRUE(b.is_empty());
}

// col is the caret column given to the call; start and prefix are the expected answer, with start
// a column too.
struct PrefixCase {
  std::string line;
  std::size_t col;
  std::size_t start;
  std::string prefix;
};

TEST(Buffer, CurrentWordPrefix) {
  const std::vector<PrefixCase> cases = {
      {"abc foo_1", 9, 4, "foo_1"},
      {"abc foo_1", 4, 4, ""},
      {"abc foo_1", 99, 4, "foo_1"},
      {"abc foo_1", 6, 4, "fo"},
      {"x+ab", 3, 2, "a"},
      {"\xC3\xB1u\xC3\xB1"
       "2",
       4, 0,
       "\xC3\xB1u\xC3\xB1"
       "2"},                             // letters in the Unicode sense
      {"a\xD9\xA3", 2, 0, "a\xD9\xA3"},  // Arabic-Indic digit three
      {"a-b\n", 99, 2, "b"},             // the LF is left out
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " @" + std::to_string(c.col));
    // The extra first line makes the tested line number 1, which would expose a start given as a
    // buffer offset: the word in "abc foo_1" starts at column 4 but at offset 10.
    const Buffer b = Buffer::from_str("first\n" + c.line);
    const auto [start, prefix] = b.current_word_prefix(1, c.col);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(prefix, c.prefix);
  }
  const Buffer b = Buffer::from_str("one");
  // A line out of range gives an empty prefix at 0; it does not fall back to the last line.
  EXPECT_EQ(b.current_word_prefix(5, 3), (std::pair<std::size_t, std::string>{0, ""}));
}

// Each input goes in through both from_str and insert, and text() must give the same repaired
// bytes. A truncated but so far valid sequence becomes one U+FFFD, while bytes that cannot start
// or continue a sequence become one each.
TEST(Buffer, InvalidUtf8IsRepairedWhereItEnters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                                  // truncated
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xE2\x82"
       "x",
       "\xEF\xBF\xBD"
       "x"},  // maximal subpart is one U+FFFD
  };
  for (const auto& c : cases) {
    Buffer b = Buffer::from_str(c.in);
    EXPECT_EQ(b.text(), c.out);
    b.set_text("");
    b.insert(0, c.in);
    EXPECT_EQ(b.text(), c.out);
  }
}

TEST(Buffer, IsACopyableValue) {
  Buffer a = Buffer::from_str("one\ntwo");
  Buffer b = a;
  b.insert(0, "x");
  EXPECT_EQ(a.text(), "one\ntwo");
  EXPECT_EQ(b.text(), "xone\ntwo");
}

// EXPECT_EXIT runs its statement in a child process, so the exit does not end the test run. Each
// index is the first one out of range for "ab", and the message on stderr must name the method.
TEST(NucleoDeathTest, OutOfRangeIndexIsABrokenInvariant) {
  const Nucleo n = Nucleo::from_str("ab");
  EXPECT_EXIT((void)n.char_at(2), testing::ExitedWithCode(101), "char_at");
  EXPECT_EXIT((void)n.slice(1, 3), testing::ExitedWithCode(101), "slice");
  EXPECT_EXIT((void)n.line_string(1), testing::ExitedWithCode(101), "line_string");
}

}  // namespace
