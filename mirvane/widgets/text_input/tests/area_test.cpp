/*
 * Checks how text is cut into visual rows, which row a caret belongs to, how wide ranges and
 * prefixes measure, and how a line is picked by index. Tests that measure share a fixture whose
 * character advance `cw` is the unit, so expected widths are whole multiples of it. Rows are
 * written as line, start and end, with columns counted in characters within the line and the end
 * excluded.
 */
#include "mirvane/widgets/text_input/area.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace mirvane::widgets::text_input::area {
namespace {

// Liberation Mono gives every character one advance, so a width of k
// characters wraps exactly.
class Mono : public ::testing::Test {
 protected:
  const Metricas m = Metricas::mono(10.0f);
  // `m` has to stay declared above this member: members initialize in declaration order, and this
  // one reads it.
  const float cw = medir_crudo("0", m);
  float chars(float k) const { return k * cw; }
};

TEST_F(Mono, OneAdvancePerCharacter) {
  // With a zero advance the equalities below would hold as 0 == 0 and prove nothing.
  ASSERT_GT(cw, 1.0f);
  EXPECT_EQ(medir_crudo("abcdefg", m), 7.0f * cw);
  EXPECT_EQ(medir_crudo("ñandú", m), 5.0f * cw);
  // The layout leaves a trailing blank out; the wrap relies on that.
  EXPECT_EQ(medir_crudo("abc ", m), 3.0f * cw);
}

struct WrapCase {
  const char* nombre;
  std::string texto;
  float ancho;  // in characters; 0 and NaN mean no wrapping
  std::vector<VisualRow> filas;
};

TEST_F(Mono, WrapTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Blanks never force a break themselves. In "ab   cd" at width 3, the three blanks stay with
  // "ab" although that row then spans 5 columns, and "cd" starts at column 5. Rows of one line
  // therefore join without gaps, each start equal to the previous end.
  const std::vector<WrapCase> cases = {
      {"the first word keeps its space", "abc def", 5, {{0, 0, 4}, {0, 4, 7}}},
      {"a word wider than the row breaks inside",
       "abcdefghij",
       4,
       {{0, 0, 4}, {0, 4, 8}, {0, 8, 10}}},
      {"the break is after the last space that fits", "aa bb cc dd", 6, {{0, 0, 6}, {0, 6, 11}}},
      {"blanks hang at the end of the row", "ab   cd", 3, {{0, 0, 5}, {0, 5, 7}}},
      {"a leading space ends a row of its own", " abcdef", 3, {{0, 0, 1}, {0, 1, 4}, {0, 4, 7}}},
      {"characters, not bytes", "ñandú ábc", 6, {{0, 0, 6}, {0, 6, 9}}},
      {"a line that fits is one row", "abcde", 5, {{0, 0, 5}}},
      {"the empty text is one row", "", 5, {{0, 0, 0}}},
      {"a final line break ends with an empty row", "ab\n", 5, {{0, 0, 2}, {1, 0, 0}}},
      {"empty lines in between", "a\n\nb", 5, {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}}},
      {"no width: one row per line", "abc def ghi\nxy", 0, {{0, 0, 11}, {1, 0, 2}}},
      {"NaN width: no wrapping", "abc def ghi", nan, {{0, 0, 11}}},
  };
  for (const WrapCase& c : cases) {
    const float w = std::isnan(c.ancho) ? nan : chars(c.ancho);
    EXPECT_EQ(visual_layout(c.texto, w, m), c.filas) << c.nombre;
  }
}

TEST_F(Mono, ACharacterWiderThanTheRowIsOneRow) {
  // Wider than 1 px, narrower than one character.
  const std::vector<VisualRow> filas = visual_layout("abc", cw * 0.5f, m);
  EXPECT_EQ(filas, (std::vector<VisualRow>{{0, 0, 1}, {0, 1, 2}, {0, 2, 3}}));
}

TEST_F(Mono, LongLineWithoutSpacesEnds) {
  const std::string linea(100'000, 'x');
  const float w = 2000.0f;
  const std::vector<VisualRow> filas = visual_layout(linea, w, m);
  // The expected row count rounds up: with an advance of 6 px, 333 characters fit in 2000 px, and
  // 100000 of them need 301 rows.
  const auto por_fila = static_cast<std::size_t>(std::floor(w / cw));
  ASSERT_EQ(filas.size(), (linea.size() + por_fila - 1) / por_fila);
  std::size_t desde = 0;
  for (const VisualRow& f : filas) {
    ASSERT_EQ(f.line, 0u);
    ASSERT_EQ(f.start, desde);
    // The last row takes only what is left, hence the minimum.
    ASSERT_EQ(f.end - f.start, std::min(por_fila, linea.size() - desde));
    desde = f.end;
  }
  EXPECT_EQ(desde, linea.size());
}

TEST(CaretVrow, TheBoundaryBelongsToTheNextRow) {
  const std::vector<VisualRow> filas = {{0, 0, 4}, {0, 4, 7}, {1, 0, 0}, {2, 0, 3}};
  struct Case {
    std::size_t linea, col, fila;
  };
  const std::vector<Case> cases = {
      {0, 0, 0}, {0, 3, 0}, {0, 4, 1},  // the boundary belongs to the later row
      {0, 7, 1},                        // the line's end stays on its last row
      {1, 0, 2}, {2, 3, 3}, {2, 1, 3}, {0, 99, 0}, {5, 0, 0},  // held by no row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caret_vrow(filas, c.linea, c.col), c.fila) << c.linea << ":" << c.col;
  }
  // With no rows the result is still 0, so it is not a valid index into an empty list.
  EXPECT_EQ(caret_vrow({}, 0, 0), 0u);
}

TEST_F(Mono, RangeAndPrefixWidths) {
  EXPECT_EQ(seg_width("abc def", 0, 3, m), 3.0f * cw);
  // The accented letters take two bytes each, so byte offsets 6 to 9 would cover other text than
  // "ábc".
  EXPECT_EQ(seg_width("ñandú ábc", 6, 9, m), 3.0f * cw);
  EXPECT_EQ(seg_width("abc", 2, 2, m), 0.0f);
  EXPECT_EQ(seg_width("abc", 3, 1, m), 0.0f);
  text::TypesetterParley ts;
  EXPECT_EQ(medir_con(ts, "abc", m), 3.0f * cw);
  EXPECT_EQ(measure_prefix(ts, "ab cd", 0, m), 0.0f);
  // Unlike `medir_crudo`, which drops a trailing blank, a prefix of "ab " measures three advances.
  EXPECT_EQ(measure_prefix(ts, "ab cd", 3, m), 3.0f * cw);  // the blank counts
  EXPECT_EQ(measure_prefix(ts, "ab cd", 99, m), 5.0f * cw);
  EXPECT_NEAR(measure_prefix(ts, "x y", 2, Metricas{}), prefix_width("x y", 2), 1e-3);
}

TEST(NthLine, Table) {
  EXPECT_EQ(nth_line("ab\ncd\n", 0), "ab");
  EXPECT_EQ(nth_line("ab\ncd\n", 1), "cd");
  EXPECT_EQ(nth_line("ab\ncd\n", 2), "");
  // Index 2 is the empty line after the final break and index 3 is past the end; the result alone
  // does not tell them apart.
  EXPECT_EQ(nth_line("ab\ncd\n", 3), "");
  EXPECT_EQ(nth_line("", 0), "");
  EXPECT_EQ(nth_line("ab", 7), "");
}

}  // namespace
}  // namespace mirvane::widgets::text_input::area
