/*
 * Checks the arithmetic that turns text into wrapped rows and rows into pixels, and the way back
 * from a pixel to a text position. A Buffer and a width in columns give a MapaAjuste; a
 * Disposicion takes that map, then the folds, and answers which row shows which line. Scroll
 * positions and viewports are then worked out against a Disposicion passed to them. The expected
 * numbers come from small texts and simple row heights. NaN, infinity and huge indexes are mixed
 * in, since they must end at a bound instead of spreading.
 */
#include "mirvane/widgets/text_editor/geometria.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace g = mirvane::widgets::text_editor::geometria;
using g::Disposicion;
using g::MapaAjuste;
using g::PosFila;
using g::TramoPlegado;
using mirvane::widgets::text_editor_core::buffer::Buffer;
using mirvane::widgets::text_editor_core::cursor::Pos;

// Serves both as the bound that saturating conversions end at and as an index past the end of the
// texts used here.
constexpr auto kSizeMax = std::numeric_limits<std::size_t>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Gives null where construir gives no map, for example when no line is longer than the width.
// Count and lengths are taken from the same buffer, because construir refuses a count that does
// not match the lengths.
std::shared_ptr<const MapaAjuste> map_of(const Buffer& b, std::size_t width) {
  auto m = MapaAjuste::construir(width, b.len_lines(), b.line_lens(), b);
  if (!m) return nullptr;
  return std::make_shared<const MapaAjuste>(std::move(*m));
}

TEST(Geometria, Saturate) {
  // Fractions are cut, not rounded (3.7 gives 3), and NaN and negatives go to 0.
  // 18446744073709551616.0 is 2^64, one past the largest 64-bit size, and casting it directly
  // would be undefined. 2^53 is held exactly by a double, so it must come back unchanged.
  const std::vector<std::pair<double, std::size_t>> cases = {
      {std::nan(""), 0},
      {-1.0, 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {0.0, 0},
      {0.99, 0},
      {3.7, 3},
      {1e300, kSizeMax},
      {std::numeric_limits<double>::infinity(), kSizeMax},
      {18446744073709551616.0, kSizeMax},
      {9007199254740992.0, 9007199254740992ULL},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(g::saturate(v), want) << v;
}

TEST(Geometria, DefaultMetrics) {
  // For the default size the row is 1.4 times the font size (12 gives 16.8) and the cell 0.6 times
  // (12 gives 7.2). Other tests work out their widths from these two numbers.
  const g::EditorMetrics m;
  EXPECT_FLOAT_EQ(m.font_size, 12.0f);
  EXPECT_FLOAT_EQ(m.line_height, 16.8f);
  EXPECT_FLOAT_EQ(m.char_width, 7.2f);
  EXPECT_FLOAT_EQ(m.gutter_width, 42.0f);
  EXPECT_FLOAT_EQ(m.text_inset, 0.0f);
}

TEST(Geometria, CortesDeLinea) {
  // The breaks are the character columns where the second and later rows start; row 0 at column 0
  // is implied.
  struct Case {
    const char* name;
    std::string line;
    std::size_t width;
    std::vector<std::size_t> breaks;
  };
  // With width 8, "abcd efg" would cut a word, so the break goes back to just after the space, at
  // 5, and the next one to 10. A run without a space is cut hard at 8 and 16. Line ends take no
  // room, so eight letters plus CR LF still fit. Widths count characters, not bytes, and a row may
  // also break after a no-break space: "abc" and that space make four columns, so the break is at
  // 4.
  const std::vector<Case> cases = {
      {"three words", "abcd efgh ijkl", 8, {5, 10}},
      {"twenty letters", "abcdefghijklmnopqrst", 8, {8, 16}},
      {"exactly the width with LF", "abcdefgh\n", 8, {}},
      {"exactly the width with CR LF", "abcdefgh\r\n", 8, {}},
      {"width 0 ends with no breaks", "abcdefgh", 0, {}},
      {"width 1", "abc", 1, {1, 2}},
      {"leading white space", "  abcdefghij", 4, {2, 6, 10}},
      {"white space at the row start", "abcd    efgh", 4, {4, 8}},
      {"no-break space counts", "abc\u00a0defgh", 5, {4}},
      {"multi-byte letters", "\u00e9\u00e9\u00e9\u00e9 \u00e9\u00e9", 5, {5}},
      {"short", "abc", 8, {}},
      {"empty", "", 3, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(g::cortes_de_linea(c.line, c.width), c.breaks) << c.name;
}

TEST(Geometria, TextoDeFilaAndBytes) {
  // The two-byte letter pushes "b" from column 2 to byte 3. A column past the end gives the byte
  // length, here 4.
  EXPECT_EQ(g::byte_de_columna("a\u00e9b", 2), 3U);
  EXPECT_EQ(g::byte_de_columna("a\u00e9b", 9), 4U);
  EXPECT_EQ(g::byte_de_columna("", 0), 0U);
  const std::string line = "abcd efgh ijkl\n";
  // A row is its line, its first column and its end column; no end means up to the end of the
  // line, without the line break.
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 0, std::nullopt}), "abcd efgh ijkl");
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 0, 5}), "abcd ");
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 5, 10}), "efgh ");
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 10, std::nullopt}), "ijkl");
  // A start past the end, an end before the start and a filler row all give an empty text, so a
  // stale row can be asked for without reading outside the line.
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 40, std::nullopt}), "");
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, 8, 3}), "");
  EXPECT_EQ(g::texto_de_fila(line, PosFila{0, g::kFloorRow, std::nullopt}), "");
  EXPECT_EQ(g::texto_de_fila("\u00e9\u00e9\u00e9", PosFila{0, 1, 2}), "\u00e9");
}

