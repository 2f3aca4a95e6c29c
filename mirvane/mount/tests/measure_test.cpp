/*
 * Checks how a leaf's size is found, by laying out the same text directly and comparing the two
 * results. The expected numbers come from the typesetter itself, so the text tests don't depend on
 * the metrics of a particular font. The last test puts the text table and the intrinsic size table
 * behind one callable and checks which of them answers for a node id, and how a recorded size is
 * fitted to the space offered.
 */
#include "mirvane/mount/measure.hpp"

#include <gtest/gtest.h>

namespace mirvane::mount::measure {
namespace {

using namespace mirvane::view;

// One typesetter is built on first use and then shared by the tests, so both sides of a comparison
// use the same fonts.
text::TypesetterParley& ts() {
  static text::TypesetterParley t;
  return t;
}

view::TextMeasure measure_of(std::string t) {
  view::TextMeasure m;
  m.text = std::move(t);
  m.size = 16.0f;
  m.align = 0;
  return m;
}

// Lays the text out directly to get the expected size. The record's line limit, ellipsis, no-wrap
// flag and spans are not passed on, so tests that set those compare against a text or width chosen
// to give the same result.
text::Layout clamped(const view::TextMeasure& m, std::optional<float> w) {
  return ts().layout_clamped(m.text, m.size, w, m.align, m.line_height, m.italic, m.family,
                             m.weight, std::nullopt, false, false, false, 0.0f, 0.0f, false, {}, {},
                             100.0f);
}

TEST(MeasureTextNode, AKnownWidthLaysOutOneUnitWider) {
  const view::TextMeasure m = measure_of("uno dos tres cuatro cinco  ");
  const auto s = measure_text_node(ts(), m, 120.0f, AvailableSpace::max_content());
  // A known width of 120 is laid out at 121. The size reported is that of the resulting lines, not
  // the 120 that was passed in.
  const text::Layout l = clamped(m, 121.0f);
  EXPECT_FLOAT_EQ(s.width, l.width());
  EXPECT_FLOAT_EQ(s.height, l.height());
  // If the text fitted on one line, the width limit would make no difference and the comparison
  // above would prove little.
  EXPECT_GT(l.lines().size(), 1u);
}

TEST(MeasureTextNode, NoWrapKeepsHardLinesAndTrailingSpaces) {
  view::TextMeasure m = measure_of("uno dos tres   \ncuatro");
  m.no_wrap = true;
  // The 20 units on offer would force a wrap, but with no_wrap set the result must match a layout
  // without a width.
  const auto s = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(20.0f));
  const text::Layout l = clamped(m, std::nullopt);
  EXPECT_EQ(l.lines().size(), 2u);
  EXPECT_FLOAT_EQ(s.width, l.full_width());
  // The first line ends in three spaces, which full_width() counts and width() leaves out. Without
  // this difference the check on s.width could not tell the two apart.
  EXPECT_GT(l.full_width(), l.width());
  EXPECT_FLOAT_EQ(s.height, l.height());
}

TEST(MeasureTextNode, AvailableSpaceKinds) {
  const view::TextMeasure m = measure_of("uno dos tresmil");
  const auto min = measure_text_node(ts(), m, std::nullopt, AvailableSpace::min_content());
  // Min-content breaks wherever it can, so the width is that of the longest word, "tresmil", laid
  // out alone.
  EXPECT_FLOAT_EQ(min.width, clamped(measure_of("tresmil"), std::nullopt).width());
  const auto max = measure_text_node(ts(), m, std::nullopt, AvailableSpace::max_content());
  EXPECT_FLOAT_EQ(max.width, clamped(m, std::nullopt).full_width());
  // Available space is used as given, 70 and not 71. The extra unit belongs to known widths.
  const auto def = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(70.0f));
  EXPECT_FLOAT_EQ(def.width, clamped(m, 70.0f).width());
}

TEST(MeasureTextNode, OneLineWithEllipsis) {
  view::TextMeasure m = measure_of("un texto demasiado largo para el ancho");
  m.max_lines = 1;
  m.ellipsis = true;
  const auto s = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(90.0f));
  // A single "x" supplies the height of one line, which the long text must not exceed once it is
  // limited and cut.
  EXPECT_FLOAT_EQ(s.height, clamped(measure_of("x"), std::nullopt).height());
  EXPECT_LE(s.width, 90.0f);
}

TEST(MeasureTextNode, SpansIgnoreTheLineLimit) {
  view::TextMeasure m = measure_of("uno dos tres cuatro");
  m.max_lines = 1;
  text::TextSpan s;
  s.start = 0;
  s.end = 3;
  s.weight = 700.0f;
  m.spans = std::vector<text::TextSpan>{s};
  const auto r = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(40.0f));
  // More than two and a half line heights means at least three lines, although max_lines is 1.
  EXPECT_GT(r.height, 2.5f * clamped(measure_of("x"), std::nullopt).height());
}

// Id 1 is in the text table, ids 2 and 3 are in the intrinsic table, and id 9 is in neither and
// measures zero. A null intrinsic table gives zero for id 2 as well.
TEST(LeafMeasureTest, TablesDecide) {
  IdMap<view::TextMeasure> texts;
  IdMap<IntrinsicSize> intrinsic;
  texts.insert_or_assign(1, measure_of("hoja"));
  intrinsic.insert_or_assign(2, {200.0f, 100.0f});
  intrinsic.insert_or_assign(3, {0.0f, 40.0f});
  const Size<std::optional<float>> unknown{};
  const Size<AvailableSpace> width50{AvailableSpace::definite(50.0f),
                                     AvailableSpace::max_content()};
  const LeafMeasure main_pass(ts(), texts, &intrinsic);
  const LeafMeasure other(ts(), texts, nullptr);
  EXPECT_FLOAT_EQ(main_pass(unknown, width50, 1).width, clamped(measure_of("hoja"), 50.0f).width());
  // The recorded 200×100 is limited to the 50 available, and the height follows the ratio: 50 ×
  // 100 / 200 = 25.
  EXPECT_EQ(main_pass(unknown, width50, 2), (Size<float>{50.0f, 25.0f}));
  // A record without width has no ratio to scale by, so its height of 40 is kept as it is.
  EXPECT_EQ(main_pass(unknown, width50, 3), (Size<float>{0.0f, 40.0f}));
  EXPECT_EQ(main_pass(unknown, width50, 9), (Size<float>{0.0f, 0.0f}));
  EXPECT_EQ(other(unknown, width50, 2), (Size<float>{0.0f, 0.0f}));
  // Known dimensions win; max-content takes the record, min-content 0.
  EXPECT_EQ(main_pass({30.0f, std::nullopt}, width50, 2), (Size<float>{30.0f, 15.0f}));
  // A known height does not pull the width along: it stays at the available 50, not the 14 that
  // the 2:1 ratio would give.
  EXPECT_EQ(main_pass({std::nullopt, 7.0f}, width50, 2), (Size<float>{50.0f, 7.0f}));
  const Size<AvailableSpace> max{AvailableSpace::max_content(), AvailableSpace::max_content()};
  const Size<AvailableSpace> min{AvailableSpace::min_content(), AvailableSpace::max_content()};
  EXPECT_EQ(main_pass(unknown, max, 2), (Size<float>{200.0f, 100.0f}));
  EXPECT_EQ(main_pass(unknown, min, 2), (Size<float>{0.0f, 0.0f}));
  // Negative recorded sizes come out as zero on both axes.
  EXPECT_EQ(measure_intrinsic({-5.0f, -5.0f}, unknown, width50), (Size<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace mirvane::mount::measure
