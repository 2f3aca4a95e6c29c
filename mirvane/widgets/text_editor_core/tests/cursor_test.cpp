/*
 * Checks how Cursor moves and selects over small buffers. A cursor is an optional anchor, a caret
 * and a preferred column: vertical moves aim for the preferred column, and horizontal ones reset
 * it to where the caret lands. The flag given to a move tells whether to extend the selection,
 * which plants or keeps the anchor, or to drop it. The later tests cover word and paragraph
 * selection and cursors left outside the text.
 */
#include "mirvane/widgets/text_editor_core/cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;

// The preferred column starts equal to the caret's, as after a horizontal move. Cases where the
// two differ build the Cursor by hand.
Cursor at(std::size_t line, std::size_t col) { return Cursor{std::nullopt, Pos{line, col}, col}; }

struct MoveCase {
  const char* name;
  std::string text;
  Cursor start;
  // A callable, because the page moves take a line count that the other moves lack.
  std::function<void(Cursor&, const Buffer&)> move;
  Pos caret;
  // Checked apart from the caret: after a move onto a short line the two differ.
  std::size_t preferred;
};

TEST(Cursor, Moves) {
  const std::string three = "hello\nab\nlonger line";
  const std::vector<MoveCase> cases = {
      {"left at origin",
       three,
       at(0, 0),
       [](Cursor& c, const Buffer& b) { c.move_left(b, false); },
       {0, 0},
       0},
      {"left at line start",
       three,
       at(2, 0),
       [](Cursor& c, const Buffer& b) { c.move_left(b, false); },
       {1, 2},
       2},
      {"left inside",
       three,
       at(0, 3),
       [](Cursor& c, const Buffer& b) { c.move_left(b, false); },
       {0, 2},
       2},
      {"left past the end steps from there",
       three,
       at(1, 7),
       [](Cursor& c, const Buffer& b) { c.move_left(b, false); },
       {1, 6},
       6},
      {"right at doc end",
       three,
       at(2, 11),
       [](Cursor& c, const Buffer& b) { c.move_right(b, false); },
       {2, 11},
       11},
      {"right at line end",
       three,
       at(0, 5),
       [](Cursor& c, const Buffer& b) { c.move_right(b, false); },
       {1, 0},
       0},
      {"right past line end",
       three,
       at(1, 9),
       [](Cursor& c, const Buffer& b) { c.move_right(b, false); },
       {2, 0},
       0},
      {"up on line 0",
       three,
       at(0, 3),
       [](Cursor& c, const Buffer& b) { c.move_up(b, false); },
       {0, 0},
       3},
      {"up keeps preferred",
       three,
       Cursor{std::nullopt, {2, 1}, 4},
       [](Cursor& c, const Buffer& b) { c.move_up(b, false); },
       {1, 2},
       4},
      {"down on last line",
       three,
       at(2, 3),
       [](Cursor& c, const Buffer& b) { c.move_down(b, false); },
       {2, 11},
       3},
      {"down limited",
       three,
       at(0, 4),
       [](Cursor& c, const Buffer& b) { c.move_down(b, false); },
       {1, 2},
       4},
      {"end",
       three,
       at(2, 0),
       [](Cursor& c, const Buffer& b) { c.move_end(b, false); },
       {2, 11},
       11},
      {"page up",
       three,
       Cursor{std::nullopt, {2, 9}, 9},
       [](Cursor& c, const Buffer& b) { c.move_page_up(b, false, 5); },
       {0, 5},
       9},
      {"page down",
       three,
       at(0, 4),
       [](Cursor& c, const Buffer& b) { c.move_page_down(b, false, 1); },
       {1, 2},
       4},
      {"page down clamps",
       three,
       at(0, 4),
       [](Cursor& c, const Buffer& b) { c.move_page_down(b, false, 99); },
       {2, 4},
       4},
      {"doc end",
       three,
       at(0, 0),
       [](Cursor& c, const Buffer& b) { c.move_doc_end(b, false); },
       {2, 11},
       11},
      {"doc end after lf",
       "ab\n",
       at(0, 0),
       [](Cursor& c, const Buffer& b) { c.move_doc_end(b, false); },
       {1, 0},
       0},
      {"word right inside word",
       "foo bar",
       at(0, 1),
       [](Cursor& c, const Buffer& b) { c.move_word_right(b, false); },
       {0, 4},
       4},
      {"word left to word start",
       "foo bar",
       at(0, 4),
       [](Cursor& c, const Buffer& b) { c.move_word_left(b, false); },
       {0, 0},
       0},
      {"word left over punctuation",
       "foo(bar",
       at(0, 7),
       [](Cursor& c, const Buffer& b) { c.move_word_left(b, false); },
       {0, 4},
       4},
      {"word right stops before lf",
       "foo  \nbar",
       at(0, 1),
       [](Cursor& c, const Buffer& b) { c.move_word_right(b, false); },
       {0, 5},
       5},
      {"word left at line start",
       "foo\nbar",
       at(1, 0),
       [](Cursor& c, const Buffer& b) { c.move_word_left(b, false); },
       {1, 0},
       0},
      {"word right before lf",
       "foo\nbar",
       at(0, 3),
       [](Cursor& c, const Buffer& b) { c.move_word_right(b, false); },
       {0, 3},
       3},
      {"word right to end",
       "foo",
       at(0, 0),
       [](Cursor& c, const Buffer& b) { c.move_word_right(b, false); },
       {0, 3},
       3},
      {"word moves on unicode letters",
       "\xC3\xB1o\xC3\xB1o x",
       at(0, 0),
       [](Cursor& c, const Buffer& b) { c.move_word_right(b, false); },
       {0, 5},
       5},
  };
  // The word moves in the table stay on their line: at a line start, word left does nothing, and
  // word right stops before the LF. Word right skips the rest of the word and the spaces after it,
  // so from 1 in "foo bar" it reaches 4.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Buffer b = Buffer::from_str(c.text);
    Cursor cur = c.start;
    c.move(cur, b);
    EXPECT_EQ(cur.caret, c.caret);
    EXPECT_EQ(cur.preferred_col, c.preferred);
    EXPECT_FALSE(cur.anchor.has_value());
  }
}

