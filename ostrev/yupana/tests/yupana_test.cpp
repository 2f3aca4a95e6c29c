/*
 * Checks the counting board at its edges: digits and counter sums for zero, a negative and the
 * most negative integer, then the drawing itself. The drawing tests hand `pintar_yupana` a
 * recorder as its canvas and read back the command list. One turns that list into a string per
 * column and compares whole boards; the other pins down coordinates by command index, which relies
 * on column lines coming first and slots following from the bottom up.
 */
#include "ostrev/yupana/yupana.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ostrev/render/plan.hpp"

namespace ostrev::yupana {
namespace {

namespace cmd = render::cmd;
using D = std::vector<std::uint8_t>;
const EstiloYupana STYLE{{1, 0, 0, 1}, {0, 0, 1, 0.3f}, {0, 0, 0, 0.2f}};

TEST(Digitos, CasosDeBorde) {
  EXPECT_EQ(digitos(0), (D{0}));
  EXPECT_EQ(digitos(305), (D{5, 0, 3}));
  EXPECT_EQ(digitos(-42), (D{2, 4}));
  EXPECT_EQ(digitos(std::numeric_limits<std::int64_t>::min()),
            (D{8, 0, 8, 5, 7, 7, 4, 5, 8, 6, 3, 0, 2, 7, 3, 3, 2, 2, 9}));
  EXPECT_EQ(cuentas_activas(305), 8u);
  EXPECT_EQ(cuentas_activas(-42), 6u);
}

// Per column, from the left: "F" for a counter, "o" for an empty slot, bottom
// row first.
std::vector<std::string> board(const render::PlanRecorder& rec, std::size_t cols) {
  std::vector<std::string> out;
  std::size_t lineas = 0;
  std::string col;
  for (const auto& c : rec.plan().cmds) {
    if (const auto* l = std::get_if<cmd::StrokeLine>(&c)) {
      EXPECT_EQ(l->style, (render::StrokeStyle{STYLE.marco, 1}));
      ++lineas;
    } else if (const auto* t = std::get_if<cmd::FillTriangleStrip>(&c)) {
      // A disc is 13 pairs of centre and rim point with two floats a point, 13 × 2 × 2 = 52, and
      // one colour for each of the 26 points.
      EXPECT_EQ(t->points.size(), 52u);
      EXPECT_EQ(t->colors, std::vector<render::Color>(26, STYLE.ficha));
      col += 'F';
    } else if (const auto* p = std::get_if<cmd::StrokePolyline>(&c)) {
      EXPECT_EQ(p->points.size(), 26u);
      EXPECT_EQ(p->style, (render::StrokeStyle{STYLE.hueco, 1}));
      col += 'o';
    }
    // Ten slots finish a column; `clear` puts the moved-from string back to a known empty state.
    if (col.size() == 10) out.push_back(std::move(col)), col.clear();
  }
  EXPECT_EQ(lineas, cols + 1);
  return out;
}

TEST(PintarYupana, Tableros) {
  struct Case {
    std::int64_t n;
    std::vector<std::string> columns;
  };
  const Case cases[] = {{0, {"oooooooooo"}},
                        {305, {"FFFFFooooo", "oooooooooo", "FFFooooooo"}},
                        {-42, {"FFoooooooo", "FFFFoooooo"}}};
  for (const auto& c : cases) {
    render::PlanRecorder rec;
    pintar_yupana(rec, {0, 0, 90, 100}, c.n, STYLE);
    EXPECT_EQ(board(rec, c.columns.size()), c.columns) << c.n;
  }
}

TEST(PintarYupana, Geometria) {
  render::PlanRecorder rec;
  pintar_yupana(rec, {10, 0, 40, 100}, 1, STYLE);  // cw 40, rh 10, r = min(8, 24.8)/2 = 4
  const auto& c = rec.plan().cmds;
  EXPECT_EQ(c[1], render::RenderCmd(cmd::StrokeLine{50, 0, 50, 100, {STYLE.marco, 1}}));
  const auto& ficha = std::get<cmd::FillTriangleStrip>(c[2]);
  EXPECT_EQ(ficha.points[0], 30);
  // The lowest slot is centred half a row above the bottom edge: 100 − 0.5 × 10 = 95.
  EXPECT_EQ(ficha.points[1], 95);
  EXPECT_FLOAT_EQ(ficha.points[2], 30);
  EXPECT_FLOAT_EQ(ficha.points[3], 91);  // the top of the disc first
  const auto& hueco = std::get<cmd::StrokePolyline>(c[3]);
  // Slot 1 is centred at 100 − 1.5 × 10 = 85, and an empty ring has 0.9 of the disc's radius, 0.9
  // × 4 = 3.6.
  EXPECT_FLOAT_EQ(hueco.points[1], 85 - 3.6f);
  // The circle closes on itself.
  EXPECT_NEAR(hueco.points[24], hueco.points[0], 1e-4);
  EXPECT_NEAR(hueco.points[25], hueco.points[1], 1e-4);
}

}  // namespace
}  // namespace ostrev::yupana
