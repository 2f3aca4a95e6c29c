/*
 * Checks the bookkeeping of EditorState: defaults, replacing the text, cursors, guard lines, the
 * edit queue and the fold layout. An edit takes two steps: an operation from ops changes the
 * buffer and returns a delta, then registrar_edicion turns that delta into an undo entry, a
 * version step and a queued InputEdit. The queue is bounded and lent out through a handle, with
 * one handle at a time. Positions in the editor are in characters, while queued edits are in
 * bytes.
 */
#include "mirvane/widgets/text_editor/state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mirvane/widgets/text_editor_core/ops.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
namespace ops = mirvane::widgets::text_editor_core::ops;
using mirvane::widgets::text_editor::geometria::TramoPlegado;
using mirvane::widgets::text_editor_core::cursor::Cursor;
using mirvane::widgets::text_editor_core::cursor::Pos;
using mirvane::widgets::text_editor_core::highlight::InputEdit;
using mirvane::widgets::text_editor_core::highlight::Point;
using st::EditorState;

// A cursor without selection, whose preferred column is the column it stands in.
Cursor at(std::size_t line, std::size_t col) { return Cursor{std::nullopt, Pos{line, col}, col}; }

TEST(EditorState, NewAndWithOptions) {
  const EditorState s;
  EXPECT_EQ(s.options.comment_prefix, "//");
  EXPECT_EQ(s.options.indent_width, 2U);
  EXPECT_EQ(s.options.page_lines, 12U);
  EXPECT_TRUE(s.options.soft_tabs);
  EXPECT_FALSE(s.options.single_line);
  EXPECT_TRUE(s.options.auto_pairs);
  EXPECT_EQ(s.text(), "");
  EXPECT_EQ(s.line_count(), 1U);
  EXPECT_TRUE(s.is_empty());
  EXPECT_EQ(s.cursor, at(0, 0));
  EXPECT_TRUE(s.extra_cursors.empty());
  EXPECT_EQ(s.undo.limit(), 256U);
  EXPECT_EQ(s.click_count, 0U);
  EXPECT_FALSE(s.last_click);
  EXPECT_FALSE(s.ajuste);
  EXPECT_EQ(s.mapa_ajuste, nullptr);
  EXPECT_FALSE(s.clave_ajuste.valid);
  EXPECT_EQ(s.version, 0U);
  EXPECT_TRUE(s.pending_edits()->edits.empty());
  EXPECT_FALSE(s.highlight_cache()->has_value());
  EXPECT_FALSE(s.preedit);
  EXPECT_FALSE(s.drag_active);
  EXPECT_TRUE(s.caret_moved);

  // The values are positional: comment prefix, indent width, page lines, soft tabs, single line,
  // auto pairs.
  const EditorState field = EditorState::with_options({"#", 4, 3, false, true, false});
  EXPECT_EQ(field.options.comment_prefix, "#");
  EXPECT_EQ(field.options.indent_width, 4U);
  EXPECT_TRUE(field.options.single_line);
  EXPECT_FALSE(field.options.auto_pairs);
  EXPECT_TRUE(field.caret_moved);
}