// Moving up on the first line puts the caret at column 0 but keeps 4 as the preferred column,
// which the move down then uses.
TEST(Cursor, UpThenDownReturnsToThePreferredColumn) {
  const Buffer b = Buffer::from_str("abcdef\nabcdefgh");
  Cursor c = at(0, 4);
  c.move_up(b, false);
  EXPECT_EQ(c.caret, (Pos{0, 0}));
  c.move_down(b, false);
  EXPECT_EQ(c.caret, (Pos{1, 4}));
}

// Home goes to the first non-blank column, and from there to column 0; from 0 it goes back. With
// four spaces of indent the caret goes 10, 4, 0, 4. Without indent the two stops coincide and the
// caret stays at 0.
TEST(Cursor, SmartHome) {
  const Buffer b = Buffer::from_str("    indented text\nplain\n   \n");
  Cursor c = at(0, 10);
  c.move_home(b, false);
  EXPECT_EQ(c.caret.col, 4U);
  c.move_home(b, false);
  EXPECT_EQ(c.caret.col, 0U);
  c.move_home(b, false);
  EXPECT_EQ(c.caret.col, 4U);
  EXPECT_EQ(c.preferred_col, 4U);
  Cursor plain = at(1, 3);
  plain.move_home(b, false);
  EXPECT_EQ(plain.caret.col, 0U);
  plain.move_home(b, false);
  EXPECT_EQ(plain.caret.col, 0U);
  Cursor blank = at(2, 1);
  blank.move_home(b, false);
  EXPECT_EQ(blank.caret.col, 3U);  // a line of only spaces: its end
  blank.move_home(b, false);
  EXPECT_EQ(blank.caret.col, 0U);
}