TEST(Geometria, AnchoAjusteCols) {
  const g::EditorMetrics m;
  g::EditorMetrics tiny = m;
  // A cell this narrow, like a NaN cell, turns wrapping off instead of giving thousands of
  // columns.
  tiny.char_width = 0.01f;
  g::EditorMetrics nan_cell = m;
  nan_cell.char_width = kNaN;
  const std::vector<std::tuple<float, g::EditorMetrics, std::optional<std::size_t>>> cases = {
      {60.0f, m, 8},           {20.0f, m, std::nullopt},     {740.0f, m, 100},
      {kNaN, m, std::nullopt}, {-5.0f, m, std::nullopt},     {-kInf, m, std::nullopt},
      {kInf, m, kSizeMax},     {100.0f, tiny, std::nullopt}, {100.0f, nan_cell, std::nullopt},
  };
  // Twenty pixels come off the width before the division: (740 - 20) / 7.2 = 100. For 60 the
  // quotient is only 5.5, and the result is raised to 8 columns. At 20 nothing is left, so there
  // is no wrapping.
  for (const auto& [w, metrics, want] : cases)
    EXPECT_EQ(g::ancho_ajuste_cols(w, metrics), want) << w;
}

TEST(Geometria, MapsAndFloors) {
  const Buffer b = Buffer::from_str("abcd efgh ijkl\nxy\n");
  const auto m = MapaAjuste::construir(8, b.len_lines(), b.line_lens(), b);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->inicio_de_linea, (std::vector<std::uint32_t>{0, 3, 4, 5}));
  EXPECT_EQ(m->columna_de_fila, (std::vector<std::uint32_t>{0, 5, 10, 0, 0}));
  EXPECT_EQ(m->ancho, 8U);
  EXPECT_EQ(m->lineas, 3U);
  // Nothing wraps, width 0, no lines, lengths of another text: no map.
  EXPECT_FALSE(MapaAjuste::construir(20, b.len_lines(), b.line_lens(), b));
  EXPECT_FALSE(MapaAjuste::construir(0, b.len_lines(), b.line_lens(), b));
  EXPECT_FALSE(MapaAjuste::construir(8, 0, {}, b));
  EXPECT_FALSE(MapaAjuste::construir(8, 9, b.line_lens(), b));

  // Every kind of line break ends a line; none is part of a row.
  const Buffer breaks = Buffer::from_str("abcd efgh\r\nabcd efgh\rabcd efgh\u0085abcd efgh");
  const auto mb = MapaAjuste::construir(5, breaks.len_lines(), breaks.line_lens(), breaks);
  ASSERT_TRUE(mb);
  // CR LF counts as one break, so there are four lines of two rows each, and the starts go up by 2
  // to a total of 8.
  EXPECT_EQ(mb->inicio_de_linea, (std::vector<std::uint32_t>{0, 2, 4, 6, 8}));
  EXPECT_EQ(mb->columna_de_fila, (std::vector<std::uint32_t>{0, 5, 0, 5, 0, 5, 0, 5}));

  // The identity map has one row for each line and a width no line can reach. It lets floors be
  // applied where nothing wraps, as the test of huge floors does.
  const auto id = MapaAjuste::identidad(3);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->inicio_de_linea, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(id->columna_de_fila, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(id->ancho, kSizeMax);
  EXPECT_FALSE(MapaAjuste::identidad(0));

  const std::vector<std::size_t> floors = {2, 3, 0};
  const MapaAjuste floored = MapaAjuste::con_piso(*m, floors);
  EXPECT_EQ(floored.inicio_de_linea, (std::vector<std::uint32_t>{0, 3, 6, 7}));
  EXPECT_EQ(floored.columna_de_fila,
            (std::vector<std::uint32_t>{0, 5, 10, 0, g::kFloorRow, g::kFloorRow, 0}));
  // Floors of another length leave the map as it was.
  const std::vector<std::size_t> two = {5, 5};
  EXPECT_EQ(MapaAjuste::con_piso(*m, two).columna_de_fila, m->columna_de_fila);
  EXPECT_EQ(MapaAjuste::con_piso(*m, two).inicio_de_linea, m->inicio_de_linea);
}

