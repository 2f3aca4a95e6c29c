/*
 * Sends key events to an editor and compares its text, carets and selections with the expected
 * ones, all written in one marked string. In that string "|" is the primary caret, "^" an extra
 * caret and "<" the other end of a selection. with_marks builds the state, apply_key or
 * apply_key_with_clipboard runs the key, and marks writes the state back for comparison. Later
 * tests look at what the table cannot show: undo entries, recorded tree edits, wrapped rows, and
 * random typing against a simple model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor/tests/marks_p.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
using mirvane::clipboard::MemClipboard;
using mirvane::input::KeyEvent;
using mirvane::input::KeyState;
using mirvane::input::NamedKey;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;
using mirvane::widgets::text_editor_core::find::FindQuery;
using st::EditorOptions;
using st::EditorState;
using namespace st::detail;

EditorOptions one_line() {
  EditorOptions o;
  o.single_line = true;
  return o;
}

EditorOptions no_pairs() {
  EditorOptions o;
  o.auto_pairs = false;
  return o;
}

KeyEvent released(KeyEvent e) {
  e.state = KeyState::Released;
  return e;
}

// No text and an empty text are different inputs, so the text is optional; the table expects both
// to do nothing.
KeyEvent key_with_text(KeyEvent e, std::optional<std::string> text) {
  e.text = std::move(text);
  return e;
}

// One row of the table: a marked text, a key, and what must come out. The code is 0 when the text
// changed, 1 when the key was used without changing the text, and 2 when it did nothing.
struct KeyCase {
  const char* name;
  const char* before;
  KeyEvent key;
  std::uint8_t code;
  const char* after;
  // 1 for an edit and 0 otherwise: a key that edits raises the version once, even with several
  // cursors.
  std::uint64_t version_step;
  EditorOptions options = {};
  // Null leaves the clipboard untouched, while "" stores an empty text; a paste does nothing in
  // both cases.
  const char* clipboard = nullptr;
  // Lines on which no caret may rest after a key; empty means none.
  std::vector<std::size_t> guards = {};
};

// A bracket gets its partner before a space or at the end, but not before a letter or "_", over a
// selection, with two cursors, in a one-line field or with pairs switched off. A quote also stays
// single after a letter, as in an apostrophe. Typing ")" in front of ")" steps over it, so the
// code is 1 and the version stays.
TEST(EditorKeys, Table) {
  const KeyCase cases[] = {
      {"released key", "ab|", released(letter("x")), 2, "ab|", 0},
      {"released Backspace", "ab|", released(key_event(NamedKey::Backspace)), 2, "ab|", 0},
      {"Escape, one cursor", "a|b", key_event(NamedKey::Escape), 2, "a|b", 0},
      {"Escape, three cursors", "a|\nb^\nc^", key_event(NamedKey::Escape, kShift), 1, "a|\nb\nc",
       0},
      {"Escape keeps the selection", "<ab|", key_event(NamedKey::Escape), 2, "<ab|", 0},
      {"Backspace at the start", "|ab", key_event(NamedKey::Backspace), 2, "|ab", 0},
      {"Backspace", "ab|c", key_event(NamedKey::Backspace), 0, "a|c", 1},
      {"Ctrl+Backspace", "ab cd|", key_event(NamedKey::Backspace, kCtrl), 0, "ab |", 1},
      {"Delete", "a|bc", key_event(NamedKey::Delete), 0, "a|c", 1},
      {"Ctrl+Alt+Delete is Ctrl+Delete", "|ab cd", key_event(NamedKey::Delete, kCtrlAlt), 0, "|cd",
       1},
      {"Enter", "  ab|", key_event(NamedKey::Enter), 0, "  ab\n  |", 1},
      {"Enter, one line", "ab|", key_event(NamedKey::Enter), 2, "ab|", 0, one_line()},
      {"Ctrl+D, one line", "ab|c", letter("d", kCtrl), 2, "ab|c", 0, one_line()},
      {"Tab", "a|", key_event(NamedKey::Tab), 0, "a  |", 1},
      {"Shift+Tab", "    a|", key_event(NamedKey::Tab, kShift), 0, "  a|", 1},
      {"Space types", "a|", key_event(NamedKey::Space), 0, "a |", 1},
      {"Ctrl+Space", "a|", key_event(NamedKey::Space, kCtrl), 2, "a|", 0},
      {"F5 without text", "a|", key_event(NamedKey::F5), 2, "a|", 0},
      {"a key the table does not name types its text", "a|",
       key_with_text(key_event(NamedKey::Other), "é"), 0, "aé|", 1},
      {"Insert with text types it", "a|", key_with_text(key_event(NamedKey::Insert), "x"), 0, "ax|",
       1},
      {"Home with text moves, never types", "ab|", key_with_text(key_event(NamedKey::Home), "x"), 1,
       "|ab", 0},
      {"Home", "  ab|", key_event(NamedKey::Home), 1, "  |ab", 0},
      {"Shift+Home", "  ab|", key_event(NamedKey::Home, kShift), 1, "  |ab<", 0},
      {"Ctrl+Home moves every cursor", "a\nb^\nc|", key_event(NamedKey::Home, kCtrl), 1, "|a\nb\nc",
       0},
      {"End", "|ab\nc", key_event(NamedKey::End), 1, "ab|\nc", 0},
      {"Ctrl+End", "|ab\nc", key_event(NamedKey::End, kCtrl), 1, "ab\nc|", 0},
      {"ArrowLeft", "ab|", key_event(NamedKey::ArrowLeft), 1, "a|b", 0},
      {"Ctrl+ArrowRight", "|ab cd", key_event(NamedKey::ArrowRight, kCtrl), 1, "ab |cd", 0},
      {"Meta counts as Ctrl", "|ab cd", key_event(NamedKey::ArrowRight, kMeta), 1, "ab |cd", 0},
      {"ArrowDown", "a|b\ncd", key_event(NamedKey::ArrowDown), 1, "ab\nc|d", 0},
      {"Alt+ArrowUp moves the line", "ab\ncd|", key_event(NamedKey::ArrowUp, kAlt), 0, "cd|\nab",
       1},
      {"Alt+ArrowUp on line 0", "a|b", key_event(NamedKey::ArrowUp, kAlt), 2, "a|b", 0},
      {"Ctrl+Alt+ArrowUp on line 0", "a|b", key_event(NamedKey::ArrowUp, kCtrlAlt), 2, "a|b", 0},
      {"Ctrl+Alt+ArrowUp on line 3", "a\nb\nc\nxyz|", key_event(NamedKey::ArrowUp, kCtrlAlt), 1,
       "a\nb\nc^\nxyz|", 0},
      {"Ctrl+Alt+ArrowDown on the last line", "a|", key_event(NamedKey::ArrowDown, kCtrlAlt), 2,
       "a|", 0},
      {"PageDown", "|a\nb", key_event(NamedKey::PageDown), 1, "a\n|b", 0},
      // Text insertion.
      {"a letter", "a|", letter("x"), 0, "ax|", 1},
      {"Alt with a character types it", "a|", letter("@", kAlt), 0, "a@|", 1},
      {"a control character", "a|", letter("\x01"), 2, "a|", 0},
      {"DEL", "a|", letter("\x7f"), 2, "a|", 0},
      {"a C1 character", "a|", letter("\xC2\x85"), 2, "a|", 0},
      {"no text", "a|", key_with_text(letter("x"), std::nullopt), 2, "a|", 0},
      {"empty text", "a|", key_with_text(letter("x"), ""), 2, "a|", 0},
      {"ill-formed text is repaired", "|", letter("\xFF"), 0, "\xEF\xBF\xBD|", 1},
      {"LS in a one-line field", "a|", letter("\xE2\x80\xA8"), 0, "a |", 1, one_line()},
      {"typing replaces the selection", "<ab|c", letter("x"), 0, "x|c", 1},
      // Automatic pairs.
      {"( before a space", "|  ", letter("("), 0, "(|)  ", 1},
      {"( at the end", "|", letter("("), 0, "(|)", 1},
      {"( before a letter", "|x", letter("("), 0, "(|x", 1},
      {"( before _", "|_", letter("("), 0, "(|_", 1},
      {") before )", "(|)", letter(")"), 1, "()|", 0},
      {") before a space", "(| ", letter(")"), 0, "()| ", 1},
      {"' after a letter", "a|", letter("'"), 0, "a'|", 1},
      {"' after a space", "a |", letter("'"), 0, "a '|'", 1},
      {"' after a space, before a space", "a | ", letter("'"), 0, "a '|' ", 1},
      {"{ without pairs", "|", letter("{"), 0, "{|", 1, no_pairs()},
      {"( in a one-line field", "|", letter("("), 0, "(|", 1, one_line()},
      {"( with two cursors", "|\n^", letter("("), 0, "(|\n(^", 1},
      {"( over a selection", "<ab|", letter("("), 0, "(|", 1},
      // The Ctrl table.
      {"Ctrl+A", "a|b\nc^", letter("a", kCtrl), 1, "<ab\nc|", 0},
      {"Ctrl+Shift+A by its capital", "a|b", letter("A", kCtrlShift), 1, "<ab|", 0},
      {"Ctrl+Alt+A", "a|b", letter("a", kCtrlAlt), 2, "a|b", 0},
      {"Ctrl+C without a selection", "a|b", letter("c", kCtrl), 2, "a|b", 0},
      {"Ctrl+C", "<ab|", letter("c", kCtrl), 1, "<ab|", 0},
      {"Ctrl+V with nothing", "a|", letter("v", kCtrl), 2, "a|", 0},
      {"Ctrl+V with an empty text", "a|", letter("v", kCtrl), 2, "a|", 0, {}, ""},
      {"Ctrl+V", "a|b", letter("v", kCtrl), 0, "axy\nz|b", 1, {}, "xy\nz"},
      {"Ctrl+V, CR LF in a one-line field", "|", letter("v", kCtrl), 0, "a  b|", 1, one_line(),
       "a\r\nb"},
      {"Ctrl+V, every break in a one-line field", "|", letter("v", kCtrl), 0, "1 2 3 4 5 6 7|", 1,
       one_line(),
       "1\v2\f3\xC2\x85"
       "4\xE2\x80\xA8"
       "5\xE2\x80\xA9"
       "6\n7"},
      {"Ctrl+V, two cursors: only the primary", "^a|", letter("v", kCtrl), 0, "^axy|", 1, {}, "xy"},
      {"Ctrl+V, an extra cursor after it moves with the text",
       "a|b^",
       letter("v", kCtrl),
       0,
       "axy|b^",
       1,
       {},
       "xy"},
      {"Ctrl+X", "<ab|c", letter("x", kCtrl), 0, "|c", 1},
      {"Ctrl+X without a selection", "ab|c", letter("x", kCtrl), 2, "ab|c", 0},
      {"Ctrl+Z with an empty history", "ab|", letter("z", kCtrl), 2, "ab|", 0},
      {"Ctrl+Y with nothing to redo", "ab|", letter("y", kCtrl), 2, "ab|", 0},
      {"Ctrl+D", "a|b\nc", letter("d", kCtrl), 0, "ab\na|b\nc", 1},
      {"Ctrl+/", "a|b", letter("/", kCtrl), 0, "/|/ ab", 1},
      {"Ctrl+Q", "a|b", letter("q", kCtrl), 2, "a|b", 0},
      {"Ctrl with two characters", "a|b", letter("ab", kCtrl), 2, "a|b", 0},
      {"Ctrl with an empty character", "a|b", letter("", kCtrl), 2, "a|b", 0},
      {"Ctrl with a two-byte character", "a|b", letter("\xC3\xA1", kCtrl), 2, "a|b", 0},
      // Guard lines keep carets off after a key.
      {"ArrowDown onto a guard line",
       "a|\nb\nc",
       key_event(NamedKey::ArrowDown),
       1,
       "a\nb\nc|",
       0,
       {},
       nullptr,
       {1}},
      {"ArrowDown onto the last line, guarded",
       "a\nb|\nc",
       key_event(NamedKey::ArrowDown),
       1,
       "a\nb|\nc",
       0,
       {},
       nullptr,
       {2}},
      {"guards never block an edit",
       "<a\nb\nc|",
       key_event(NamedKey::Backspace),
       0,
       "|",
       1,
       {},
       nullptr,
       {1}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState s = with_marks(c.before, c.options);
    if (!c.guards.empty()) s.set_guard_lines(c.guards);
    MemClipboard clip;
    if (c.clipboard) clip.set(c.clipboard);
    const std::uint64_t v = s.version;
    // Cleared so that the check below sees only what this key does.
    s.caret_moved = false;
    EXPECT_EQ(s.apply_key_with_clipboard(c.key, clip), c.code);
    EXPECT_EQ(marks(s), c.after);
    // The difference is compared because building the state may already have raised the version.
    EXPECT_EQ(s.version - v, c.version_step);
    // Both 0 and 1 must set the flag, even where the caret ends in the same place, as with a copy.
    EXPECT_EQ(s.caret_moved, c.code != 2);
  }
}

TEST(EditorKeys, CopyAndCutReachTheClipboard) {
  EditorState s = with_marks("x<ab|c");
  MemClipboard clip;
  EXPECT_EQ(s.apply_key_with_clipboard(letter("c", kCtrl), clip), 1);
  EXPECT_EQ(clip.get(), "ab");
  // Emptied so that the "ab" read below can only come from the cut.
  clip.set("");
  EXPECT_EQ(s.apply_key_with_clipboard(letter("x", kCtrl), clip), 0);
  EXPECT_EQ(clip.get(), "ab");
  // Without a clipboard, paste gets nothing.
  EXPECT_EQ(s.apply_key(letter("v", kCtrl)), 2);
}

TEST(EditorKeys, UndoSteps) {
  // One cursor: consecutive typed characters are one step.
  EditorState s = with_marks("|");
  for (const char* c : {"a", "b", "c"}) s.apply_key(letter(c));
  // The three letters share one entry, so a single Ctrl+Z empties the text and a single redo
  // brings all of it back. Ctrl+Shift+Z and Ctrl+Y are both redo.
  EXPECT_EQ(s.undo.undo_entries().size(), 1U);
  EXPECT_EQ(s.apply_key(letter("z", kCtrl)), 0);
  EXPECT_EQ(marks(s), "|");
  EXPECT_EQ(s.apply_key(letter("z", kCtrlShift)), 0);
  EXPECT_EQ(marks(s), "abc|");
  EXPECT_EQ(s.apply_key(letter("z", kCtrl)), 0);
  EXPECT_EQ(s.apply_key(letter("y", kCtrl)), 0);
  EXPECT_EQ(marks(s), "abc|");
  // Three cursors: one step each.
  EditorState t = with_marks("a|\nb^\nc^");
  t.apply_key(letter("x"));
  EXPECT_EQ(marks(t), "ax|\nbx^\ncx^");
  // Each cursor's insertion is an entry of its own, so one key with three cursors leaves three.
  EXPECT_EQ(t.undo.undo_entries().size(), 3U);
}

TEST(EditorKeys, TypingAtTwoCaretsOnOneLine) {
  // The carets start at columns 2 and 5. After "a" they are at 3 and 7, since the second also
  // moves for the letter typed before it, and after "b" at 4 and 9.
  EditorState s = with_marks("01|234^56789");
  EXPECT_EQ(s.apply_key(letter("a")), 0);
  EXPECT_EQ(s.apply_key(letter("b")), 0);
  EXPECT_EQ(marks(s), "01ab|234ab^56789");
  // The column remembered for vertical moves must follow too; if it kept an old value, the next
  // ArrowDown would land too far left.
  EXPECT_EQ(s.cursor.preferred_col, 4U);
  EXPECT_EQ(s.extra_cursors[0].preferred_col, 9U);
}

TEST(EditorKeys, DuplicatingTwoLinesKeepsBothCarets) {
  EditorState s = with_marks("a|b\nc^d");
  EXPECT_EQ(s.apply_key(letter("d", kCtrl)), 0);
  EXPECT_EQ(marks(s), "ab\na|b\ncd\nc^d");
}

// An edit that replaces a line break by as many characters keeps every
// offset but moves lines: the extra cursors follow their offsets.
TEST(EditorKeys, ExtraCursorsFollowEditsThatKeepOffsets) {
  EditorState s = with_marks("ab<\n|cd\ne^f\ngh");
  EXPECT_EQ(s.apply_key(letter("x")), 0);
  EXPECT_EQ(s.apply_key(letter("y")), 0);
  EXPECT_EQ(marks(s), "abxy|cd\nexy^f\ngh");

  EditorState r = with_marks("|ab\ncd\ne^f\ngh");
  EXPECT_TRUE(r.reemplazar_siguiente(FindQuery{"b\nc", true}, "XYZ"));
  EXPECT_EQ(r.text(), "aXYZd\nef\ngh");
  ASSERT_EQ(r.extra_cursors.size(), 1U);
  EXPECT_EQ(r.extra_cursors[0].caret, (Pos{1, 1}));

  EditorState p = with_marks("ab<\n|cd\ne^f\ngh");
  MemClipboard clip;
  clip.set("x");
  EXPECT_EQ(p.apply_key_with_clipboard(letter("v", kCtrl), clip), 0);
  EXPECT_EQ(p.apply_key(letter("y")), 0);
  // The paste reached only the primary caret, while the typed "y" went to both, so the "ef" line
  // gets "y" but no "x".
  EXPECT_EQ(marks(p), "abxy|cd\ney^f\ngh");
}

// Backspace leaves a lone CR; the duplicate of the empty line after it is a
// line of its own, and the caret stays inside the text.
TEST(EditorKeys, DuplicatingTheLineAfterALoneCr) {
  EditorState s = with_marks("a\r\n|");
  EXPECT_EQ(s.apply_key(key_event(NamedKey::Backspace)), 0);
  EXPECT_EQ(s.text(), "a\r");
  EXPECT_EQ(s.apply_key(letter("d", kCtrl)), 0);
  // The added break has to be a CR as well. A LF would join the CR before it into one CR LF, and
  // the text would have two lines instead of three.
  EXPECT_EQ(s.text(), "a\r\r");
  EXPECT_EQ(s.buffer.len_lines(), 3U);
  EXPECT_EQ(s.cursor.caret, (Pos{2, 0}));
}

TEST(EditorKeys, RowMovesAfterReplaceAllStayInsideTheText) {
  // At 8 columns the first line takes ten rows; after the replacement it is empty.
  EditorState s = with_marks("|" + std::string(80, 'a') + "\nb");
  s.set_ajuste(true);
  // Twenty pixels are taken off before the division, then come eight cells of 7.2. The extra pixel
  // keeps rounding from losing the eighth column.
  s.preparar_ajuste(20.0f + 8 * 7.2f + 1.0f, {});
  EXPECT_EQ(s.reemplazar_todo(FindQuery{"a", true}, ""), 80U);
  // The map still wraps the old line into rows, until the view lays the
  // text out again.
  s.cursor = Cursor{std::nullopt, Pos{0, 0}, 0};
  // The old map would put row 1 at column 8 of a line that now has no characters, so each move has
  // to be brought back into the text.
  for (const NamedKey k : {NamedKey::ArrowDown, NamedKey::ArrowDown, NamedKey::End,
                           NamedKey::ArrowUp, NamedKey::Home}) {
    s.apply_key(key_event(k));
    const Pos c = s.cursor.caret;
    // A caret outside the text would come back from its offset as a different position.
    EXPECT_EQ(s.buffer.offset_to_pos(s.buffer.pos_to_offset(c)), c);
  }
}

TEST(EditorKeys, OverlappingSelectionsAreMergedFirst) {
  EditorState s = with_marks("ab<cd|ef");
  // The extra cursors go straight into the list, so the key itself has to find the overlap.
  s.extra_cursors.push_back(Cursor{Pos{0, 1}, Pos{0, 3}, 3});     // [1, 3) overlaps [2, 4)
  s.extra_cursors.push_back(Cursor{std::nullopt, Pos{0, 4}, 4});  // at the primary caret
  // The ranges join into [1, 4), so "bcd" is replaced by one "X"; handling them one by one would
  // type it more than once.
  EXPECT_EQ(s.apply_key(letter("X")), 0);
  EXPECT_EQ(marks(s), "aX|ef");
  EXPECT_TRUE(s.extra_cursors.empty());
}

TEST(EditorKeys, TreeEditsAreRecordedWhereTheTextChanged) {
  using mirvane::widgets::text_editor_core::highlight::InputEdit;
  // Returns a copy of the tree edits that a single key records. The queue is cleared after the
  // state is built, so edits from building it do not count.
  auto edits_after = [](const char* before, const KeyEvent& k, const char* clip = nullptr) {
    EditorState s = with_marks(before);
    s.pending_edits()->clear();
    MemClipboard c;
    if (clip) c.set(clip);
    s.apply_key_with_clipboard(k, c);
    return s.pending_edits()->edits;
  };
  // Backspace deletes the byte before the caret.
  auto e = edits_after("ab\nc|d", key_event(NamedKey::Backspace));
  ASSERT_EQ(e.size(), 1U);
  // "c" is byte 3, after "ab" and the LF, and the caret stands at 4. The removed range is 3 to 4,
  // and its new end falls back to 3.
  EXPECT_EQ(e[0].start_byte, 3U);
  EXPECT_EQ(e[0].old_end_byte, 4U);
  EXPECT_EQ(e[0].new_end_byte, 3U);
  EXPECT_EQ(e[0].start_point.row, 1U);
  EXPECT_EQ(e[0].start_point.column, 0U);
  // Moving line 1 up changes the text from line 0's start.
  e = edits_after("ab\nc|d", key_event(NamedKey::ArrowUp, kAlt));
  ASSERT_EQ(e.size(), 1U);
  // Both lines change places, so the changed range has to begin at the upper line although the
  // caret was on the lower one.
  EXPECT_EQ(e[0].start_byte, 0U);
  // Paste, cut, pairs, undo and redo are recorded too.
  EXPECT_EQ(edits_after("a|", letter("v", kCtrl), "xy").size(), 1U);
  EXPECT_EQ(edits_after("<ab|", letter("x", kCtrl)).size(), 1U);
  EXPECT_EQ(edits_after("a |", letter("(")).size(), 1U);
  EditorState s = with_marks("ab|");
  s.apply_key(letter("c"));
  // The edit from typing "c" is dropped here, so the queue below holds the undo alone.
  s.pending_edits()->clear();
  s.apply_key(letter("z", kCtrl));
  {
    // The inner block ends the hold on the queue before the next key has to record into it.
    const auto q = s.pending_edits();
    ASSERT_EQ(q->edits.size(), 1U);
    // The undo removes the "c" at byte 2: the inverse of the typing.
    EXPECT_EQ(q->edits[0].start_byte, 2U);
    EXPECT_EQ(q->edits[0].old_end_byte, 3U);
    EXPECT_EQ(q->edits[0].new_end_byte, 2U);
    q->clear();
  }
  s.apply_key(letter("y", kCtrl));
  const auto q = s.pending_edits();
  ASSERT_EQ(q->edits.size(), 1U);
  // Redo puts "c" back at byte 2: nothing is removed, so the old end is 2 and the new end is 3.
  EXPECT_EQ(q->edits[0].old_end_byte, 2U);
  EXPECT_EQ(q->edits[0].new_end_byte, 3U);
}

TEST(EditorKeys, SoftWrapMovesByRows) {
  EditorState s = with_marks("|aaaa bbbb cccc dddd\nx");
  s.set_ajuste(true);
  // 8 columns: the first line wraps at "aaaa ", "bbbb ", ...
  s.preparar_ajuste(20.0f + 8 * 7.2f + 1.0f, {});
  s.cursor = Cursor{std::nullopt, Pos{0, 2}, 2};
  EXPECT_EQ(s.apply_key(key_event(NamedKey::ArrowDown)), 1);
  // The column within the row is kept: 2 in row 0 becomes 5 + 2 = 7.
  EXPECT_EQ(s.cursor.caret, (Pos{0, 7}));
  EXPECT_EQ(s.apply_key(key_event(NamedKey::End)), 1);
  // End stops at 9, on the space, because column 10 already belongs to the next row.
  EXPECT_EQ(s.cursor.caret, (Pos{0, 9}));
  EXPECT_EQ(s.apply_key(key_event(NamedKey::Home)), 1);
  EXPECT_EQ(s.cursor.caret, (Pos{0, 5}));
  EXPECT_EQ(s.apply_key(key_event(NamedKey::ArrowUp, kShift)), 1);
  // Home left the caret at column 0 of its row, so moving up gives column 0. With Shift, the
  // starting point 5 stays behind as the anchor.
  EXPECT_EQ(s.cursor.caret, (Pos{0, 0}));
  EXPECT_EQ(s.cursor.anchor, (Pos{0, 5}));
  // Without a map, rows are lines.
  EditorState t = with_marks("a|b\ncd");
  t.set_ajuste(true);
  // Switching wrapping on does not build a map; preparar_ajuste does that. Until then the move by
  // rows reports false.
  EXPECT_FALSE(t.mover_renglones(1, false));
}

// Random keys at random cursors, checked against a string and a list of
// caret offsets edited the simple way.
TEST(EditorKeys, RandomMultiCursorTypingMatchesAModel) {
  // The fixed seed makes a failing round come back the same on the next run.
  std::mt19937 rng(24);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    const int len = std::uniform_int_distribution<int>(0, 30)(rng);
    // The alphabet has one-byte characters only, so string indexes and editor offsets are the same
    // numbers.
    for (int i = 0; i < len; ++i) text.push_back("ab \n"[rng() % 4]);
    EditorState s = with_marks(text, no_pairs());
    std::vector<std::size_t> carets;
    const int n = std::uniform_int_distribution<int>(1, 5)(rng);
    for (int i = 0; i < n; ++i) carets.push_back(rng() % (text.size() + 1));
    std::sort(carets.begin(), carets.end());
    // The model needs distinct carets in rising order, because its loops take a later index to
    // mean a later place in the text.
    carets.erase(std::unique(carets.begin(), carets.end()), carets.end());
    s.cursor = Cursor{std::nullopt, s.buffer.offset_to_pos(carets[0]), 0};
    for (std::size_t i = 1; i < carets.size(); ++i) {
      s.extra_cursors.push_back(Cursor{std::nullopt, s.buffer.offset_to_pos(carets[i]), 0});
    }
    for (int k = 0; k < 8; ++k) {
      const int what = static_cast<int>(rng() % 3);
      // The model: from the last caret down; every change moves the
      // carets after it.
      for (std::size_t i = carets.size(); i-- > 0;) {
        // Going from the last caret to the first keeps the offsets not yet handled valid, since a
        // change moves only what comes after it.
        const std::size_t c = carets[i];
        if (what == 0) {
          text.insert(c, "x");
          // The shift starts at i itself, because typing moves the caret past the new character.
          for (std::size_t j = i; j < carets.size(); ++j) ++carets[j];
        } else if (what == 1 && c > 0) {
          text.erase(c - 1, 1);
          // Backspace takes the character before the caret, so this caret moves back together with
          // those after it.
          for (std::size_t j = i; j < carets.size(); ++j) --carets[j];
        } else if (what == 2 && c < text.size()) {
          text.erase(c, 1);
          // Delete takes the character after the caret, so this caret stays and the shift starts
          // at i + 1.
          for (std::size_t j = i + 1; j < carets.size(); ++j) --carets[j];
        }
      }
      // Neighbouring carets can meet: with "ab" and carets 1 and 2, Backspace removes both letters
      // and leaves both carets at 0. The editor must then have one cursor as well, or the next
      // letter would be typed twice.
      carets.erase(std::unique(carets.begin(), carets.end()), carets.end());
      const KeyEvent key = what == 0   ? letter("x")
                           : what == 1 ? key_event(NamedKey::Backspace)
                                       : key_event(NamedKey::Delete);
      s.apply_key(key);
      // An assertion that stops the test, since after one difference the later steps would compare
      // unrelated texts.
      ASSERT_EQ(s.text(), text) << "round " << round << " step " << k;
      std::vector<std::size_t> got;
      for (const Cursor& c : s.all_cursors()) got.push_back(s.buffer.pos_to_offset(c.caret));
      // Sorted because the primary cursor need not be the first one in the text after carets have
      // merged.
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, carets) << "round " << round << " step " << k;
    }
  }
}

}  // namespace
