/*
 * Checks a rope's answers about lines, characters and bytes against values worked out by hand or
 * against the plain string it was built from. Short texts pin down what counts as a line break and
 * how offsets convert; texts of thousands of bytes spread over several chunks, so that breaks,
 * edits and iteration have to work across chunk seams. After edits the tests call check_invariants
 * as well as comparing results, because a wrong tree can still give a right answer to one query.
 */
#include "platform/rope/rope.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::rope::Rope;

// Collects lines through the Lines cursor, which refills l until next returns false. A text that
// ends in a break gives a last empty string, and an empty text gives one empty line.
std::vector<std::string> all_lines(const Rope& r) {
  std::vector<std::string> out;
  Rope::Lines lines(r);
  std::string l;
  while (lines.next(l)) out.push_back(l);
  return out;
}

// Each expected line keeps its own break, so the lines joined together give text back.
struct BreakCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;
};

TEST(Rope, LinesBreakAtEveryKindOfBreak) {
  // Literals are split before b because a hex escape would otherwise take it as one more digit.
  // The last case shares lead bytes with NEL, LS and PS but must not break.
  const std::vector<BreakCase> cases = {
      {"empty", "", {""}},
      {"no break", "abc", {"abc"}},
      {"lf", "a\nb", {"a\n", "b"}},
      {"trailing lf", "a\n", {"a\n", ""}},
      {"vt", "a\vb", {"a\v", "b"}},
      {"ff", "a\fb", {"a\f", "b"}},
      {"cr", "a\rb", {"a\r", "b"}},
      {"crlf is one", "a\r\nb", {"a\r\n", "b"}},
      {"lf cr is two", "a\n\rb", {"a\n", "\r", "b"}},
      {"cr cr lf", "\r\r\n", {"\r", "\r\n", ""}},
      {"nel",
       "a\xC2\x85"
       "b",
       {"a\xC2\x85", "b"}},
      {"ls",
       "a\xE2\x80\xA8"
       "b",
       {"a\xE2\x80\xA8", "b"}},
      {"ps",
       "a\xE2\x80\xA9"
       "b",
       {"a\xE2\x80\xA9", "b"}},
      {"other C2 and E2 chars",
       "\xC2\xA9\xE2\x80\xA6\xE2\x82\xA8",
       {"\xC2\xA9\xE2\x80\xA6\xE2\x82\xA8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rope r(c.text);
    EXPECT_EQ(r.len_lines(), c.lines.size());
    EXPECT_EQ(all_lines(r), c.lines);
    // Lookup by index must agree with the cursor used just above.
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(r.line(i), c.lines[i]);
    EXPECT_TRUE(r.check_invariants());
  }
}

TEST(Rope, CrLfAcrossAChunkSeamIsOneBreak) {
  // Build a CR at the end of one chunk and a LF at the start of the next by
  // inserting each half into a long text.
  std::string big(3000, 'x');
  Rope r(big);
  r.insert(1500, "\n");
  r.insert(1500, "\r");
  EXPECT_EQ(r.len_lines(), 2U);
  EXPECT_EQ(r.line_to_char(1), 1502U);
  EXPECT_EQ(r.char_to_line(1501), 0U);  // between CR and LF
  EXPECT_EQ(r.char_to_line(1502), 1U);
  // Try every seam position for the pair.
  for (std::size_t at = 0; at < 2000; at += 37) {
    Rope s(big);
    s.insert(at, "\r\n");
    s.remove(at + 1, at + 2);  // now a lone CR
    EXPECT_EQ(s.len_lines(), 2U);
    s.insert(at + 1, "\n");
    EXPECT_EQ(s.len_lines(), 2U) << at;
    EXPECT_EQ(s.line_to_char(1), at + 2) << at;
    EXPECT_EQ(s.line_to_byte(1), at + 2) << at;
    s.remove(at, at + 1);  // the LF stays alone
    EXPECT_EQ(s.len_lines(), 2U);
    EXPECT_EQ(s.line_to_char(1), at + 1);
    EXPECT_TRUE(s.check_invariants());
  }
}

TEST(Rope, CrLfSplitByTheChunkCutIsOneBreak) {
  // A text of 3000 bytes is cut into four chunks of 750: the pair sits on
  // the first cut.
  std::string text(3000, 'x');
  text[749] = '\r';
  text[750] = '\n';
  Rope r(text);
  ASSERT_TRUE(r.check_invariants());
  EXPECT_EQ(r.len_lines(), 2U);
  EXPECT_EQ(r.line_to_char(1), 751U);
  EXPECT_EQ(r.line_to_byte(1), 751U);
  EXPECT_EQ(r.char_to_line(750), 0U);
  EXPECT_EQ(r.char_to_line(751), 1U);
  EXPECT_EQ(all_lines(r).size(), 2U);
  EXPECT_EQ(r.line(0).size(), 751U);
  r.remove(749, 750);  // the LF alone
  EXPECT_EQ(r.len_lines(), 2U);
  EXPECT_EQ(r.line_to_char(1), 750U);
  r.insert(749, "\r");  // pair again, now inside or across leaves
  EXPECT_EQ(r.len_lines(), 2U);
  EXPECT_EQ(r.line_to_char(1), 751U);
  // CR, y, LF: two separate breaks, hence three lines.
  r.insert(750, "y");  // tears the pair apart
  EXPECT_EQ(r.len_lines(), 3U);
  EXPECT_TRUE(r.check_invariants());
}

TEST(Rope, ConversionsOnMultiByteText) {
  const Rope r(
      "a\xC3\xB1"
      "b\n\xE2\x82\xAC\xF0\x9F\x98\x80");  // a ñ b LF € 😀
  EXPECT_EQ(r.len_chars(), 6U);
  EXPECT_EQ(r.len_bytes(), 12U);
  // Byte offset of each character, then the total: widths 1, 2, 1, 1, 3 and 4 add up to 12. The
  // loop includes the end position, which both conversions must accept.
  const std::vector<std::size_t> bytes = {0, 1, 3, 4, 5, 8, 12};
  for (std::size_t c = 0; c < bytes.size(); ++c) {
    EXPECT_EQ(r.char_to_byte(c), bytes[c]);
    EXPECT_EQ(r.byte_to_char(bytes[c]), c);
  }
  EXPECT_EQ(r.char_at(1), U'\u00F1');
  EXPECT_EQ(r.char_at(4), U'\u20AC');
  EXPECT_EQ(r.char_at(5), U'\U0001F600');
  EXPECT_EQ(r.line_to_char(1), 4U);
  EXPECT_EQ(r.line_to_byte(1), 5U);
  EXPECT_EQ(r.line_to_char(2), 6U);  // one past the last line: the totals
  EXPECT_EQ(r.line_to_byte(2), 12U);
  EXPECT_EQ(r.slice(1, 5),
            "\xC3\xB1"
            "b\n\xE2\x82\xAC");
}

TEST(Rope, LargeInsertAndRemoveKeepTheTreeBalanced) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  Rope r;
  r.insert(0, text);
  EXPECT_TRUE(r.check_invariants());
  EXPECT_EQ(r.len_lines(), 20001U);
  EXPECT_EQ(r.to_string(), text);
  r.insert(r.line_to_char(10000), text);
  EXPECT_TRUE(r.check_invariants());
  EXPECT_EQ(r.len_lines(), 40001U);
  // Leaves the first five characters, "line ", and the last five, "9999" with its LF, which join
  // into one line.
  r.remove(5, r.len_chars() - 5);
  EXPECT_TRUE(r.check_invariants());
  EXPECT_EQ(r.to_string(), "line 9999\n");
  r.remove(0, r.len_chars());
  EXPECT_TRUE(r.check_invariants());
  EXPECT_EQ(r.len_chars(), 0U);
  EXPECT_EQ(r.len_lines(), 1U);
}

TEST(Rope, CopiesAreIndependent) {
  Rope a(std::string(5000, 'a'));
  Rope b = a;
  b.insert(0, "b");
  EXPECT_EQ(a.len_chars(), 5000U);
  EXPECT_EQ(b.len_chars(), 5001U);
  Rope c = std::move(b);
  EXPECT_EQ(c.char_at(0), U'b');
  a = c;
  EXPECT_EQ(a.to_string(), c.to_string());
  EXPECT_TRUE(a.check_invariants());
}

TEST(Rope, ChunksConcatenateToTheText) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "\xC3\xB1\r\n";
  const Rope r(text);
  Rope::Chunks chunks(r);
  std::string joined;
  std::string_view chunk;
  std::size_t n = 0;
  // Two-byte characters and CR LF pairs fill 12000 bytes; the count of chunks proves that the join
  // really crossed a seam.
  while (chunks.next(chunk)) {
    joined.append(chunk);
    ++n;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(n, 1U);
  EXPECT_EQ(all_lines(r).size(), 3001U);
}

}  // namespace