TEST(Geometria, HugeFloorsAreCapped) {
  const auto id = MapaAjuste::identidad(3);
  const std::vector<std::size_t> one = {1000000000, 1, kSizeMax};
  const MapaAjuste m = MapaAjuste::con_piso(*id, one);
  EXPECT_EQ(m.inicio_de_linea,
            (std::vector<std::uint32_t>{0, g::kMaxFloor, g::kMaxFloor + 1, 2 * g::kMaxFloor + 1}));
  // Many lines with huge floors stop at the row bound.
  const auto many = MapaAjuste::identidad(10000);
  const std::vector<std::size_t> floors(10000, 1000000000);
  const MapaAjuste capped = MapaAjuste::con_piso(*many, floors);
  // Each line keeps its own row past the bound; floors add no more.
  EXPECT_LE(capped.filas(), g::kMaxRows + 10000);
  EXPECT_GE(capped.filas(), g::kMaxRows);
  EXPECT_EQ(capped.inicio_de_linea.back(), capped.filas());
  EXPECT_EQ(capped.inicio_de_linea.size(), 10001U);
  const Disposicion d =
      Disposicion(10000, 16.8f).con_ajuste(std::make_shared<const MapaAjuste>(capped));
  EXPECT_EQ(d.filas(), capped.filas());
  EXPECT_EQ(d.linea_de_fila(d.filas() - 1).linea, 9999U);
  EXPECT_EQ(d.fila_de_pos(9999, 0), capped.inicio_de_linea[9999]);
}

