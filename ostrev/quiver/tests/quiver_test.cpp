/*
 * Checks how a grid of two-component vectors is built and measured, and which lines painting it
 * yields. Painting goes into a recorder, so coordinates, widths and colours can be compared
 * directly. The expected lengths follow from the cell size, which is the target rectangle divided
 * by the grid.
 */
#include "ostrev/quiver/quiver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrev/render/plan.hpp"

namespace ostrev::quiver {
namespace {

namespace cmd = render::cmd;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

std::vector<cmd::StrokeLine> lineas(const render::PlanRecorder& rec) {
  std::vector<cmd::StrokeLine> out;
  // std::get throws on any other kind of command, so a test also fails if the painter issued
  // something besides lines.
  for (const auto& c : rec.plan().cmds) out.push_back(std::get<cmd::StrokeLine>(c));
  return out;
}

float largo(const cmd::StrokeLine& l) { return std::hypot(l.x1 - l.x0, l.y1 - l.y0); }

TEST(CampoVectorial, Construccion) {
  EXPECT_TRUE(CampoVectorial::desde_datos(std::vector<float>(81), std::vector<float>(81), 9, 9));
  EXPECT_FALSE(CampoVectorial::desde_datos(std::vector<float>(80), std::vector<float>(81), 9, 9));
  EXPECT_FALSE(CampoVectorial::desde_datos({}, {}, std::numeric_limits<std::size_t>::max(), 2));
  const auto c = CampoVectorial::nuevo(2, 3).value();
  EXPECT_EQ(c.u.size(), 6u);
  EXPECT_EQ(c.v.size(), 6u);
  // v is one element short, so only three pairs exist: (3, 4) gives 5, and the NaN and Inf pairs
  // must not become the maximum.
  const CampoVectorial m{{3, NaN, Inf, 1}, {4, 0, 0}, 2, 2};
  EXPECT_EQ(m.magnitudes().size(), 3u);
  EXPECT_EQ(m.magnitudes()[0], 5.0f);
  EXPECT_EQ(m.magnitud_maxima(), 5.0f);
  EXPECT_EQ((CampoVectorial{{NaN}, {1}, 1, 1}.magnitud_maxima()), 0.0f);
}

TEST(QuiverPaint, CeroNoDibujaUnaCeldaDaUnaFlechaCompleta) {
  render::PlanRecorder rec;
  QuiverStyle st;
  st.head = 0.25f;
  st.length = 1.0f;
  paint(CampoVectorial::nuevo(3, 3).value(), st, {0, 0, 30, 30}, rec);
  EXPECT_TRUE(rec.plan().cmds.empty());
  auto c = CampoVectorial::nuevo(3, 3).value();
  c.u[4] = 2;  // centre cell, pointing right
  paint(c, st, {0, 0, 30, 30}, rec);
  const auto l = lineas(rec);
  ASSERT_EQ(l.size(), 3u);
  // Cells are 10 wide, so the shaft is 10 long and centred on the middle cell's centre (15, 15).
  EXPECT_EQ(l[0], (cmd::StrokeLine{10, 15, 20, 15, {st.color, st.width}}));
  EXPECT_FLOAT_EQ(largo(l[1]), 2.5f);
  // The barbs are 0.25 * 10 = 2.5 long at 30 degrees to the shaft: 2.5 * cos 30 back, 2.5 * sin 30
  // = 1.25 aside.
  EXPECT_FLOAT_EQ(l[1].x1, 20 - 2.5f * 0.8660254f);
  EXPECT_FLOAT_EQ(l[1].y1, 15 + 1.25f);
  EXPECT_FLOAT_EQ(l[2].y1, 15 - 1.25f);
}

TEST(QuiverPaint, UniformeYProporcional) {
  const CampoVectorial c{{4, 2, 0, 0}, {0, 0, 0, 0}, 2, 2};
  QuiverStyle st;
  st.head = 0;
  st.length = 0.5f;
  render::PlanRecorder prop, uni;
  paint(c, st, {0, 0, 40, 40}, prop);  // L = 10
  st.uniform = true;
  paint(c, st, {0, 0, 40, 40}, uni);
  ASSERT_EQ(lineas(prop).size(), 2u);
  EXPECT_FLOAT_EQ(largo(lineas(prop)[0]), 10);
  // Magnitude 2 is half the maximum of 4, hence half of L; the uniform style ignores that ratio.
  EXPECT_FLOAT_EQ(largo(lineas(prop)[1]), 5);
  EXPECT_FLOAT_EQ(largo(lineas(uni)[1]), 10);
}

TEST(QuiverPaint, NanSeSaltaRampaColorea) {
  const CampoVectorial c{{NaN, 1, Inf, 0}, {0, 0, 0, 2}, 2, 2};
  QuiverStyle st;
  st.head = 0;
  st.ramp = heatmap::Ramp::Grayscale;
  render::PlanRecorder rec;
  paint(c, st, {0, 0, 20, 20}, rec);
  const auto l = lineas(rec);
  ASSERT_EQ(l.size(), 2u);
  // The largest finite magnitude is 2, so 1 maps to mid grey and 2 to white.
  EXPECT_EQ(l[0].style.color, (render::Color{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(l[1].style.color, (render::Color{1, 1, 1, 1}));
}

TEST(QuiverPaint, CeldasQueFaltanSeSaltan) {
  render::PlanRecorder rec;
  // Only cell 0 has both components; its shaft and two barbs make three commands.
  paint(CampoVectorial{{1, 1}, {0}, 1'000'000, 1'000'000}, QuiverStyle{}, {0, 0, 10, 10}, rec);
  EXPECT_EQ(rec.plan().cmds.size(), 3u);
}

}  // namespace
}  // namespace ostrev::quiver
