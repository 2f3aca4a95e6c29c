/*
 * Feeds an undo history with real edits. An operation first changes the buffer and cursor and
 * returns a delta, which is then pushed, so pushes have to follow the order of the edits. The
 * tests cover which pushes merge into one entry, how the limit drops entries, how a new push
 * discards what could be redone, and whether repeated undo and redo reproduce the exact texts.
 */
#include "mirvane/widgets/text_editor_core/undo.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace ops = mirvane::widgets::text_editor_core::ops;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;
using mirvane::widgets::text_editor_core::undo::UndoStack;

// Types the text one character at a time, asking for coalescing.
void type(UndoStack& h, Buffer& b, Cursor& c, const std::string& text) {
  // Goes byte by byte, so the text must be ASCII: the bytes of a longer character would be
  // inserted separately and each repaired into a replacement character.
  for (const char ch : text)
    h.push_coalesce(ops::replace_selection(b, c, std::string(1, ch)), true);
}

TEST(Undo, TypingCoalescesIntoOneEntry) {
  Buffer b = Buffer::from_str("x");
  Cursor c{std::nullopt, Pos{0, 1}, 1};
  UndoStack h;
  type(h, b, c, "abc");
  // Each insertion starts where the previous one ended, so the three pushes merge. One undo then
  // removes "abc" and puts the caret back at 1, and one redo moves it to 4.
  EXPECT_EQ(h.undo_entries().size(), 1U);
  EXPECT_EQ(h.undo_entries()[0].inserted, "abc");
  EXPECT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), "x");
  EXPECT_EQ(c.caret, (Pos{0, 1}));
  EXPECT_TRUE(h.redo(b, c));
  EXPECT_EQ(b.text(), "xabc");
  EXPECT_EQ(c.caret, (Pos{0, 4}));
}

TEST(Undo, WhatStartsANewEntry) {
  struct Case {
    const char* name;
    std::function<void(UndoStack&, Buffer&, Cursor&)> steps;
    std::size_t entries;
  };
  // Each row starts with an empty buffer. After the caret moves to the start, "c" no longer
  // continues "ab", which makes two entries. A deletion does not merge with the typing before or
  // after it, which makes three. The flag of the later push decides: "b" pushed with true joins an
  // "a" that was pushed plainly, while two pushes with false stay apart.
  const std::vector<Case> cases = {
      {"caret moved between",
       [](UndoStack& h, Buffer& b, Cursor& c) {
         type(h, b, c, "ab");
         c.set_caret(b, 0, 0);
         type(h, b, c, "c");
       },
       2},
      {"after a deletion",
       [](UndoStack& h, Buffer& b, Cursor& c) {
         type(h, b, c, "ab");
         h.push_coalesce(*ops::delete_backward(b, c), true);
         type(h, b, c, "c");
       },
       3},
      {"a typed LF", [](UndoStack& h, Buffer& b, Cursor& c) { type(h, b, c, "a\n"); }, 2},
      {"after an Enter of only LF",
       [](UndoStack& h, Buffer& b, Cursor& c) {
         h.push(ops::insert_newline_auto_indent(b, c));
         type(h, b, c, "a");
       },
       2},
      {"coalesce false still records",
       [](UndoStack& h, Buffer& b, Cursor& c) {
         h.push_coalesce(ops::replace_selection(b, c, "a"), false);
         h.push_coalesce(ops::replace_selection(b, c, "b"), false);
       },
       2},
      {"later coalescing push merges into a plain push",
       [](UndoStack& h, Buffer& b, Cursor& c) {
         h.push(ops::replace_selection(b, c, "a"));
         type(h, b, c, "b");
       },
       1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Buffer b;
    Cursor c;
    UndoStack h;
    k.steps(h, b, c);
    EXPECT_EQ(h.undo_entries().size(), k.entries);
  }
}

TEST(Undo, EnterWithIndentationTakesTheNextCharacter) {
  Buffer b = Buffer::from_str("  ab");
  Cursor c{std::nullopt, Pos{0, 4}, 4};
  UndoStack h;
  // The inserted text is "\n  ", not a bare LF, so the typed "x" may join it although this push
  // did not ask to merge. A single undo then removes the new line together with its first
  // character.
  h.push_coalesce(ops::insert_newline_auto_indent(b, c), false);
  type(h, b, c, "x");
  EXPECT_EQ(b.text(), "  ab\n  x");
  EXPECT_EQ(h.undo_entries().size(), 1U);
  EXPECT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), "  ab");
  EXPECT_EQ(c.caret, (Pos{0, 4}));
}