// The Part's cases for layouts, in one table: a text of n lines, a wrap width
// (0: none), folds, and a check.
TEST(Geometria, LayoutCases) {
  struct Case {
    const char* name;
    std::size_t lines;
    std::vector<TramoPlegado> folds;
    std::function<void(const Disposicion&)> check;
  };
  const std::vector<Case> cases = {
      {"fold from line 0 dropped",
       10,
       {{0, 3}},
       [](const Disposicion& d) { EXPECT_TRUE(d.pliegues().empty()); }},
      {"touching folds merge",
       10,
       {{3, 5}, {6, 8}},
       [](const Disposicion& d) {
         EXPECT_EQ(d.pliegues(), (std::vector<TramoPlegado>{{3, 8}}));
       }},
      {"overlapping folds merge",
       10,
       {{4, 9}, {3, 5}},
       [](const Disposicion& d) {
         // The folds come in the wrong order here, so merging cannot rely on the caller having
         // sorted them.
         EXPECT_EQ(d.pliegues(), (std::vector<TramoPlegado>{{3, 9}}));
       }},
      {"inverted and out-of-text folds dropped, long ones clamped",
       10,
       {{5, 4}, {10, 12}, {8, 99}},
       [](const Disposicion& d) {
         // The last line is 9: {5, 4} ends before it starts, {10, 12} starts past the text, and
         // {8, 99} is cut to end at 9.
         EXPECT_EQ(d.pliegues(), (std::vector<TramoPlegado>{{8, 9}}));
       }},
      {"separate folds stay",
       10,
       {{2, 3}, {5, 6}},
       [](const Disposicion& d) {
         EXPECT_EQ(d.pliegues().size(), 2U);
         EXPECT_EQ(d.filas(), 6U);
         EXPECT_EQ(d.linea_de_fila(2).linea, 4U);
         EXPECT_EQ(d.linea_de_fila(3).linea, 7U);
         EXPECT_EQ(d.fila_de_pos(6, 3), 2U);
       }},
      {"folds 3..5 on ten lines",
       10,
       {{3, 5}},
       [](const Disposicion& d) {
         EXPECT_EQ(d.fila_de_pos(4, 7), 2U);
         EXPECT_EQ(d.linea_de_fila(3), (PosFila{6, 0, std::nullopt}));
         EXPECT_EQ(d.filas(), 7U);
         EXPECT_TRUE(d.esta_oculta(3));
         EXPECT_TRUE(d.esta_oculta(5));
         EXPECT_FALSE(d.esta_oculta(2));
         EXPECT_FALSE(d.esta_oculta(6));
         EXPECT_EQ(d.pliegue_que_oculta(4), (TramoPlegado{3, 5}));
         EXPECT_EQ(d.fila_de_linea(9), 6U);
         // Lines and rows past the end go to the last row and the last line, not to an error.
         EXPECT_EQ(d.fila_de_pos(kSizeMax, kSizeMax), 6U);
         EXPECT_EQ(d.linea_de_fila(kSizeMax).linea, 9U);
       }},
      {"y and rows",
       10,
       {},
       [](const Disposicion& d) {
         EXPECT_EQ(d.fila_en_y(-5.0f), 0U);
         EXPECT_EQ(d.fila_en_y(kNaN), 0U);
         EXPECT_EQ(d.fila_en_y(1e9f), 9U);
         EXPECT_EQ(d.fila_en_y(kInf), 9U);
         // A y exactly on a boundary belongs to the row below it: 50.4 is the top of row 3, and
         // half a pixel less is still row 2.
         EXPECT_EQ(d.fila_en_y(16.8f * 3), 3U);
         EXPECT_EQ(d.fila_en_y(16.8f * 3 - 0.5f), 2U);
         EXPECT_FLOAT_EQ(d.y_de(2), 33.6f);
         // Past the end, y_de gives the bottom of the last row, 10 * 16.8 = 168, equal to the
         // total height, and not the top of row 9.
         EXPECT_FLOAT_EQ(d.y_de(kSizeMax), 168.0f);
         EXPECT_FLOAT_EQ(d.alto_total(), 168.0f);
       }},
      {"one line",
       1,
       {{1, 1}},
       [](const Disposicion& d) {
         EXPECT_TRUE(d.pliegues().empty());
         EXPECT_EQ(d.filas(), 1U);
         EXPECT_EQ(d.linea_de_fila(5), (PosFila{0, 0, std::nullopt}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No map is set here, so before folding each line is exactly one row.
    c.check(Disposicion(c.lines, 16.8f).con_pliegues(c.folds));
  }
}

TEST(Geometria, LayoutWithMapAndFolds) {
  // Line 1 wraps onto three rows; lines 3..4 are folded under line 2.
  const Buffer b = Buffer::from_str("head\nabcd efgh ijkl\nx\n  y\n  z\nlast");
  const auto m = map_of(b, 8);
  ASSERT_TRUE(m);
  const std::vector<TramoPlegado> folds = {{3, 4}};
  // Folds are given in lines, not rows, so the rows they hide follow from the map set just before.
  const Disposicion d = Disposicion(b.len_lines(), 16.8f).con_ajuste(m).con_pliegues(folds);
  EXPECT_EQ(d.filas(), 6U);  // 8 rows, 2 hidden
  EXPECT_EQ(d.fila_de_pos(1, 0), 1U);
  EXPECT_EQ(d.fila_de_pos(1, 5), 2U);
  // Column 9 is the space that ends row 2, and column 10 starts row 3. A column past the line
  // stays on that line's last row.
  EXPECT_EQ(d.fila_de_pos(1, 9), 2U);
  EXPECT_EQ(d.fila_de_pos(1, 10), 3U);
  EXPECT_EQ(d.fila_de_pos(1, kSizeMax), 3U);
  EXPECT_EQ(d.fila_de_pos(4, 1), 4U);  // hidden: the header row
  EXPECT_EQ(d.fila_de_pos(5, 0), 5U);
  EXPECT_EQ(d.linea_de_fila(2), (PosFila{1, 5, 10}));
  EXPECT_EQ(d.linea_de_fila(3), (PosFila{1, 10, std::nullopt}));
  EXPECT_EQ(d.linea_de_fila(5), (PosFila{5, 0, std::nullopt}));
  // A map of another text is no map.
  const auto other = map_of(Buffer::from_str("abcd efgh ijkl"), 8);
  // The other map covers one line and this layout has six; using it would look up rows for lines
  // it does not have.
  EXPECT_EQ(Disposicion(b.len_lines(), 16.8f).con_ajuste(other).mapa(), nullptr);
}

TEST(Geometria, RowHeightIsSane) {
  // The row height divides y values, so zero, negative, NaN and tiny heights are raised to 0.1,
  // and infinity is cut to 65536.
  for (const float bad : {kNaN, 0.0f, -3.0f, 0.05f}) {
    EXPECT_FLOAT_EQ(Disposicion(4, bad).alto_fila(), 0.1f) << bad;
  }
  EXPECT_FLOAT_EQ(Disposicion(4, kInf).alto_fila(), 65536.0f);
}

TEST(Geometria, Monoespaciada) {
  const g::Monoespaciada m(8.0f);
  // Width is counted in characters, so the two-byte letter is one cell and three cells give 24.
  EXPECT_FLOAT_EQ(m.ancho("a\u00e9c"), 24.0f);
  // The text plays no part in the position: column 3 of an empty line is still 3 * 8 = 24.
  EXPECT_FLOAT_EQ(m.x_de_columna("", 3), 24.0f);
  const std::vector<std::pair<float, std::size_t>> cases = {
      {-1.0f, 0}, {0.0f, 0}, {3.9f, 0}, {4.0f, 1}, {12.0f, 2}, {kNaN, 0}, {kInf, kSizeMax},
  };
  // The nearest column edge wins, and a tie goes right: 3.9 / 8 gives 0, 4 / 8 gives 1, 12 / 8
  // gives 2.
  for (const auto& [x, col] : cases) EXPECT_EQ(m.columna_en_x("", x), col) << x;
  // A zero cell makes the quotient infinite and a negative one makes it negative; both are then
  // bounded like any other x.
  EXPECT_EQ(g::Monoespaciada(0.0f).columna_en_x("", 5.0f), kSizeMax);
  EXPECT_EQ(g::Monoespaciada(-2.0f).columna_en_x("", 5.0f), 0U);
}

TEST(Geometria, ScrollPositions) {
  const Disposicion d(100, 10.0f);
  using D = g::Desplazamiento;
  // A position is the top row, the pixels scrolled into it and the horizontal scroll: y 25 over
  // rows of 10 is row 2 and 5 pixels.
  EXPECT_EQ(D::desde_y(25.0f, 3.0f, d), (D{2, 5.0f, 3.0f}));
  EXPECT_EQ(D::desde_y(-4.0f, 0.0f, d), (D{0, 0.0f, 0.0f}));
  EXPECT_EQ(D::desde_y(kNaN, kNaN, d), (D{0, 0.0f, 0.0f}));
  EXPECT_EQ(D::desde_y(kInf, 0.0f, d).fila, 99U);
  EXPECT_TRUE(std::isfinite(D::desde_y(kInf, 0.0f, d).px));
  // 25 pixels into row 3 are two whole rows and 5 pixels, which gives row 5.
  EXPECT_EQ(D::normalizar(D{3, 25.0f, 1.0f}, d), (D{5, 5.0f, 1.0f}));
  EXPECT_EQ(D::normalizar(D{kSizeMax, 0.0f, 0.0f}, d).fila, 99U);
  EXPECT_FLOAT_EQ(D::y_documento(D{3, 2.0f, 0.0f}, d), 32.0f);
}

TEST(Geometria, Viewports) {
  const Disposicion d(100, 10.0f);
  g::EditorMetrics metrics;
  metrics.line_height = 10.0f;
  g::Viewport v;
  v.metricas = metrics;
  // Not yet measured: 200 rows.
  EXPECT_EQ(v.filas_completas(), 200U);
  // Two rows more than fit are asked for, because a scroll by part of a row shows a piece of a row
  // at both ends.
  EXPECT_EQ(v.filas_a_materializar(), 202U);
  EXPECT_FLOAT_EQ(v.max_y(d), 0.0f);
  v.alto = kNaN;
  EXPECT_EQ(v.filas_completas(), 200U);
  v.alto = kInf;
  // With an infinite height the extra two rows must not wrap the count around to a small number.
  EXPECT_EQ(v.filas_a_materializar(), kSizeMax);
  EXPECT_FLOAT_EQ(v.max_y(d), 0.0f);
  // The range gives the first row, the row after the last one, and the y at which the first is
  // drawn. -0.0f compares equal to 0.0f.
  EXPECT_EQ(v.rango_visible(d), (g::RangoFilas{0, 100, -0.0f}));

  v = g::Viewport::por_lineas(10, metrics);
  EXPECT_FLOAT_EQ(v.alto, 100.0f);
  EXPECT_EQ(v.filas_completas(), 10U);
  // The furthest scroll puts the last row at the bottom edge: 100 * 10 - 100 = 900, so the top row
  // is at most 90.
  EXPECT_FLOAT_EQ(v.max_y(d), 900.0f);
  EXPECT_EQ(v.desplazar_y(d, 35.0f), (g::Desplazamiento{3, 5.0f, 0.0f}));
  EXPECT_EQ(v.desplazar_y(d, -35.0f), (g::Desplazamiento{0, 0.0f, 0.0f}));
  EXPECT_EQ(v.desplazar_y(d, 1e30f), (g::Desplazamiento{90, 0.0f, 0.0f}));
  EXPECT_EQ(v.desplazar_y(d, kNaN), (g::Desplazamiento{0, 0.0f, 0.0f}));
  EXPECT_EQ(v.desplazar_y(d, kInf), (g::Desplazamiento{90, 0.0f, 0.0f}));
  // Zero lines count as one, so the view is never without height for a good row height.
  EXPECT_EQ(g::Viewport::por_lineas(0, metrics).alto, 10.0f);
  g::EditorMetrics nan_metrics = metrics;
  nan_metrics.line_height = kNaN;
  EXPECT_EQ(g::Viewport::por_lineas(5, nan_metrics).alto, 0.0f);

  v.desplazamiento = {5, 4.0f, 0.0f};
  // Ten full rows and the two spare ones give 5 to 17, and the first is drawn 4 pixels above the
  // top.
  EXPECT_EQ(v.rango_visible(d), (g::RangoFilas{5, 17, -4.0f}));
  v.desplazamiento = {98, 0.0f, 0.0f};
  EXPECT_EQ(v.rango_visible(d), (g::RangoFilas{98, 100, -0.0f}));

  // Revealing rows above, inside and below the view, with a margin of 2.
  v.desplazamiento = {20, 0.0f, 0.0f};
  v.margen = 2;
  // The view shows rows 20 to 29, and row 25 is inside by more than the margin, so nothing moves.
  EXPECT_EQ(v.asegurar_fila_visible(d, 25), (g::Desplazamiento{20, 0.0f, 0.0f}));
  EXPECT_EQ(v.asegurar_fila_visible(d, 19), (g::Desplazamiento{17, 0.0f, 0.0f}));
  // Two rows must stay visible below row 35, so row 37 becomes the last one: 38 - 10 = 28. Above
  // the view the margin is subtracted instead, 19 - 2 = 17, and both results are held within 0 and
  // 90.
  EXPECT_EQ(v.asegurar_fila_visible(d, 35), (g::Desplazamiento{28, 0.0f, 0.0f}));
  EXPECT_EQ(v.asegurar_fila_visible(d, 99), (g::Desplazamiento{90, 0.0f, 0.0f}));
  EXPECT_EQ(v.asegurar_fila_visible(d, 0), (g::Desplazamiento{0, 0.0f, 0.0f}));
}

TEST(Geometria, PosEn) {
  const Buffer b = Buffer::from_str("head\nabcd efgh ijkl\nx");
  const auto m = map_of(b, 8);
  const Disposicion d = Disposicion(b.len_lines(), 10.0f).con_ajuste(m);
  g::Viewport v;
  v.metricas.line_height = 10.0f;
  const g::Monoespaciada mono(10.0f);
  // y − 7 picks the row; x − 10 the column.
  const std::vector<std::tuple<float, float, Pos>> cases = {
      {10.0f, 7.0f, {0, 0}},    {44.0f, 8.0f, {0, 3}},    {500.0f, 10.0f, {0, 49}},
      {10.0f, 17.0f, {1, 0}},   {34.0f, 27.0f, {1, 7}},   {500.0f, 27.0f, {1, 10}},
      {500.0f, 37.0f, {1, 59}}, {-40.0f, -40.0f, {0, 0}}, {kNaN, kNaN, {0, 0}},
      {30.0f, 1e9f, {2, 2}},
  };
  for (const auto& [x, y, pos] : cases) {
    EXPECT_EQ(v.pos_en(d, b, mono, x, y), pos) << x << ", " << y;
  }
  // Scrolling adds to both axes: the top row is now row 1, and 20 pixels to the side are two
  // cells.
  v.desplazamiento = {1, 0.0f, 20.0f};
  EXPECT_EQ(v.pos_en(d, b, mono, 10.0f, 7.0f), (Pos{1, 2}));
}

}  // namespace