TEST(Cursor, ExtendPlantsOrKeepsTheAnchor) {
  const Buffer b = Buffer::from_str("abc\ndef");
  Cursor c = at(0, 1);
  // The anchor is planted where the caret stood before the move; later extending moves leave it
  // there.
  c.move_right(b, true);
  EXPECT_EQ(c.anchor, (Pos{0, 1}));
  EXPECT_EQ(c.caret, (Pos{0, 2}));
  EXPECT_TRUE(c.has_selection());
  c.move_down(b, true);
  EXPECT_EQ(c.anchor, (Pos{0, 1}));
  c.move_left(b, false);
  EXPECT_FALSE(c.anchor.has_value());
  // An extending move that goes nowhere leaves an anchor equal to the caret.
  Cursor origin = at(0, 0);
  // The anchor is planted even though the caret cannot move, so has_selection must compare the two
  // and not just look for an anchor.
  origin.move_left(b, true);
  EXPECT_EQ(origin.anchor, (Pos{0, 0}));
  EXPECT_FALSE(origin.has_selection());
  origin.move_left(b, false);
  EXPECT_FALSE(origin.anchor.has_value());
}

TEST(Cursor, SetCaretAndSelectionRange) {
  const Buffer b = Buffer::from_str("abc\nde");
  Cursor c;
  // The line clamps to 1 and the column then to the length of "de". The preferred column takes the
  // clamped 2, not the 9 asked for.
  c.set_caret(b, 9, 9);
  EXPECT_EQ(c.caret, (Pos{1, 2}));
  EXPECT_EQ(c.preferred_col, 2U);
  c.set_caret(b, 0, 9);
  EXPECT_EQ(c.caret, (Pos{0, 3}));
  // Without an anchor the range is empty, at the caret's offset.
  EXPECT_EQ(c.selection_range(b), (std::pair<std::size_t, std::size_t>{3, 3}));
  // The anchor lies after the caret, at offsets 5 and 1, and the range still comes out in
  // ascending order.
  const Cursor backwards{Pos{1, 1}, Pos{0, 1}, 1};
  EXPECT_EQ(backwards.selection_range(b), (std::pair<std::size_t, std::size_t>{1, 5}));
  const Cursor stale{Pos{7, 7}, Pos{0, 2}, 2};
  EXPECT_EQ(stale.selection_range(b), (std::pair<std::size_t, std::size_t>{2, 6}));
}

struct WordCase {
  const char* name;
  std::string text;
  Pos at;
  // Absent when nothing is selected and the caret is merely placed.
  std::optional<Pos> anchor;
  Pos caret;
};

