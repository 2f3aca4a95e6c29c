/*
 * Drives EditorState with input-method events, clicks and drags, then checks the text, carets and
 * selection that result. Clicks carry time points made by the test, so the multi-click rules are
 * checked without waiting on a real clock. Pointer positions are in pixels and go through the
 * metrics, the scroll row and the text's inset before they become a line and column. Several tests
 * feed one state a sequence of events, where a later result depends on the earlier ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor/tests/marks_p.hpp"

namespace {

namespace st = mirvane::widgets::text_editor::state;
using mirvane::input::ImeEvent;
using mirvane::widgets::text_editor::geometria::EditorMetrics;
using mirvane::widgets::text_editor_core::cursor::Pos;
using st::EditorState;
using namespace st::detail;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(EditorIme, Events) {
  EditorState s = with_marks("a|\n^");
  // The result tells what the event did: 2 for no change, 1 when only the preedit changed, 0 when
  // text went in.
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Enabled{}), 2);
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Preedit{"", std::nullopt}), 2);
  // A cursor past the text is kept as given.
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Preedit{"ka", std::pair<std::size_t, std::size_t>{9, 99}}),
            1);
  ASSERT_TRUE(s.preedit);
  EXPECT_EQ(s.preedit->text, "ka");
  EXPECT_EQ(s.preedit->cursor, (std::pair<std::size_t, std::size_t>{9, 99}));
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Preedit{"", std::nullopt}), 1);
  EXPECT_FALSE(s.preedit);
  s.apply_ime_event(ImeEvent::Preedit{"k", std::nullopt});
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Disabled{}), 1);
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Disabled{}), 2);
  s.apply_ime_event(ImeEvent::Preedit{"k", std::nullopt});
  // An empty commit inserts nothing but still ends the preedit, hence 1; with no preedit left the
  // same event gives 2.
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Commit{""}), 1);
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Commit{""}), 2);
  // A commit goes in at every cursor, unfiltered, one version step.
  const auto v = s.version;
  // Cleared by hand, since a new state starts with the flag set; the last check then shows that a
  // commit does not set it.
  s.caret_moved = false;
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Commit{"\xE3\x81\x8B("}), 0);
  // The "(" arrives without a closing partner even though auto_pairs is on by default.
  EXPECT_EQ(marks(s), "a\xE3\x81\x8B(|\n\xE3\x81\x8B(^");
  EXPECT_EQ(s.version, v + 1);
  EXPECT_FALSE(s.caret_moved);
}

TEST(EditorIme, CommitAtThreeCursors) {
  EditorState s = with_marks("|a\n^b\n^c");
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Commit{"x"}), 0);
  EXPECT_EQ(marks(s), "x|a\nx^b\nx^c");
  // The undo history gets one entry for each of the three cursors, not one for the whole commit.
  EXPECT_EQ(s.undo.undo_entries().size(), 3U);
}

TEST(EditorIme, CommitInAOneLineFieldHasNoBreaks) {
  st::EditorOptions o;
  o.single_line = true;
  EditorState s = with_marks("|", o);
  // CR and LF each turn into a space, giving two between a and b, U+2028 turns into one, and the
  // invalid byte FF becomes U+FFFD. The literal is split because "c" is a hex digit and would
  // otherwise be read as part of the escape before it.
  EXPECT_EQ(s.apply_ime_event(ImeEvent::Commit{"a\r\nb\xE2\x80\xA8"
                                               "c\xFF"}),
            0);
  EXPECT_EQ(s.text(), "a  b c\xEF\xBF\xBD");
  EXPECT_EQ(s.line_count(), 1U);
}

TEST(EditorClicks, Multiplicity) {
  const Clock::time_point t0{};
  struct Case {
    const char* name;
    milliseconds gap;
    std::size_t col2;
    std::uint32_t count;
  };
  // Both limits are inclusive: 450 ms and one column still make a double click. Column 6 is inside
  // "two" as well, so the last distance case shows that closeness to the first click decides, not
  // the word. A negative gap counts as quick.
  const Case cases[] = {
      {"450 ms apart", milliseconds(450), 4, 2},
      {"451 ms apart", milliseconds(451), 4, 1},
      {"one column away", milliseconds(10), 5, 2},
      {"two columns away", milliseconds(10), 6, 1},
      {"a clock that went backwards", milliseconds(-1000), 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorState s = with_marks("one two three|");
    s.register_click_at(0, 4, t0);
    EXPECT_EQ(s.click_count, 1U);
    s.register_click_at(0, c.col2, t0 + c.gap);
    EXPECT_EQ(s.click_count, c.count);
    if (c.count == 2) {
      EXPECT_EQ(marks(s), "one <two| three");
    } else {
      EXPECT_FALSE(s.cursor.has_selection());
      EXPECT_EQ(s.cursor.caret, (Pos{0, c.col2}));
    }
  }
}

TEST(EditorClicks, FourQuickClicks) {
  EditorState s = with_marks("x\none two\nthree\n\nz|");
  // Set beforehand to show that a click ends a drag in progress.
  s.drag_active = true;
  const Clock::time_point t0{};
  s.register_click_at(1, 1, t0);
  EXPECT_EQ(marks(s), "x\no|ne two\nthree\n\nz");
  EXPECT_FALSE(s.drag_active);
  s.register_click_at(1, 1, t0 + milliseconds(100));
  EXPECT_EQ(marks(s), "x\n<one| two\nthree\n\nz");
  s.register_click_at(1, 1, t0 + milliseconds(200));
  EXPECT_TRUE(s.cursor.has_selection());
  EXPECT_EQ(s.click_count, 3U);
  // The count runs 1, 2, 3 and then starts over, so a fourth quick click places a plain caret
  // again.
  s.register_click_at(1, 1, t0 + milliseconds(300));
  EXPECT_EQ(s.click_count, 1U);
  EXPECT_EQ(marks(s), "x\no|ne two\nthree\n\nz");
}

TEST(EditorClicks, OnAGuardLine) {
  EditorState s = with_marks("a\nb\nc|");
  s.set_guard_lines({1});
  s.register_click_at(1, 0, Clock::time_point{});
  EXPECT_EQ(s.cursor.caret.line, 2U);
}

TEST(EditorSelection, ExtendBeyondTheEnd) {
  EditorState s = with_marks("a|b\ncd");
  // The target is clamped to the last line and its end, (1, 2), and the old caret position becomes
  // the anchor.
  s.extend_selection_to(99, 99);
  EXPECT_EQ(marks(s), "a<b\ncd|");
}

TEST(EditorDrag, StartsWhereItWasPressed) {
  EditorState s = with_marks("0123456789\nabcdefghij\nklmnopqrst|");
  s.scroll_row = 1;
  // The text is inset 10 px from the left and 7 px from the top, so the press at (14, 20) is (4,
  // 13) within it.
  EditorMetrics m;
  m.char_width = 8.0f;
  m.line_height = 16.0f;
  // Row floor(13 / 16) = 0, column 4 / 8 = 0.5 rounded to 1, from line 1.
  s.pointer_drag(m, 14.0f, 20.0f, 0.0f, 0.0f);
  EXPECT_TRUE(s.drag_active);
  EXPECT_EQ(s.cursor.caret, (Pos{1, 1}));
  s.pointer_drag(m, 14.0f, 20.0f, 16.0f, 16.0f);
  EXPECT_EQ(marks(s), "0123456789\na<bcdefghij\nklm|nopqrst");
  s.pointer_drag(m, 14.0f, 20.0f, 8.0f, 0.0f);  // adds up: dx 24
  EXPECT_EQ(s.cursor.caret, (Pos{2, 4}));
  EXPECT_EQ((std::array<float, 2>{24.0f, 16.0f}), s.drag_delta);
}

TEST(EditorDrag, BadNumbersSaturate) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EditorState s = with_marks("ab\ncd|");
  s.scroll_row = 1;
  EditorMetrics m;
  s.pointer_drag(m, nan, -inf, 0.0f, 0.0f);
  EXPECT_EQ(s.cursor.caret, (Pos{1, 0}));
  // A huge row plus scroll_row stays at the last line instead of wrapping.
  s.pointer_drag(m, inf, inf, 0.0f, 0.0f);
  EXPECT_EQ(s.cursor.caret, (Pos{1, 2}));
  m.line_height = 0.0f;
  m.char_width = nan;
  // With a zero line height and a NaN character width the result is still a position in the text:
  // the last line, column 0.
  s.pointer_drag(m, 100.0f, 100.0f, nan, 1e30f);
  EXPECT_EQ(s.cursor.caret, (Pos{1, 0}));
}

TEST(EditorClicks, ThroughAViewport) {
  EditorState s = with_marks("0123456789\nabcdefghij|");
  mirvane::widgets::text_editor::geometria::Viewport vp;
  vp.ancho = 400.0f;
  vp.alto = 100.0f;
  const float x = 10.0f + 3 * vp.metricas.char_width;
  // One and a half line heights aim at the middle of the second row, so small rounding errors
  // cannot change the line.
  const float y = 7.0f + vp.metricas.line_height * 1.5f;
  s.click_en_at(vp, x, y, Clock::time_point{});
  EXPECT_EQ(s.cursor.caret, (Pos{1, 3}));
  // The drag extends from the caret that the click left at column 3, which becomes the anchor.
  s.arrastrar_a(vp, 10.0f + 6 * vp.metricas.char_width, y);
  EXPECT_EQ(marks(s), "0123456789\nabc<def|ghij");
}

}  // namespace