TEST(EditorState, SetTextEffects) {
  EditorState s;
  // Each field gets a non-default value first, so that the checks can tell what set_text clears
  // from what it keeps.
  s.extra_cursors = {at(0, 1)};
  s.plegados = {0};
  s.pisos = {1, 2};
  s.preedit = st::Preedit{std::nullopt, "ka"};
  s.set_guard_lines({1});
  s.diagnostics = {{"bad", std::nullopt, 0, 0, 1, {}}};
  ops::EditDelta typed = ops::replace_selection(s.buffer, s.cursor, "x");
  s.registrar_edicion(typed);
  ASSERT_EQ(s.pending_edits()->edits.size(), 1U);
  const auto before = s.version;

  s.set_text("first\nab");
  EXPECT_EQ(s.text(), "first\nab");
  EXPECT_EQ(s.cursor, at(1, 2));
  EXPECT_EQ(s.version, before + 1);
  EXPECT_TRUE(s.undo.undo_entries().empty());
  EXPECT_TRUE(s.guard_lines.empty());
  EXPECT_TRUE(s.pending_edits()->edits.empty());  // they describe a text that is gone
  EXPECT_FALSE(s.pending_edits()->tree_stale);
  // What stays.
  EXPECT_EQ(s.extra_cursors, std::vector<Cursor>{at(0, 1)});
  EXPECT_EQ(s.plegados, std::vector<std::size_t>{0});
  EXPECT_EQ(s.pisos, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(s.preedit->text, "ka");
  EXPECT_EQ(s.diagnostics.size(), 1U);

  s.set_text("");
  EXPECT_EQ(s.cursor, at(0, 0));
  s.set_text("a\r\nbb\r\n");
  EXPECT_EQ(s.cursor, at(2, 0));
}

TEST(EditorState, SelectionAndCursors) {
  EditorState s;
  s.select_all();
  // On an empty text the anchor is set but equals the caret, which does not count as a selection.
  EXPECT_EQ(s.cursor.anchor, (Pos{0, 0}));
  EXPECT_EQ(s.cursor.caret, (Pos{0, 0}));
  EXPECT_FALSE(s.selected_text());

  s.set_text("one\ntwo\nthree");
  s.add_cursor_at(0, 1);
  s.select_all();
  EXPECT_TRUE(s.extra_cursors.empty());
  EXPECT_EQ(s.cursor.caret, (Pos{2, 5}));
  EXPECT_EQ(s.cursor.preferred_col, 5U);
  EXPECT_EQ(s.selected_text(), "one\ntwo\nthree");
  EXPECT_TRUE(s.has_selection());

  // The anchor lies after the caret here; the text is still returned in document order.
  s.cursor = Cursor{Pos{1, 2}, Pos{0, 1}, 1};
  EXPECT_EQ(s.selected_text(), "ne\ntw");
  s.cursor = Cursor{Pos{0, 1}, Pos{0, 1}, 1};
  EXPECT_FALSE(s.selected_text());

  // Clamped, and never on top of an existing caret.
  s.set_text("ab\ncd");
  s.cursor = at(0, 0);
  s.add_cursor_at(99, 99);
  EXPECT_EQ(s.extra_cursors, std::vector<Cursor>{at(1, 2)});
  // Column 7 is clamped to 2 before the comparison, so this repeats the extra caret at (1, 2); the
  // next call repeats the primary caret.
  s.add_cursor_at(1, 7);
  s.add_cursor_at(0, 0);
  EXPECT_EQ(s.extra_cursors.size(), 1U);
  s.add_cursor_at(0, 1);
  std::vector<Pos> carets;
  for (const Cursor& c : s.all_cursors()) carets.push_back(c.caret);
  // The primary comes first and the extras follow in the order they were added, not by position.
  EXPECT_EQ(carets, (std::vector<Pos>{{0, 0}, {1, 2}, {0, 1}}));
  EXPECT_EQ(s.all_cursors().size(), 3U);
}

TEST(EditorState, DedupeCursors) {
  EditorState s;
  s.set_text("abcdef\nxyz");
  s.cursor = at(0, 2);
  // Only carets are compared; anchors do not matter. The first and last entries share the
  // primary's caret (0, 2) and go, and the third repeats (1, 1), so the earlier one stays and the
  // later selection is lost.
  s.extra_cursors = {Cursor{Pos{1, 1}, Pos{0, 2}, 2}, at(1, 1), Cursor{Pos{0, 0}, Pos{1, 1}, 0},
                     at(0, 3), at(0, 2)};
  s.dedupe_cursors();
  EXPECT_EQ(s.extra_cursors, (std::vector<Cursor>{at(1, 1), at(0, 3)}));
}

TEST(EditorState, GuardLines) {
  EditorState s;
  s.set_guard_lines({5, 2, 5, 3});
  // The list is kept sorted and without duplicates, whatever order it is given in.
  EXPECT_EQ(s.guard_lines, (std::vector<std::size_t>{2, 3, 5}));

  s.set_text("l0\nl1 long\nl2\nl3\nl4\nl5");
  struct Case {
    const char* name;
    std::vector<std::size_t> guards;
    Cursor start;
    std::ptrdiff_t direction;
    Cursor end;
  };
  const std::vector<Case> cases = {
      {"not on a guard", {2}, at(1, 3), 0, at(1, 3)},
      {"down first for 0", {2, 3}, at(2, 1), 0, at(4, 1)},
      {"up for negative", {2, 3}, at(3, 1), -1, at(1, 1)},
      {"up when below is all guard", {4, 5}, at(4, 1), 1, at(3, 1)},
      {"down when above is all guard", {0, 1}, at(1, 1), -5, at(2, 1)},
      {"column to the preferred, clamped",
       {2},
       Cursor{Pos{1, 0}, Pos{2, 0}, 7},
       0,
       Cursor{std::nullopt, Pos{3, 2}, 7}},
      {"preferred column reached",
       {2},
       Cursor{std::nullopt, Pos{2, 1}, 5},
       -1,
       Cursor{std::nullopt, Pos{1, 5}, 5}},
      {"every line a guard", {0, 1, 2, 3, 4, 5}, at(2, 1), 0, at(2, 1)},
      {"caret past the end reads as the last line", {5}, at(99, 0), 0, at(4, 0)},
  };
  for (const Case& c : cases) {
    Cursor cur = c.start;
    EditorState::snap_cursor_off_guard(cur, s.buffer, c.guards, c.direction);
    EXPECT_EQ(cur, c.end) << c.name;
  }
  EditorState empty;
  Cursor cur = at(0, 0);
  // The only line is a guard, so there is nowhere to go and the cursor stays.
  EditorState::snap_cursor_off_guard(cur, empty.buffer, std::vector<std::size_t>{0}, 0);
  EXPECT_EQ(cur, at(0, 0));

  // set_caret_at clamps, then leaves guard lines downwards.
  s.set_guard_lines({2});
  s.set_caret_at(2, 99);
  EXPECT_EQ(s.cursor, at(3, 2));
  s.set_caret_at(99, 99);
  EXPECT_EQ(s.cursor, at(5, 2));
}

TEST(EditorState, ComputeInputEdit) {
  struct Case {
    const char* name;
    std::string removed;
    std::string inserted;
    // Field order is start, old end and new end as bytes, then the same three as row and byte
    // column. Old ends come from the removed text, new ends from the inserted.
    InputEdit edit;
  };
  // Every case starts at byte 10, row 2, byte column 4.
  const std::vector<Case> cases = {
      {"insert, no LF", "", "abc", {10, 10, 13, {2, 4}, {2, 4}, {2, 7}}},
      {"delete, no LF", "xy", "", {10, 12, 10, {2, 4}, {2, 6}, {2, 4}}},
      {"one LF", "", "ab\ncde", {10, 10, 16, {2, 4}, {2, 4}, {3, 3}}},
      {"two LFs", "a\n\nbc", "", {10, 15, 10, {2, 4}, {4, 2}, {2, 4}}},
      {"ends with LF", "", "x\n", {10, 10, 12, {2, 4}, {2, 4}, {3, 0}}},
      {"multi-byte", "\u00e9", "\u20ac\n\u00e9", {10, 12, 16, {2, 4}, {2, 6}, {3, 2}}},
      {"CR LF counts one row", "", "a\r\nb", {10, 10, 14, {2, 4}, {2, 4}, {3, 1}}},
  };
  for (const Case& c : cases) {
    ops::EditDelta d;
    d.removed = c.removed;
    d.inserted = c.inserted;
    // Without a line feed the column grows from 4, so "abc" ends at 7. With one, the column
    // restarts and counts the bytes after the last line feed: "ab\ncde" is 6 bytes, ending at byte
    // 16, row 3, column 3.
    EXPECT_EQ(EditorState::compute_input_edit(10, 2, 4, d), c.edit) << c.name;
  }
  // Past 32 bits everything saturates.
  ops::EditDelta d;
  d.inserted = "ab";
  // Adding the two inserted bytes would wrap a size_t round to 0, so the sum has to saturate
  // before it is narrowed to 32 bits.
  const InputEdit big = EditorState::compute_input_edit(SIZE_MAX - 1, SIZE_MAX, SIZE_MAX, d);
  EXPECT_EQ(big.start_byte, UINT32_MAX);
  EXPECT_EQ(big.new_end_byte, UINT32_MAX);
  EXPECT_EQ(big.new_end_point, (Point{UINT32_MAX, UINT32_MAX}));
}

TEST(EditorState, RegistrarEdicion) {
  EditorState s;
  s.set_text("h\u00e9llo\nw\u00f6rld");
  // Character column 2 is byte column 3, because the second letter takes two bytes.
  s.cursor = at(1, 2);
  const auto v0 = s.version;
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "X\nY"));
  EXPECT_EQ(s.text(), "h\u00e9llo\nw\u00f6X\nYrld");
  EXPECT_EQ(s.version, v0 + 1);
  ASSERT_EQ(s.undo.undo_entries().size(), 1U);
  {
    // The block ends the handle's life before the next edits, since a second handle taken while
    // one is held aborts.
    const auto queue = s.pending_edits();
    ASSERT_EQ(queue->edits.size(), 1U);
    // Line 1 starts at byte 7; "w\u00f6" is three bytes.
    EXPECT_EQ(queue->edits[0], (InputEdit{10, 10, 13, {1, 3}, {1, 3}, {2, 1}}));
  }
  // Never coalesced.
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "z"));
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "z"));
  // Two equal one-letter insertions in a row stay separate, giving three entries in all.
  EXPECT_EQ(s.undo.undo_entries().size(), 3U);
}