TEST(Undo, LimitDropsTheOldest) {
  Buffer b;
  Cursor c;
  UndoStack h;
  EXPECT_EQ(h.limit(), 256U);
  // One push more than the limit. Plain pushes do not merge, so each LF takes an entry of its own.
  for (int i = 0; i < 257; ++i) h.push(ops::replace_selection(b, c, "\n"));
  EXPECT_EQ(h.undo_entries().size(), 256U);
  int undone = 0;
  while (h.undo(b, c)) ++undone;
  EXPECT_EQ(undone, 256);
  EXPECT_EQ(b.text(), "\n");  // the first edit was dropped
}

TEST(Undo, CapacityZeroKeepsNothing) {
  Buffer b;
  Cursor c;
  UndoStack h = UndoStack::with_capacity(0);
  // The edit is already in the buffer when its delta arrives, so a history without room loses the
  // undo but not the text, which still becomes "ab".
  h.push(ops::replace_selection(b, c, "a"));
  h.push_coalesce(ops::replace_selection(b, c, "b"), true);
  EXPECT_TRUE(h.undo_entries().empty());
  EXPECT_FALSE(h.undo(b, c));
  EXPECT_EQ(b.text(), "ab");
  UndoStack three = UndoStack::with_capacity(3);
  for (int i = 0; i < 5; ++i) three.push(ops::replace_selection(b, c, "\n"));
  EXPECT_EQ(three.undo_entries().size(), 3U);
}

TEST(Undo, EmptyHistoryAndRedoInvalidation) {
  Buffer b = Buffer::from_str("abc");
  Cursor c{std::nullopt, Pos{0, 2}, 2};
  UndoStack h;
  EXPECT_FALSE(h.undo(b, c));
  EXPECT_FALSE(h.redo(b, c));
  EXPECT_EQ(b.text(), "abc");
  EXPECT_EQ(c.caret, (Pos{0, 2}));

  // The dereference relies on the caret being at column 2, where there is a character to delete;
  // at the origin delete_backward returns none.
  h.push(*ops::delete_backward(b, c));
  EXPECT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), "abc");
  // Pushing after an undo discards the undone deletion. Its delta was made for "abc" and would not
  // fit the text that now contains "z".
  h.push(ops::replace_selection(b, c, "z"));
  EXPECT_FALSE(h.redo(b, c));

  // This moves the "z" entry to the redo side, so the failing redo below shows that clear empties
  // that side as well.
  EXPECT_TRUE(h.undo(b, c));
  h.clear();
  EXPECT_FALSE(h.undo(b, c));
  EXPECT_FALSE(h.redo(b, c));
}

TEST(Undo, UndoRedoWalkBackAndForth) {
  Buffer b = Buffer::from_str("one\ntwo\nthree");
  Cursor c{std::nullopt, Pos{1, 0}, 0};
  UndoStack h;
  // A snapshot is taken after each edit, since the three operations touch different lines and
  // every step back has to match exactly.
  const std::string t0 = b.text();
  h.push(*ops::move_line_up(b, c));
  const std::string t1 = b.text();
  h.push(ops::duplicate_line(b, c));
  const std::string t2 = b.text();
  h.push(*ops::toggle_line_comment(b, c, "#"));
  const std::string t3 = b.text();
  ASSERT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), t2);
  ASSERT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), t1);
  ASSERT_TRUE(h.undo(b, c));
  EXPECT_EQ(b.text(), t0);
  EXPECT_EQ(c.caret, (Pos{1, 0}));
  // The empty body is intended: redo returns false once nothing is left, after all three edits
  // have been reapplied in their original order.
  while (h.redo(b, c)) {
  }
  EXPECT_EQ(b.text(), t3);
}

}  // namespace
