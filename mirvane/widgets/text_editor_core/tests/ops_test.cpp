/*
 * Runs each editing operation on a small buffer and cursor, compares the text, caret and anchor it
 * leaves, and then undoes and reapplies the returned delta. Wrappers give the operations one
 * callable shape, so tables of rows can share a single runner. An operation either returns a delta
 * or returns none and leaves text and cursor untouched. The closing test feeds the same wrappers
 * seeded random texts and cursors, including positions far outside the text. Columns count
 * characters, so a two-byte letter moves the caret by one.
 */
#include "mirvane/widgets/text_editor_core/ops.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {
// Its own names: compiled beside other test files, whose helpers share
// names with these.
namespace ops_cases {

namespace ops = mirvane::widgets::text_editor_core::ops;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;
using ops::EditDelta;

// A caret without a selection. The third field repeats the caret column.
Cursor at(std::size_t line, std::size_t col) { return Cursor{std::nullopt, Pos{line, col}, col}; }
// The anchor comes first and the caret second, so an anchor beyond the caret makes a backwards
// selection, as in sel({0, 3}, {0, 1}).
Cursor sel(Pos anchor, Pos caret) { return Cursor{anchor, caret, caret.col}; }

using Op = std::function<std::optional<EditDelta>(Buffer&, Cursor&)>;

// One table row, filled by position, so the order of the fields matters. When `after` is empty the
// runner returns before it reads `caret` and `anchor`, which is why such rows leave both as {}.
struct OpCase {
  const char* name;
  std::string text;
  Cursor cursor;
  Op op;
  std::optional<std::string> after;  // none: no delta expected
  Pos caret;
  std::optional<Pos> anchor;
};

// Runs the case, then checks the undo contract: undo restores the text and
// cursor from before, apply restores those from after.
void run_case(const OpCase& c) {
  // All rows fail on the same few lines, so the trace is what tells which row a failure belongs
  // to.
  SCOPED_TRACE(c.name);
  Buffer b = Buffer::from_str(c.text);
  Cursor cur = c.cursor;
  // The operation works on copies. c.text and c.cursor stay as they were and serve as the expected
  // state for undo.
  const auto delta = c.op(b, cur);
  // Without a delta there is nothing to undo, so the operation must not have moved the caret or
  // dropped the anchor either.
  if (!c.after) {
    EXPECT_FALSE(delta.has_value());
    EXPECT_EQ(b.text(), c.text);
    EXPECT_EQ(cur, c.cursor);
    return;
  }
  // Stops this row before the optional is dereferenced. The assertion returns from run_case alone,
  // so the calling loop goes on with the next row.
  ASSERT_TRUE(delta.has_value());
  EXPECT_EQ(b.text(), *c.after);
  EXPECT_EQ(cur.caret, c.caret);
  EXPECT_EQ(cur.anchor, c.anchor);
  // The delta carries the cursors from both sides of the edit, and these must match the row's
  // starting cursor and the live one.
  EXPECT_EQ(delta->cursor_before, c.cursor);
  EXPECT_EQ(delta->cursor_after, cur);
  // A default cursor goes in, so the expected position can come only from the delta and not from a
  // leftover value.
  Cursor undo_cursor;
  delta->undo(b, undo_cursor);
  EXPECT_EQ(b.text(), c.text);
  EXPECT_EQ(undo_cursor, c.cursor);
  Cursor redo_cursor;
  // Reapplying needs the text from before the edit, which the undo above has just put back into
  // the same buffer.
  delta->apply(b, redo_cursor);
  EXPECT_EQ(b.text(), *c.after);
  EXPECT_EQ(redo_cursor, cur);
}

// replace_selection returns a plain delta even when nothing changes, so it is wrapped in an
// optional to fit Op. The text is captured by value because the lambda outlives the parameter.
Op replace(std::string t) {
  return [t](Buffer& b, Cursor& c) { return std::optional(ops::replace_selection(b, c, t)); };
}
const Op kBack = [](Buffer& b, Cursor& c) { return ops::delete_backward(b, c); };
const Op kForward = [](Buffer& b, Cursor& c) { return ops::delete_forward(b, c); };
// Word deletion stays within its line: at column 0 it returns none, where kBack would join the
// lines. From column 6 of "foo   bar" it takes the spaces and the word before them in one go.
const Op kWordBack = [](Buffer& b, Cursor& c) { return ops::delete_word_backward(b, c); };
// Takes the rest of the word and the spaces after it, so from column 1 of "foo bar" it removes "oo
// " and leaves "fbar". Before an LF it returns none, while kForward removes the LF.
const Op kWordForward = [](Buffer& b, Cursor& c) { return ops::delete_word_forward(b, c); };
// With a selection inside one line the unit replaces it, and with one across lines each touched
// line is indented. That includes a last line where the selection ends at column 0, which the
// comment toggle leaves out.
Op tab(bool spaces, std::size_t width) {
  return [=](Buffer& b, Cursor& c) {
    return std::optional(ops::indent_or_insert_tab(b, c, spaces, width));
  };
}
// Removes at most `width` leading spaces, or one leading tab, so six spaces at width 4 leave two.
// Indentation of the other kind gives no delta, and neither does a width of 0.
Op shift_tab(bool spaces, std::size_t width) {
  return [=](Buffer& b, Cursor& c) { return ops::dedent(b, c, spaces, width); };
}
// Prefixes are removed only if all non-blank lines in the range have one; otherwise each of those
// lines gets one, even where it already has it. That makes the toggle reversible: "// b" becomes
// "// // b" beside an uncommented line, and the next toggle brings it back.
Op comment(std::string prefix) {
  return [prefix](Buffer& b, Cursor& c) { return ops::toggle_line_comment(b, c, prefix); };
}
// Enter inserts at least a line break, so it has a delta even in an empty text and is wrapped like
// replace.
const Op kEnter = [](Buffer& b, Cursor& c) {
  return std::optional(ops::insert_newline_auto_indent(b, c));
};
const Op kUp = [](Buffer& b, Cursor& c) { return ops::move_line_up(b, c); };
const Op kDown = [](Buffer& b, Cursor& c) { return ops::move_line_down(b, c); };
const Op kDup = [](Buffer& b, Cursor& c) { return std::optional(ops::duplicate_line(b, c)); };

TEST(Ops, ReplaceAndDelete) {
  // Deleting across a line break places the caret where the lines meet: removing the LF before "d"
  // in "a\nb\nc\nd" moves it from {3, 0} to {2, 1}, the old end of "c". A selection takes priority
  // over the single character and works in both directions. If anchor and caret coincide, the
  // selection counts as absent, so backspace still removes one character.
  const std::vector<OpCase> cases = {
      {"type at caret", "ac", at(0, 1), replace("b"), "abc", {0, 2}, std::nullopt},
      {"replace selection",
       "hello world",
       sel({0, 6}, {0, 11}),
       replace("you"),
       "hello you",
       {0, 9},
       std::nullopt},
      {"replace backwards selection",
       "abcd",
       sel({0, 3}, {0, 1}),
       replace("X"),
       "aXd",
       {0, 2},
       std::nullopt},
      {"empty replace drops anchor",
       "ab",
       sel({0, 1}, {0, 1}),
       replace(""),
       "ab",
       {0, 1},
       std::nullopt},
      {"paste with lines", "ab", at(0, 1), replace("1\n2"), "a1\n2b", {1, 1}, std::nullopt},
      {"backspace at origin", "ab", at(0, 0), kBack, std::nullopt, {}, {}},
      {"backspace joins lines", "a\nb\nc\nd", at(3, 0), kBack, "a\nb\ncd", {2, 1}, std::nullopt},
      {"backspace with empty selection",
       "ab",
       sel({0, 2}, {0, 2}),
       kBack,
       "a",
       {0, 1},
       std::nullopt},
      {"backspace deletes selection",
       "abcd",
       sel({0, 1}, {0, 3}),
       kBack,
       "ad",
       {0, 1},
       std::nullopt},
      {"backspace multibyte", "a\xC3\xB1", at(0, 2), kBack, "a", {0, 1}, std::nullopt},
      {"delete at end", "ab", at(0, 2), kForward, std::nullopt, {}, {}},
      {"delete joins next line", "ab\ncd", at(0, 2), kForward, "abcd", {0, 2}, std::nullopt},
      {"delete selection", "abcd", sel({0, 3}, {0, 1}), kForward, "ad", {0, 1}, std::nullopt},
      {"word back at line start", "ab\ncd", at(1, 0), kWordBack, std::nullopt, {}, {}},
      {"word back inside word", "foo barbaz", at(0, 7), kWordBack, "foo baz", {0, 4}, std::nullopt},
      {"word back over spaces", "foo   bar", at(0, 6), kWordBack, "bar", {0, 0}, std::nullopt},
      {"word forward before lf", "ab\ncd", at(0, 2), kWordForward, std::nullopt, {}, {}},
      {"word forward inside word", "foo bar", at(0, 1), kWordForward, "fbar", {0, 1}, std::nullopt},
      {"word forward at end", "ab", at(0, 2), kWordForward, std::nullopt, {}, {}},
  };
  for (const auto& c : cases) run_case(c);
}

TEST(Ops, DeleteForwardKeepsTheCursor) {
  Buffer b = Buffer::from_str("ab\ncd");
  Cursor c = at(0, 2);
  const auto d = ops::delete_forward(b, c);
  ASSERT_TRUE(d);
  // The removed text lies after the caret, so the caret does not move and both stored cursors are
  // equal. The position 2 is that of the LF, behind "a" and "b".
  EXPECT_EQ(d->cursor_after, d->cursor_before);
  EXPECT_EQ(d->removed, "\n");
  EXPECT_EQ(d->pos, 2U);
}

TEST(Ops, ReplaceWithNothingGivesAnEmptyDelta) {
  Buffer b = Buffer::from_str("ab");
  Cursor c = sel({0, 1}, {0, 1});
  // Text stays the same but the cursor does not: the empty selection's anchor is cleared, so a
  // delta is returned even though it removes and inserts nothing.
  const EditDelta d = ops::replace_selection(b, c, "");
  EXPECT_TRUE(d.removed.empty());
  EXPECT_TRUE(d.inserted.empty());
  EXPECT_FALSE(c.anchor.has_value());
}

TEST(Ops, ReplaceRepairsInvalidUtf8BeforeCountingIt) {
  Buffer b = Buffer::from_str("ab");
  Cursor c = at(0, 1);
  // Neither byte can occur in UTF-8, and each becomes its own three-byte replacement character.
  // The caret moves from 1 to 3 because two characters were inserted; counting the six repaired
  // bytes would put it at 7.
  const EditDelta d = ops::replace_selection(b, c, "\xFF\xFE");
  EXPECT_EQ(d.inserted, "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(b.text(),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(c.caret, (Pos{0, 3}));
}

TEST(Ops, BlockEdits) {
  const std::string five = "l0\nl1\nab\ncd\nef\nl5";
  // Indenting shifts both ends of the selection with their lines, so anchor {2, 1} becomes {2, 5}
  // and caret {4, 0} becomes {4, 4}. In the three-line dedent both ends drop from column 5 to 1,
  // although the middle line had nothing to lose. The comment toggle drops the anchor and keeps
  // the caret's column unless the line has become too short: column 6 of "// abc" turns into 3,
  // the length of "abc". It also takes away one space after the prefix if there is one.
  const std::vector<OpCase> cases = {
      {"tab inserts unit", "ab", at(0, 1), tab(true, 4), "a    b", {0, 5}, std::nullopt},
      {"tab with tabs", "ab", at(0, 1), tab(false, 4), "a\tb", {0, 2}, std::nullopt},
      {"tab replaces one-line selection",
       "abcd",
       sel({0, 1}, {0, 3}),
       tab(true, 2),
       "a  d",
       {0, 3},
       std::nullopt},
      {"tab indents block to column 0 line",
       five,
       sel({2, 1}, {4, 0}),
       tab(true, 4),
       "l0\nl1\n    ab\n    cd\n    ef\nl5",
       {4, 4},
       Pos{2, 5}},
      {"tab indents upward selection",
       "a\nb",
       sel({1, 1}, {0, 0}),
       tab(false, 4),
       "\ta\n\tb",
       {0, 1},
       Pos{1, 2}},
      {"dedent two spaces", "  ab", at(0, 3), shift_tab(true, 4), "ab", {0, 1}, std::nullopt},
      {"dedent at most width",
       "      ab",
       at(0, 8),
       shift_tab(true, 4),
       "  ab",
       {0, 4},
       std::nullopt},
      {"dedent spaces on tab line", "\tab", at(0, 1), shift_tab(true, 4), std::nullopt, {}, {}},
      {"dedent tab leaves spaces",
       "\t  ab",
       at(0, 4),
       shift_tab(false, 4),
       "  ab",
       {0, 3},
       std::nullopt},
      {"dedent tabs on space line", "  ab", at(0, 2), shift_tab(false, 4), std::nullopt, {}, {}},
      {"dedent width 0", "  ab", at(0, 2), shift_tab(true, 0), std::nullopt, {}, {}},
      {"dedent block averages",
       "    a\nb\n    c",
       sel({0, 5}, {2, 5}),
       shift_tab(true, 4),
       "a\nb\nc",
       {2, 1},
       Pos{0, 1}},
      {"dedent with empty anchor keeps it",
       "  a\n  b",
       sel({1, 2}, {1, 2}),
       shift_tab(true, 4),
       "  a\nb",
       {1, 0},
       Pos{1, 0}},
      {"comment adds after indentation",
       "  a\n\n  // b",
       sel({0, 0}, {2, 3}),
       comment("//"),
       "  // a\n\n  // // b",
       {2, 3},
       std::nullopt},
      {"comment removes",
       "  // a\n\n  // // b",
       sel({0, 0}, {2, 3}),
       comment("//"),
       "  a\n\n  // b",
       {2, 3},
       std::nullopt},
      {"comment without space after prefix",
       "//a\n// b",
       sel({0, 0}, {1, 1}),
       comment("//"),
       "a\nb",
       {1, 1},
       std::nullopt},
      {"comment single line at caret",
       "x = 1\ny",
       at(0, 2),
       comment("#"),
       "# x = 1\ny",
       {0, 2},
       std::nullopt},
      {"comment stops before column 0",
       five,
       sel({2, 0}, {5, 0}),
       comment("//"),
       "l0\nl1\n// ab\n// cd\n// ef\nl5",
       {5, 0},
       std::nullopt},
      {"comment of blank lines",
       "  \n\n",
       sel({0, 0}, {2, 0}),
       comment("//"),
       std::nullopt,
       {},
       {}},
      {"comment empty prefix", "a", at(0, 0), comment(""), std::nullopt, {}, {}},
      {"comment keeps crlf",
       "a\r\nb",
       sel({0, 0}, {1, 1}),
       comment("--"),
       "-- a\r\n-- b",
       {1, 1},
       std::nullopt},
      {"comment caret column clamps",
       "// abc",
       at(0, 6),
       comment("//"),
       "abc",
       {0, 3},
       std::nullopt},
  };
  for (const auto& c : cases) run_case(c);
}

TEST(Ops, LineEdits) {
  // The caret travels with the moved line, or to the copy when duplicating. Lines that both have a
  // terminator keep their own, so "a\nb\rc" becomes "b\ra\nc". If the lower one is last and has
  // none, the upper line's terminator ends up between them, and the text still ends without one. A
  // lone CR counts as a line break here, unlike in the highlighter's line splitter. Enter copies
  // the full indentation even with the caret in front of it, which is why "\t x" gains a second
  // "\t " and the caret lands on column 2.
  const std::vector<OpCase> cases = {
      {"enter copies indentation",
       "    ab",
       at(0, 5),
       kEnter,
       "    a\n    b",
       {1, 4},
       std::nullopt},
      {"enter with tabs at line start",
       "\t x",
       at(0, 0),
       kEnter,
       "\n\t \t x",
       {1, 2},
       std::nullopt},
      {"enter replaces selection", "ab", sel({0, 0}, {0, 2}), kEnter, "\n", {1, 0}, std::nullopt},
      {"line up on line 0", "a\nb", at(0, 0), kUp, std::nullopt, {}, {}},
      {"line down on last line", "a\nb", at(1, 0), kDown, std::nullopt, {}, {}},
      {"line up", "a\nbb\nc", at(1, 2), kUp, "bb\na\nc", {0, 2}, std::nullopt},
      {"line up limits column", "a\nbb\nc", at(2, 1), kUp, "a\nc\nbb", {1, 1}, std::nullopt},
      {"line down", "aa\nb\nc", sel({0, 0}, {0, 2}), kDown, "b\naa\nc", {1, 2}, std::nullopt},
      {"line down onto last without lf",
       "a\nb\nlast",
       at(1, 1),
       kDown,
       "a\nlast\nb",
       {2, 1},
       std::nullopt},
      {"line up of last without lf", "a\nlast", at(1, 2), kUp, "last\na", {0, 2}, std::nullopt},
      {"line down keeps crlf", "a\r\nb", at(0, 0), kDown, "b\r\na", {1, 0}, std::nullopt},
      {"line down keeps cr", "a\rb", at(0, 0), kDown, "b\ra", {1, 0}, std::nullopt},
      {"line down over cr line", "a\nb\rc", at(0, 0), kDown, "b\ra\nc", {1, 0}, std::nullopt},
      {"duplicate", "ab\ncd", at(0, 1), kDup, "ab\nab\ncd", {1, 1}, std::nullopt},
      {"duplicate last without lf",
       "ab\ncd",
       sel({1, 0}, {1, 2}),
       kDup,
       "ab\ncd\ncd",
       {2, 2},
       std::nullopt},
      {"duplicate empty text", "", at(0, 0), kDup, "\n", {1, 0}, std::nullopt},
  };
  for (const auto& c : cases) run_case(c);
}

TEST(Ops, SwapLinesText) {
  const Buffer b = Buffer::from_str("one\ntwo\nthree");
  EXPECT_FALSE(ops::swap_lines_text(b, 2).has_value());
  const auto mid = ops::swap_lines_text(b, 0);
  ASSERT_TRUE(mid);
  // The tuple holds the current text of both lines, the position where it starts and the swapped
  // text. The buffer is const, so applying the swap is up to the caller.
  EXPECT_EQ(*mid,
            std::make_tuple(std::string("one\ntwo\n"), std::size_t{0}, std::string("two\none\n")));
  const auto last = ops::swap_lines_text(b, 1);
  ASSERT_TRUE(last);
  // "one\n" puts the start at 4. The last line has no LF, so the one after "two" moves between the
  // swapped lines, and old and new text are both nine characters long.
  EXPECT_EQ(*last,
            std::make_tuple(std::string("two\nthree"), std::size_t{4}, std::string("three\ntwo")));
}

TEST(Ops, IndentStr) {
  EXPECT_EQ(ops::indent_str(true, 3), "   ");
  // A tab unit is a single tab whatever the width.
  EXPECT_EQ(ops::indent_str(false, 3), "\t");
  EXPECT_EQ(ops::indent_str(true, 0), "");
}

// Random operations from random (often stale) cursors on random texts: the
// undo contract must hold for every delta, and a missing delta must mean
// nothing changed.
TEST(Ops, UndoContractHoldsForRandomEdits) {
  const std::vector<Op> all = {replace("x"),
                               replace("\n  "),
                               replace(""),
                               kBack,
                               kForward,
                               kWordBack,
                               kWordForward,
                               tab(true, 2),
                               tab(false, 4),
                               shift_tab(true, 2),
                               shift_tab(false, 4),
                               comment("//"),
                               kEnter,
                               kUp,
                               kDown,
                               kDup};
  // Space and LF appear twice to make indentation and line breaks more frequent. The one non-ASCII
  // letter, two bytes long, exposes any mix-up of bytes and characters, and CR followed by LF can
  // come up by chance.
  const std::u32string alphabet = U"ab _/\t \n\n\r\u00F1";
  // The fixed seed repeats the same rounds on each run with a given standard library; the
  // distributions may map the generator's output differently in another.
  std::mt19937 rng(5);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    const std::size_t len = std::uniform_int_distribution<std::size_t>(0, 30)(rng);
    for (std::size_t i = 0; i < len; ++i) {
      const char32_t ch =
          alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
      // The one letter of the alphabet that does not fit in a single UTF-8 byte; the cast in the
      // other branch is valid only for ASCII.
      if (ch == U'\u00F1') {
        text += "\xC3\xB1";
      } else {
        text.push_back(static_cast<char>(ch));
      }
    }
    // Mostly small coordinates, now and then absurd ones.
    const std::size_t far[] = {SIZE_MAX, SIZE_MAX - 1, std::size_t{1} << 40};
    // Nine of the twelve draws give 0 to 8, and the other three pick from `far`: 10 gives far[1],
    // which is SIZE_MAX - 1. At the top of the range, adding even 1 or 2 to a coordinate without
    // clamping it first would wrap around.
    auto coord = [&] {
      const std::size_t k = std::uniform_int_distribution<std::size_t>(0, 11)(rng);
      return k < 9 ? k : far[k - 9];
    };
    // The third field is drawn separately, so it can disagree with the caret column, and undo has
    // to restore it too. Braces evaluate the draws from left to right, which keeps their order
    // fixed.
    Cursor start{std::nullopt, Pos{coord(), coord()}, coord()};
    if (rng() % 2) start.anchor = Pos{coord(), coord()};
    const auto& op = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
    Buffer b = Buffer::from_str(text);
    Cursor c = start;
    const auto d = op(b, c);
    SCOPED_TRACE(testing::Message() << "round " << round << " text '" << text << "'");
    // This also covers operations that clamp a stale cursor while they work: if they end up with
    // no edit, the original cursor must still be there.
    if (!d) {
      EXPECT_EQ(b.text(), text);
      EXPECT_EQ(c, start);
      continue;
    }
    const std::string after = b.text();
    Cursor u;
    d->undo(b, u);
    // A failed assertion ends the whole test, because reapplying the delta to a wrongly restored
    // text would only add follow-on failures.
    ASSERT_EQ(b.text(), text);
    ASSERT_EQ(u, start);
    Cursor r;
    d->apply(b, r);
    ASSERT_EQ(b.text(), after);
    ASSERT_EQ(r, c);
  }
}

}  // namespace ops_cases
}  // namespace
