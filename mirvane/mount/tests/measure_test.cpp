#include "mirvane/mount/measure.hpp"

#include <gtest/gtest.h>

namespace mirvane::mount::measure {
namespace {

using namespace mirvane::view;

text::TypesetterParley& ts() {
  static text::TypesetterParley t;
  return t;
}

view::TextMeasure texto(std::string t) {
  view::TextMeasure m;
  m.text = std::move(t);
  m.size = 16.0f;
  m.align = 0;
  return m;
}

text::Layout clamped(const view::TextMeasure& m, std::optional<float> w) {
  return ts().layout_clamped(m.text, m.size, w, m.align, m.line_height, m.italic, m.family,
                             m.weight, std::nullopt, false, false, false, 0.0f, 0.0f, false, {}, {},
                             100.0f);
}

TEST(MeasureTextNode, AKnownWidthLaysOutOneUnitWider) {
  const view::TextMeasure m = texto("uno dos tres cuatro cinco  ");
  const auto s = measure_text_node(ts(), m, 120.0f, AvailableSpace::max_content());
  const text::Layout l = clamped(m, 121.0f);
  EXPECT_FLOAT_EQ(s.width, l.width());
  EXPECT_FLOAT_EQ(s.height, l.height());
  EXPECT_GT(l.lines().size(), 1u);
}

TEST(MeasureTextNode, NoWrapKeepsHardLinesAndTrailingSpaces) {
  view::TextMeasure m = texto("uno dos tres   \ncuatro");
  m.no_wrap = true;
  const auto s = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(20.0f));
  const text::Layout l = clamped(m, std::nullopt);
  EXPECT_EQ(l.lines().size(), 2u);
  EXPECT_FLOAT_EQ(s.width, l.full_width());
  EXPECT_GT(l.full_width(), l.width());
  EXPECT_FLOAT_EQ(s.height, l.height());
}

TEST(MeasureTextNode, AvailableSpaceKinds) {
  const view::TextMeasure m = texto("uno dos tresmil");
  const auto min = measure_text_node(ts(), m, std::nullopt, AvailableSpace::min_content());
  EXPECT_FLOAT_EQ(min.width, clamped(texto("tresmil"), std::nullopt).width());
  const auto max = measure_text_node(ts(), m, std::nullopt, AvailableSpace::max_content());
  EXPECT_FLOAT_EQ(max.width, clamped(m, std::nullopt).full_width());
  const auto def = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(70.0f));
  EXPECT_FLOAT_EQ(def.width, clamped(m, 70.0f).width());
}

TEST(MeasureTextNode, OneLineWithEllipsis) {
  view::TextMeasure m = texto("un texto demasiado largo para el ancho");
  m.max_lines = 1;
  m.ellipsis = true;
  const auto s = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(90.0f));
  EXPECT_FLOAT_EQ(s.height, clamped(texto("x"), std::nullopt).height());
  EXPECT_LE(s.width, 90.0f);
}

TEST(MeasureTextNode, SpansIgnoreTheLineLimit) {
  view::TextMeasure m = texto("uno dos tres cuatro");
  m.max_lines = 1;
  text::TextSpan s;
  s.start = 0;
  s.end = 3;
  s.weight = 700.0f;
  m.spans = std::vector<text::TextSpan>{s};
  const auto r = measure_text_node(ts(), m, std::nullopt, AvailableSpace::definite(40.0f));
  EXPECT_GT(r.height, 2.5f * clamped(texto("x"), std::nullopt).height());
}

TEST(MedirHojasTest, TablesDecide) {
  IdMap<view::TextMeasure> textos;
  IdMap<IntrinsicSize> intrinsecos;
  textos.insert_or_assign(1, texto("hoja"));
  intrinsecos.insert_or_assign(2, {200.0f, 100.0f});
  intrinsecos.insert_or_assign(3, {0.0f, 40.0f});
  const Size<std::optional<float>> nada{};
  const Size<AvailableSpace> ancho50{AvailableSpace::definite(50.0f),
                                     AvailableSpace::max_content()};
  const MedirHojas principal(ts(), textos, &intrinsecos);
  const MedirHojas otra(ts(), textos, nullptr);
  EXPECT_FLOAT_EQ(principal(nada, ancho50, 1).width, clamped(texto("hoja"), 50.0f).width());
  EXPECT_EQ(principal(nada, ancho50, 2), (Size<float>{50.0f, 25.0f}));
  EXPECT_EQ(principal(nada, ancho50, 3), (Size<float>{0.0f, 40.0f}));
  EXPECT_EQ(principal(nada, ancho50, 9), (Size<float>{0.0f, 0.0f}));
  EXPECT_EQ(otra(nada, ancho50, 2), (Size<float>{0.0f, 0.0f}));
  // Known dimensions win; max-content takes the record, min-content 0.
  EXPECT_EQ(principal({30.0f, std::nullopt}, ancho50, 2), (Size<float>{30.0f, 15.0f}));
  EXPECT_EQ(principal({std::nullopt, 7.0f}, ancho50, 2), (Size<float>{50.0f, 7.0f}));
  const Size<AvailableSpace> max{AvailableSpace::max_content(), AvailableSpace::max_content()};
  const Size<AvailableSpace> min{AvailableSpace::min_content(), AvailableSpace::max_content()};
  EXPECT_EQ(principal(nada, max, 2), (Size<float>{200.0f, 100.0f}));
  EXPECT_EQ(principal(nada, min, 2), (Size<float>{0.0f, 0.0f}));
  EXPECT_EQ(measure_intrinsic({-5.0f, -5.0f}, nada, ancho50), (Size<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace mirvane::mount::measure
