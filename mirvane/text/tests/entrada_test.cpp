// Hostile and odd input: each case gives a layout, never a crash or a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mirvane/text/draw.hpp"
#include "mirvane/text/emoji.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {
namespace {

// Built on the first call and then shared by the tests of this file, so its caches carry over from
// one test to the next.
TypesetterParley& ts() {
  static TypesetterParley t;
  return t;
}

// Lays out with neutral settings, so that a test varies only the text, the size and the wrapping
// width. No width means that only hard breaks make lines.
Layout plano(std::string_view t, float size = 16.0f, std::optional<float> w = std::nullopt) {
  return ts().layout(t, size, w, 0, 1.2f, false, std::nullopt, 400.0f, false, false, 0.0f, 0.0f);
}

TEST(Entrada, OddTexts) {
  struct Caso {
    const char* nombre;
    std::string texto;
    std::size_t lineas;
  };
  // One base letter with 10,000 accents of two bytes each: 20,001 bytes that must stay on a single
  // line.
  std::string marcas = "a";
  for (int i = 0; i < 10000; ++i) marcas += "\u0301";
  std::string muchas;
  for (int i = 0; i < 30000; ++i) muchas += "l\n";
  // The empty text still has one line, and 30,000 breaks give 30,001 because the last one opens an
  // empty line. The explicit length 4 keeps the NUL bytes in the string.
  const Caso casos[] = {
      {"empty", "", 1},
      {"NUL bytes", std::string("a\0b\0", 4), 1},
      {"invalid UTF-8", "a\xFF\xFE b\xC3 \xE2\x82 \xF4\x90\x80\x80 \xED\xA0\x80", 1},
      {"10,000 combining marks", marcas, 1},
      {"bidirectional",
       "abc \u05E9\u05DC\u05D5\u05DD def \u0627\u0644\u0639\u0631\u0628\u064A\u0629", 1},
      {"30,000 lines", muchas, 30001},
  };
  for (const Caso& c : casos) {
    const Layout l = plano(c.texto);
    EXPECT_EQ(l.lines().size(), c.lineas) << c.nombre;
    // Replacement characters must not change the length, or offsets into the layout would no
    // longer match the caller's text.
    EXPECT_EQ(l.text().size(), c.texto.size()) << c.nombre;
    EXPECT_TRUE(std::isfinite(l.width())) << c.nombre;
  }
}

TEST(Entrada, InvalidUtf8KeepsOffsets) {
  // Two literals, because b is a hex digit and would otherwise be read as part of the \xFF escape.
  const std::string t =
      "a\xFF"
      "b\xC3";
  const Layout l = plano(t);
  // One ? for each bad byte, so b stays at offset 2.
  EXPECT_EQ(l.text(), "a?b?");
  EXPECT_EQ(std::string(plano(std::string("x\0y", 3)).text()), "x y");
}

TEST(Entrada, OddNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float size : {0.0f, -3.0f, nan, 1.0e9f, inf}) {
    const Layout l = plano("texto", size, 100.0f);
    EXPECT_TRUE(std::isfinite(l.width())) << size;
    EXPECT_TRUE(std::isfinite(l.height())) << size;
  }
  EXPECT_TRUE(plano("texto", 0.0f).lines().empty());
  // A negative width breaks at the space, as a width of zero would. NaN compares false with 0 and
  // so falls among the widths that expect one line.
  for (float w : {nan, -10.0f, 1.0e9f, inf})
    EXPECT_EQ(plano("a b", 16.0f, w).lines().size(), w < 0 ? 2u : 1u) << w;
  // Bad values in nearly every argument at once: alignment, line height, family, weight, spacings,
  // feature and variation strings, font width. The width check shows that the text is still shaped
  // at a usable size.
  const Layout l = ts().layout_clamped("texto raro", 16.0f, std::nullopt, 7, nan, false,
                                       std::string(",,,\"\\"), nan, std::nullopt, true, false,
                                       false, nan, inf, false, "=\"zz;; -kern 99999999",
                                       "wght=, \"wdth\" abc, ital 1e40, wght 500,,", nan);
  EXPECT_GT(l.width(), 10.0f);
  const Layout g = ts().layout("g", 1.0e9f, std::nullopt, 0, 1.0e9f, false, std::nullopt, 1.0e9f,
                               false, false, 1.0e9f, -1.0e9f);
  EXPECT_TRUE(std::isfinite(g.height()));
}

TEST(Entrada, LongLineAndProseStayBounded) {
  // A hundred and fifty kilobytes on one line and wrapped: linear, not quadratic.
  std::string linea;
  while (linea.size() < 150000) linea += "palabra ";
  const Layout una = plano(linea);
  EXPECT_EQ(una.lines().size(), 1u);
  // The text is 18,750 words of 8 bytes, so more than 1,000 lines means fewer than 19 words on an
  // average line.
  const Layout envuelta = plano(linea, 16.0f, 300.0f);
  EXPECT_GT(envuelta.lines().size(), 1000u);
  EXPECT_TRUE(rangos_emoji(linea).empty());
}

TEST(Entrada, NestedTextWidthIsRefusedNotDeadlocked) {
  EXPECT_TRUE(measure_ts_disponible());
  EXPECT_GT(text_width("x", 12.0f), 0.0f);
}

}  // namespace
}  // namespace mirvane::text
