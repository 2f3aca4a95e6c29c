/*
 * Checks the queries on a finished Layout: from a point to a byte offset, from a selection to
 * rectangles, and the offsets that alignment gives to lines and runs. Each test shapes a short
 * text with the shared typesetter and takes its points from the resulting clusters and lines, so
 * few depend on exact font metrics. Cursor indices are byte offsets into the whole text, not
 * character counts.
 */
#include "mirvane/text/layout.hpp"

#include <gtest/gtest.h>

#include "mirvane/text/tests/shared_typesetter.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {
namespace {

using test_support::ts;

// Shapes at 16 px and leaves only the text, the wrapping width and the alignment to the test.
Layout de(std::string_view t, std::optional<float> w = std::nullopt, std::uint8_t align = 0) {
  return ts().layout(t, 16.0f, w, align, 1.2f, false, std::nullopt, 400.0f, false, false, 0.0f,
                     0.0f);
}

TEST(Cursor, PointToCursorAndBack) {
  const Layout l = de("abcd");
  const auto& cl = l.clusters(l.runs()[0]);
  ASSERT_EQ(cl.size(), 4u);
  // Left half of "b" → before it; right half → after it.
  EXPECT_EQ(l.cursor_at_point(cl[1].x + 1.0f, 5.0f).index, 1u);
  EXPECT_EQ(l.cursor_at_point(cl[1].x + cl[1].width - 1.0f, 5.0f).index, 2u);
  // Points off the text go to the nearest end: offset 0 on the left, 4 on the right, and a y above
  // the text still uses the first line.
  EXPECT_EQ(l.cursor_at_point(-50.0f, 5.0f).index, 0u);
  EXPECT_EQ(l.cursor_at_point(500.0f, 5.0f).index, 4u);
  EXPECT_EQ(l.cursor_at_point(500.0f, -100.0f).index, 4u);
}

TEST(Cursor, LinesAndMultiByteCharacters) {
  // Offsets by byte: ñ 0 to 2, u 2, the break 3, then ñ 4 to 6 and o 6. The end of line one is
  // therefore 3, before the break.
  const Layout l = de("ñu\nño");
  ASSERT_EQ(l.lines().size(), 2u);
  const float y2 = l.lines()[1].top + 2.0f;
  EXPECT_EQ(l.cursor_at_point(-1.0f, y2).index, 4u);
  const Cursor c = l.cursor_at_point(l.clusters(l.runs(l.lines()[1])[0])[0].width - 0.5f, y2);
  EXPECT_EQ(c.index, 6u);  // after the two-byte ñ
  EXPECT_EQ(l.cursor_at_point(500.0f, 1.0f).index, 3u);
}

TEST(Cursor, ExtendAndSelectionRects) {
  const Layout l = de("uno dos tres cuatro", 60.0f);
  ASSERT_GE(l.lines().size(), 2u);
  // Anchor and focus start at the same place, and an empty selection gives no rectangles.
  Selection s{l.cursor_at_point(0, 1), l.cursor_at_point(0, 1)};
  EXPECT_TRUE(l.selection_rects(s).empty());
  // Extending moves the focus alone; the anchor stays at 0. The selection now covers two lines and
  // gives one rectangle for each.
  s = l.extend_to_point(s, 500.0f, l.lines()[1].top + 1.0f);
  EXPECT_EQ(s.anchor.index, 0u);
  EXPECT_EQ(s.focus.index, l.lines()[1].text_end);
  const auto rs = l.selection_rects(s);
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0].y0, l.lines()[0].top);
  EXPECT_EQ(rs[1].y0, l.lines()[1].top);
  EXPECT_NEAR(rs[0].x0, 0.0, 1e-6);
  // A reversed selection selects the same bytes.
  EXPECT_EQ(l.selection_rects(Selection{s.focus, s.anchor}), rs);
}

TEST(Alignment, CentreAndEndUseTheMaximumWidth) {
  const Layout a = de("hola", 200.0f, ALIGN_START);
  const Layout c = de("hola", 200.0f, ALIGN_CENTER);
  const Layout e = de("hola", 200.0f, ALIGN_END);
  EXPECT_NEAR(a.lines()[0].offset, 0.0f, 1e-4);
  // The free space is split in half or put wholly before the text: a 40 px text in 200 px would
  // start at 80 or at 160.
  EXPECT_NEAR(c.lines()[0].offset, (200.0f - a.width()) / 2.0f, 0.01f);
  EXPECT_NEAR(e.lines()[0].offset, 200.0f - a.width(), 0.01f);
  // Run offsets already include the line's offset, so it must not be added again.
  EXPECT_NEAR(e.runs()[0].offset, e.lines()[0].offset, 1e-4);
  // Without a width the widest line is the measure.
  const Layout dos = de("a\nmucho más", std::nullopt, ALIGN_END);
  EXPECT_NEAR(dos.lines()[0].offset + dos.lines()[0].advance, dos.lines()[1].advance, 0.01f);
}

TEST(Layouts, AreSharedValues) {
  const Layout a = de("compartido");
  const Layout b = a;
  // A copy refers to the same layout data instead of duplicating it.
  EXPECT_TRUE(a.same_as(b));
  EXPECT_EQ(a.text(), "compartido");
  // A default Layout has no lines, yet a point query on it must still answer.
  const Layout empty_data;
  EXPECT_TRUE(empty_data.lines().empty());
  EXPECT_EQ(empty_data.cursor_at_point(3, 3), Cursor{});
}

}  // namespace
}  // namespace mirvane::text
