/*
 * Checks the choice of ticks, their text, the thinning of labels and the drawing of axes. The
 * first tests call the functions directly, while the PaintAxes ones record drawing commands and so
 * also pin their order: the two axis lines, the x marks, the x labels, then the y axis.
 */
#include "ostrev/cartesian/axes.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "ostrev/render/plan.hpp"

namespace ostrev::cartesian {
namespace {

using render::PlanRecorder;
namespace cmd = render::cmd;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TicksNice, CasosDeLaEscala) {
  EXPECT_DOUBLE_EQ(tick_step(0, 1, 8), 0.1);
  const auto t = ticks_nice(0, 1, 8);
  // The count asked for is a guide: 8 is requested and the step of 0.1 yields 11 values.
  ASSERT_EQ(t.size(), 11u);
  EXPECT_NEAR(t.back(), 1.0, 1e-12);
  EXPECT_EQ(format_tick(t[3], 0.1), "0.3");
  EXPECT_EQ(tick_step(0, 100, 6), 20.0);
  EXPECT_EQ(ticks_nice(0, 100, 6), (std::vector<double>{0, 20, 40, 60, 80, 100}));
  // Range ends that are not multiples of the step get no tick, so -7 and 3 are absent.
  EXPECT_EQ(ticks_nice(-7, 3, 2), (std::vector<double>{-5, 0}));
}

// Empty, reversed and non-finite ranges and a count of zero must give no ticks at all.
TEST(TicksNice, RangosSinValores) {
  EXPECT_TRUE(ticks_nice(1, 1, 8).empty());
  EXPECT_TRUE(ticks_nice(2, 1, 8).empty());
  EXPECT_TRUE(ticks_nice(0, 1, 0).empty());
  EXPECT_TRUE(ticks_nice(NaN, 1, 8).empty());
  EXPECT_TRUE(ticks_nice(0, std::numeric_limits<double>::infinity(), 8).empty());
}

TEST(TicksNice, PasoPorDebajoDeLaResolucionTermina) {
  // Doubles near 1e17 are 16 apart, so adding a step of about 2 changes nothing, and a loop
  // waiting for the value to grow would not end.
  EXPECT_EQ(ticks_nice(1e17, 1e17 + 10, 8).size(), 1u);
  EXPECT_EQ(ticks_nice(1, 1 + std::ldexp(1.0, -52), 8).size(), 1u);
}

TEST(TicksNice, RangosExtremos) {
  // Both ends are finite, but their difference overflows to infinity. The bound 18 is 2 * 8 + 2.
  const auto t = ticks_nice(-DBL_MAX, DBL_MAX, 8);
  EXPECT_FALSE(t.empty());
  EXPECT_LE(t.size(), 18u);
  for (const double v : t) EXPECT_TRUE(std::isfinite(v));
  const auto big = ticks_nice(1e300, 2e300, 8);
  ASSERT_FALSE(big.empty());
  EXPECT_EQ(format_tick(1e300, 1e299).size(), 301u);  // no integer cast
  // Never more than 2n + 2 values.
  for (std::size_t n = 1; n < 40; ++n) EXPECT_LE(ticks_nice(0, 1, n).size(), 2 * n + 2) << n;
}

TEST(FormatTick, Decimales) {
  struct Case {
    double v, step;
    const char* texto;
  };
  // The step sets the decimals: two for 0.05, none for 200, at most nine for 1e-12, and one when
  // the step is 0 or NaN. The value -0.4 must round to 0 without a minus sign.
  const Case cases[] = {{0.25, 0.05, "0.25"},
                        {1234.6, 200, "1235"},
                        {-0.4, 1, "0"},
                        {0.1, 0, "0.1"},
                        {1e21, -1, "1000000000000000000000"},
                        {3.14159, 1e-12, "3.141590000"},
                        {2, NaN, "2.0"},
                        {NaN, 1, "nan"}};
  for (const auto& c : cases) EXPECT_EQ(format_tick(c.v, c.step), c.texto) << c.v;
}

TEST(DecimateLabels, GuardaElPrimeroYLosQueDejanHueco) {
  const float centres[] = {10, 20, 40, 45, 70};
  const float widths[] = {10, 10, 10, 10, 10};
  // The first label ends at 15, where the second begins, so that one is dropped. The label at 40
  // starts at 35 and is kept; it ends at 45, past the start of the next at 40, and 70 fits again.
  EXPECT_EQ(decimate_labels(centres, widths, 8), (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_TRUE(decimate_labels({}, {}, 8).empty());
}

TEST(PaintAxes, LineasMarcasYEtiquetas) {
  PlanRecorder rec;
  const ChartViewport vp{0, 100, 0, 1};
  const CoordinateSystem cs{vp, {10, 10, 200, 100}};
  const render::Color col{0.5f, 0.5f, 0.5f, 1};
  const AxisStyle st{4, 1, 2, 10, 4, 8};
  paint_axes(rec, cs, vp, col, st, 6, 2);
  const auto& c = rec.plan().cmds;
  ASSERT_GE(c.size(), 2u);
  EXPECT_EQ(c[0], render::RenderCmd(cmd::StrokeLine{10, 110, 210, 110, {col, 2}}));
  EXPECT_EQ(c[1], render::RenderCmd(cmd::StrokeLine{10, 10, 10, 110, {col, 2}}));
  std::vector<std::string> textos;
  int ticks = 0;
  for (const auto& k : c) {
    if (const auto* t = std::get_if<cmd::DrawText>(&k)) textos.push_back(t->text);
    if (std::holds_alternative<cmd::StrokeLine>(k)) ++ticks;
  }
  // x: 0, 20, ..., 100 (6 ticks, widths 5.5, 11, 16.5 px: all fit 40 px apart);
  // y: 0, 0.5, 1.
  EXPECT_EQ(ticks, 2 + 6 + 3);
  EXPECT_EQ(textos,
            (std::vector<std::string>{"0", "20", "40", "60", "80", "100", "0.0", "0.5", "1.0"}));
  // Two axis lines, six x marks and five labels come before the "100" label.
  const auto& x100 = std::get<cmd::DrawText>(c[2 + 6 + 5]);
  // Three characters of 0.55 * 10 pixels make 16.5, and half of that is taken off the tick's x of
  // 210 to centre the text.
  EXPECT_FLOAT_EQ(x100.x, 210 - 3 * 10 * 0.55f / 2);
  EXPECT_FLOAT_EQ(x100.y, 110 + 4 + 4);
}

TEST(PaintAxes, EtiquetasYDemasiadoJuntasSeOmiten) {
  PlanRecorder rec;
  const ChartViewport vp{0, 1, 0, 10};
  const CoordinateSystem cs{vp, {0, 0, 100, 30}};  // y ticks 6 px apart, gap needs 18
  paint_axes(rec, cs, vp, {}, AxisStyle{}, 1, 5);
  std::vector<float> ys;
  // The limit of 35 lets only y labels through; the x labels lie lower, beneath the plot.
  for (const auto& k : rec.plan().cmds)
    if (const auto* t = std::get_if<cmd::DrawText>(&k); t && t->y < 35) ys.push_back(t->y);
  // The labels 2 and 4 are 6 and 12 pixels from 0 and are dropped; 6 is exactly 18 away and is
  // kept, so the limit is inclusive. 8 and 10 are then too close to 6.
  EXPECT_EQ(ys, (std::vector<float>{25, 7}));  // 0 at 30 − 5, then 6 at 12 − 5
}

}  // namespace
}  // namespace ostrev::cartesian