// What stands before the position matters as well as what stands at it. At 1 in "a+=b" the word
// just before wins and a is selected, while in "(+=b" the whole punctuation run, 0 to 3, is. After
// trailing spaces a line end selects nothing, but the end of the text selects the spaces.
TEST(Cursor, SelectWord) {
  const std::vector<WordCase> cases = {
      {"empty buffer", "", {0, 0}, std::nullopt, {0, 0}},
      {"inside a word", "foo bar", {0, 5}, Pos{0, 4}, {0, 7}},
      {"space after a word selects the word", "foo bar", {0, 3}, Pos{0, 0}, {0, 3}},
      {"run of spaces", "a   b", {0, 2}, Pos{0, 1}, {0, 4}},
      {"punctuation run", "a+=b", {0, 1}, Pos{0, 0}, {0, 1}},
      {"punctuation after punctuation", "(+=b", {0, 1}, Pos{0, 0}, {0, 3}},
      {"line end after a space", "a \nb", {0, 2}, std::nullopt, {0, 2}},
      {"end of text after symbol", "a+", {0, 2}, Pos{0, 1}, {0, 2}},
      {"end of text after spaces", "x\nab  ", {1, 4}, Pos{1, 2}, {1, 4}},
      {"end of text after lf", "ab\n", {1, 0}, std::nullopt, {1, 0}},
      {"end of text after word", "ab", {0, 9}, Pos{0, 0}, {0, 2}},
      {"clamped line", "ab\ncd", {9, 1}, Pos{1, 0}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Buffer b = Buffer::from_str(c.text);
    const Cursor cur = Cursor::select_word(b, c.at.line, c.at.col);
    EXPECT_EQ(cur.anchor, c.anchor);
    EXPECT_EQ(cur.caret, c.caret);
    EXPECT_EQ(cur.preferred_col, c.caret.col);
  }
}

TEST(Cursor, SelectParagraph) {
  const Buffer b = Buffer::from_str("intro\n\none\ntwo\nthree\n  \t\nend");
  const Cursor empty = Cursor::select_paragraph(b, 1);
  EXPECT_EQ(empty.anchor, (Pos{1, 0}));
  EXPECT_EQ(empty.caret, (Pos{1, 0}));
  EXPECT_FALSE(empty.has_selection());
  const Cursor block = Cursor::select_paragraph(b, 3);
  EXPECT_EQ(block.anchor, (Pos{2, 0}));
  EXPECT_EQ(block.caret, (Pos{4, 5}));
  EXPECT_EQ(block.preferred_col, 5U);
  const Cursor spaces = Cursor::select_paragraph(b, 5);
  EXPECT_EQ(spaces.anchor, (Pos{5, 0}));
  EXPECT_EQ(spaces.caret, (Pos{5, 3}));
  const Cursor last = Cursor::select_paragraph(b, 99);
  EXPECT_EQ(last.anchor, (Pos{6, 0}));
  EXPECT_EQ(last.caret, (Pos{6, 3}));
  const Cursor first = Cursor::select_paragraph(b, 0);
  EXPECT_EQ(first.anchor, (Pos{0, 0}));
  EXPECT_EQ(first.caret, (Pos{0, 5}));
}

}  // namespace

namespace {

// Cursors left anywhere, however far out, only ever get clamped answers.
TEST(Cursor, FarOutCursorsStayDefined) {
  const Buffer b = Buffer::from_str("ab\ncd");
  // Adding to such a line or column would wrap to a small number and land the caret near the start
  // of the text.
  const std::size_t far = SIZE_MAX;
  for (const Pos p : {Pos{far, far}, Pos{far - 1, far}, Pos{std::size_t{1} << 40, far}}) {
    Cursor c{p, p, far};
    // Both ends clamp to offset 5, the length of the text, which leaves an empty range.
    EXPECT_EQ(c.selection_range(b), (std::pair<std::size_t, std::size_t>{5, 5}));
    Cursor down = c;
    down.move_down(b, false);
    // The line is left as it was, not pulled back into the text; a later query clamps it.
    EXPECT_EQ(down.caret.line, p.line);  // no wrap-around to line 0
    Cursor right = c;
    right.move_right(b, false);
    // The exact line is left open; it only must not become smaller.
    EXPECT_GE(right.caret.line, p.line);
    Cursor page = c;
    // The page size is as extreme as the line, so their sum would overflow. The caret must end on
    // the last line, at its end.
    page.move_page_down(b, false, far);
    EXPECT_EQ(page.caret, (Pos{1, 2}));
    Cursor word = c;
    word.move_word_left(b, true);
    // Word left starts from the clamped position, the end of "cd", and goes to the start of that
    // word.
    EXPECT_EQ(word.caret, (Pos{1, 0}));
    const Cursor w = Cursor::select_word(b, p.line, p.col);
    EXPECT_EQ(w.caret, (Pos{1, 2}));
    const Cursor paragraph = Cursor::select_paragraph(b, p.line);
    EXPECT_EQ(paragraph.caret, (Pos{1, 2}));
  }
}

}  // namespace