TEST(EditorState, EditQueueIsBounded) {
  EditorState s;
  for (std::size_t i = 0; i < st::EditQueue::kMaxEdits; ++i) {
    s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "a"));
  }
  EXPECT_EQ(s.pending_edits()->edits.size(), st::EditQueue::kMaxEdits);
  EXPECT_FALSE(s.pending_edits()->tree_stale);
  // One edit over the limit empties the queue and sets tree_stale, because a partial list could
  // not bring an old tree up to date. The edit after that is not queued either.
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "a"));
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "a"));
  EXPECT_TRUE(s.pending_edits()->edits.empty());
  EXPECT_TRUE(s.pending_edits()->tree_stale);
  // Overflow affects the queue alone; the version still counts every edit.
  EXPECT_EQ(s.version, st::EditQueue::kMaxEdits + 2);
  // Draining resets it.
  s.pending_edits()->clear();
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "a"));
  EXPECT_EQ(s.pending_edits()->edits.size(), 1U);
}

TEST(EditorStateDeathTest, TakingTheQueueTwiceAborts) {
  // This style runs the test binary afresh for the death check instead of relying on a bare fork,
  // which matters when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const EditorState s;
  EXPECT_DEATH(
      {
        auto first = s.pending_edits();
        auto second = s.pending_edits();
      },
      "taken twice");
  // One at a time is fine, and the cache is a separate cell.
  {
    auto queue = s.pending_edits();
    auto cache = s.highlight_cache();
    EXPECT_TRUE(queue->edits.empty());
  }
  // The earlier handle went away with its block, so the queue can be taken again.
  auto again = s.pending_edits();
}

