/*
 * Checks the ramps, the matrix record, painting and pixel packing. Painting goes to a
 * PlanRecorder, so the tests count and inspect fill commands instead of pixels. Many matrices are
 * written as plain aggregates, which skips the factories' size checks and allows dimensions that
 * do not match the data.
 */
#include "ostrev/heatmap/heatmap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrev/render/plan.hpp"

namespace ostrev::heatmap {
namespace {

namespace cmd = render::cmd;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t MAX = std::numeric_limits<std::size_t>::max();

std::vector<render::Color> colors(const render::PlanRecorder& rec) {
  std::vector<render::Color> out;
  // `std::get` throws if a command is not a fill, so this also asserts that painting emits nothing
  // else.
  for (const auto& c : rec.plan().cmds) out.push_back(std::get<cmd::FillRect>(c).color);
  return out;
}

TEST(Ramp, Muestras) {
  // 0.125 is halfway between the first two stops: (68 + 59) / 2 = 63.5 for red, and likewise 41.5
  // and 111.5.
  const auto v0 = sample(Ramp::Viridis, 0.125f);
  EXPECT_FLOAT_EQ(v0.r, 63.5f / 255);
  EXPECT_FLOAT_EQ(v0.g, 41.5f / 255);
  EXPECT_FLOAT_EQ(v0.b, 111.5f / 255);
  EXPECT_EQ(sample(Ramp::Viridis, -3), (render::Color{68 / 255.0f, 1 / 255.0f, 84 / 255.0f, 1}));
  const render::Color last{253 / 255.0f, 231 / 255.0f, 37 / 255.0f, 1};
  EXPECT_EQ(sample(Ramp::Viridis, 7), last);
  EXPECT_EQ(sample(Ramp::Viridis, NaN), last);
  EXPECT_EQ(sample(Ramp::Viridis, 0.5f),
            (render::Color{33 / 255.0f, 145 / 255.0f, 140 / 255.0f, 1}));
  EXPECT_EQ(sample(Ramp::Grayscale, 0.25f), (render::Color{0.25f, 0.25f, 0.25f, 1}));
  EXPECT_TRUE(std::isnan(sample(Ramp::Grayscale, NaN).r));
}

TEST(HeatmapMatrix, ConstruccionYReemplazo) {
  EXPECT_EQ(HeatmapMatrix::new_(3, 2)->data, std::vector<float>(6, 0));
  EXPECT_FALSE(HeatmapMatrix::new_(MAX, 2));
  EXPECT_FALSE(HeatmapMatrix::from_data({1, 2, 3}, 2, 2));
  EXPECT_FALSE(HeatmapMatrix::from_data({}, MAX, 2));  // wraps to a small product
  auto m = HeatmapMatrix::from_data({1, 2, 3, 4}, 2, 2).value();
  EXPECT_FALSE(m.replace_data({1, 2, 3}));
  EXPECT_EQ(m.version, 0u);
  EXPECT_EQ(m.data, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_TRUE(m.replace_data({4, 3, 2, 1}));
  EXPECT_EQ(m.version, 1u);
  EXPECT_EQ((HeatmapMatrix{{NaN, 3, -1, NaN}, 2, 2, 0}.min_max()), (std::pair{-1.0f, 3.0f}));
  EXPECT_EQ((HeatmapMatrix{}.min_max()), (std::pair{0.0f, 0.0f}));
}

TEST(HeatmapPaint, CeldasYColores) {
  render::PlanRecorder rec;
  // Cells are 50 × 25, so the fourth one, in column 1 and row 1, starts at (10 + 50, 20 + 25).
  // Over the range 0..4 the value 1 sits at 0.25.
  paint(HeatmapMatrix{{0, 1, 2, 4}, 2, 2, 0}, Ramp::Grayscale, {10, 20, 100, 50}, rec);
  ASSERT_EQ(rec.plan().cmds.size(), 4u);
  EXPECT_EQ(std::get<cmd::FillRect>(rec.plan().cmds[3]).rect, (render::ChartRect{60, 45, 50, 25}));
  EXPECT_EQ(colors(rec)[1], (render::Color{0.25f, 0.25f, 0.25f, 1}));
}

TEST(HeatmapPaint, ValoresIguales) {
  render::PlanRecorder v, g;
  // Equal values leave a span of 0, which must give the start of the ramp rather than a division
  // by zero.
  const HeatmapMatrix m{{5, 5, 5}, 3, 1, 0};
  paint(m, Ramp::Viridis, {0, 0, 3, 1}, v);
  paint(m, Ramp::Grayscale, {0, 0, 3, 1}, g);
  EXPECT_EQ(colors(v), std::vector<render::Color>(3, sample(Ramp::Viridis, 0)));
  EXPECT_EQ(colors(g), std::vector<render::Color>(3, (render::Color{0, 0, 0, 1})));
}

TEST(HeatmapPaint, CeldasQueFaltanSeSaltan) {
  render::PlanRecorder rec;
  // The data ends in the middle of the second row, and the loop must stop there instead of walking
  // a billion rows.
  paint(HeatmapMatrix{{1, 2, 3}, 2, 1'000'000'000, 0}, Ramp::Viridis, {0, 0, 1, 1}, rec);
  EXPECT_EQ(rec.plan().cmds.size(), 3u);
  // The recorder keeps its earlier commands: this adds one cell to the three, and the zero-column
  // matrix below adds none.
  paint(HeatmapMatrix{{1}, MAX, MAX, 0}, Ramp::Viridis, {0, 0, 1, 1}, rec);
  EXPECT_EQ(rec.plan().cmds.size(), 4u);
  paint(HeatmapMatrix{{1}, 0, 1, 0}, Ramp::Viridis, {0, 0, 1, 1}, rec);
  EXPECT_EQ(rec.plan().cmds.size(), 4u);
}

TEST(EncodeArgb, PixelesEmpaquetados) {
  const auto px = encode_argb(HeatmapMatrix{{0, 1, NaN, 0.5f}, 2, 2, 0}, Ramp::Grayscale);
  // NaN loses its colour channels but keeps full alpha, and 0.5 rounds up to 128, which is 0x80.
  EXPECT_EQ(px, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u}));
  const auto v = encode_argb(HeatmapMatrix{{2, 2}, 2, 1, 0}, Ramp::Viridis);
  // 0x44, 0x01 and 0x54 are 68, 1 and 84, the first stop.
  EXPECT_EQ(v, (std::vector<std::uint32_t>{0xFF440154u, 0xFF440154u}));
}

}  // namespace
}  // namespace ostrev::heatmap
