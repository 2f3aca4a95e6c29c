/*
 * Checks the single-line state as events change it: creation and masking, selections and
 * replacements given in characters, and the life of a drag. Events go through handle, or through
 * handle_at when the test supplies the time, and the results are read from the editor's cursor and
 * text. The last test shows that copies of a state share their layout cells.
 */
#include "mirvane/widgets/text_input/state.hpp"

#include <gtest/gtest.h>

namespace mirvane::widgets::text_input {
namespace {

// A clipboard that is always empty and drops what it is given; the events here need one only to
// fill the parameter.
class SinPortapapeles final : public clipboard::Clipboard {
 public:
  std::optional<std::string> get() override { return std::nullopt; }
  void set(std::string) override {}
};

TEST(TextInputState, CreateEmptyAndMasked) {
  TextInputState t;
  EXPECT_TRUE(t.is_empty());
  EXPECT_TRUE(t.editor.options.single_line);
  t.editor.set_text("a€b");
  EXPECT_EQ(t.display_text(), "a€b");
  TextInputState m = TextInputState::masked_state();
  m.editor.set_text("a€b");
  EXPECT_EQ(m.display_text(), "•••");
  EXPECT_EQ(m.text(), "a€b");
  m.clear();
  EXPECT_TRUE(m.is_empty());
}

// A screen reader's requests, in characters: the selection, then edits
// that replace a run (line breaks as blanks), each with the caret after it;
// offsets past the end are held at the end.
TEST(TextInputState, AScreenReadersSelectionsAndEdits) {
  TextInputState t;
  SinPortapapeles cb;
  t.editor.set_text("a€b = 2");
  const auto sel = [&] {
    const auto& c = t.editor.cursor;
    // Without an anchor the caret is reported twice, so an empty selection reads as {n, n}.
    return std::pair{c.anchor ? c.anchor->col : c.caret.col, c.caret.col};
  };
  EXPECT_TRUE(t.handle(TextInputEvent{event::Select{4, 1}}, cb));
  // Anchor 4 and caret 1: a backward selection keeps its direction, while the selected text still
  // reads forwards.
  EXPECT_EQ(sel(), (std::pair<std::size_t, std::size_t>{4, 1}));
  EXPECT_EQ(t.editor.selected_text(), "€b ");
  EXPECT_TRUE(t.handle(TextInputEvent{event::Select{99, 99}}, cb));
  EXPECT_EQ(sel(), (std::pair<std::size_t, std::size_t>{7, 7}));
  EXPECT_TRUE(t.handle(TextInputEvent{event::Replace{1, 2, "x\ny"}}, cb));
  EXPECT_EQ(t.text(), "ax yb = 2");
  // The edit starts at 1 and inserts three characters, so the caret ends at 4.
  EXPECT_EQ(sel(), (std::pair<std::size_t, std::size_t>{4, 4}));
  EXPECT_TRUE(t.handle(TextInputEvent{event::Replace{0, 4, ""}}, cb));
  EXPECT_EQ(t.text(), "b = 2");
  EXPECT_TRUE(t.handle(TextInputEvent{event::Replace{0, 99, "masa = 1 kg"}}, cb));
  EXPECT_EQ(t.text(), "masa = 1 kg");
  EXPECT_EQ(sel(), (std::pair<std::size_t, std::size_t>{11, 11}));
}

TEST(TextInputState, DragAndClickReanchor) {
  TextInputState t;
  SinPortapapeles cb;
  t.editor.set_text("abcdefgh");
  const float pad = 11.0f;
  // Half a pixel past the boundary, which keeps the nearest column at `col` despite rounding.
  const auto x_de = [&](std::size_t col) { return pad + prefix_width("abcdefgh", col) + 0.5f; };
  const auto at = std::chrono::steady_clock::time_point{};
  EXPECT_TRUE(t.handle_at(event::Drag{x_de(2), 0.0f}, cb, at));
  // The second value is the movement, not a target: starting at column 2 and moving by the
  // distance to column 5 puts the caret at 5.
  EXPECT_TRUE(t.handle_at(event::Drag{x_de(2), x_de(5) - x_de(2)}, cb, at));
  ASSERT_TRUE(t.editor.cursor.anchor);
  EXPECT_EQ(t.editor.cursor.anchor->col, 2u);
  EXPECT_EQ(t.editor.cursor.caret.col, 5u);
  EXPECT_FALSE(t.handle_at(event::DragEnd{}, cb, at));

  // A click between drags ends the first; the next drag anchors anew.
  EXPECT_TRUE(t.handle_at(event::Drag{x_de(1), 0.0f}, cb, at));
  EXPECT_TRUE(t.handle_at(event::Click{x_de(6)}, cb, at));
  // No DragEnd came in between. If the click left `dragging` set, the next drag would keep its old
  // anchor instead of taking column 7.
  EXPECT_FALSE(t.dragging);
  EXPECT_EQ(t.editor.cursor.caret.col, 6u);
  EXPECT_TRUE(t.handle_at(event::Drag{x_de(7), 0.0f}, cb, at + std::chrono::seconds(2)));
  ASSERT_TRUE(t.editor.cursor.anchor);
  EXPECT_EQ(t.editor.cursor.anchor->col, 7u);
  EXPECT_FALSE(t.handle_at(event::RightClick{1.0f, 1.0f}, cb, at));
}

TEST(TextInputState, CellsSharedOnCopy) {
  TextInputState t;
  EXPECT_EQ(t.caret_slot->with([](CaretSlot& c) { return c; }), CaretSlot{});
  TextInputState copia = t;
  *copia.box_width = 120.0f;
  // Writes through the copy must show in the original, which reads the same cells.
  copia.caret_slot->with([](CaretSlot& c) { return c.x = 3.0f; });
  EXPECT_EQ(*t.box_width, 120.0f);
  EXPECT_EQ(t.caret_slot->with([](CaretSlot& c) { return c.x; }), 3.0f);
}

}  // namespace
}  // namespace mirvane::widgets::text_input