TEST(EditorState, FoldsAndLayout) {
  EditorState s;
  s.set_text("a\n  b\n  c\nd\n  e\nf\ng");
  s.plegados = {0, 3, 5};  // 5 heads nothing
  EXPECT_EQ(s.tramos_plegados(), (std::vector<TramoPlegado>{{1, 2}, {4, 4}}));
  // Cached until the text changes.
  EXPECT_EQ(s.tramos_plegados(), (std::vector<TramoPlegado>{{1, 2}, {4, 4}}));
  s.cursor = at(3, 0);
  s.registrar_edicion(ops::replace_selection(s.buffer, s.cursor, "\nx"));
  EXPECT_EQ(s.text(), "a\n  b\n  c\n\nxd\n  e\nf\ng");
  EXPECT_EQ(s.tramos_plegados(), (std::vector<TramoPlegado>{{1, 2}}));
  s.plegados = {0};
  EXPECT_EQ(s.tramos_plegados(), (std::vector<TramoPlegado>{{1, 2}}));

  const auto d = s.disposicion();
  EXPECT_EQ(d.lineas(), 8U);
  EXPECT_FLOAT_EQ(d.alto_fila(), 16.8f);
  // Eight lines less the two hidden ones.
  EXPECT_EQ(d.filas(), 6U);
  mirvane::widgets::text_editor::geometria::EditorMetrics tiny;
  tiny.line_height = 0.0f;
  // The row height has a floor of 0.1, so a zero line height never becomes a divisor of zero.
  EXPECT_FLOAT_EQ(s.disposicion(tiny).alto_fila(), 0.1f);
  s.plegados.clear();
  EXPECT_EQ(s.disposicion().filas(), 8U);
}

TEST(EditorState, DiagnosticsAreReplacedWhole) {
  EditorState s;
  s.set_diagnostics({{"one", std::nullopt, 0, 0, 1, {}}, {"two", "fix", 1, 0, 1, {}}});
  EXPECT_EQ(s.diagnostics.size(), 2U);
  // An empty list removes the old diagnostics; nothing is merged.
  s.set_diagnostics({});
  EXPECT_TRUE(s.diagnostics.empty());
}

}  // namespace
