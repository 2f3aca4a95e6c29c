/*
 * Pins down how text is measured and how pixels map to character columns. Widths come from the
 * typesetter plus a rule for trailing blanks, and the mapping from x to column, the horizontal
 * scroll and the bullet mask all rest on those widths. The tests therefore compare results with
 * prefix_width instead of fixed pixel counts. Columns count characters, not bytes, throughout.
 */
#include "mirvane/widgets/text_input/measure.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirvane::widgets::text_input {
namespace {

TEST(Metrics, DefaultMonoAndZoom) {
  const Metricas d;
  EXPECT_EQ(d, (Metricas{std::nullopt, 13.0f, 19.0f, 8.0f, 6.0f, 5.0f}));
  const Metricas mono = Metricas::mono(10.0f);
  EXPECT_EQ(mono.familia, "Liberation Mono");
  EXPECT_EQ(mono.alto_linea, 14.0f);
  const Metricas z2 = Metricas::con_zoom(d, 2.0f);
  EXPECT_EQ(z2.tamano, 26.0f);
  EXPECT_EQ(z2.alto_linea, 38.0f);
  EXPECT_EQ(z2.margen_izq, 8.0f);
  // The zoom factor is held between 0.5 and 3: 13 × 3 = 39 for a request of 100, and 13 × 0.5 =
  // 6.5 for 0. A NaN factor must also land inside that range.
  EXPECT_EQ(Metricas::con_zoom(d, 100.0f).tamano, 39.0f);
  EXPECT_EQ(Metricas::con_zoom(d, 0.0f).tamano, 6.5f);
  const Metricas nan = Metricas::con_zoom(d, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(nan.tamano >= 6.5f && nan.tamano <= 39.0f);
  EXPECT_TRUE(nan.alto_linea >= 9.0f && nan.alto_linea <= 57.0f);
}

TEST(PrefixWidth, GrowsAndCountsTheTrailingBlank) {
  const std::string t = "ab c";
  EXPECT_EQ(prefix_width(t, 0), 0.0f);
  const float a = prefix_width(t, 1);
  const float ab = prefix_width(t, 2);
  const float ab_ = prefix_width(t, 3);
  EXPECT_GT(a, 0.0f);
  EXPECT_GT(ab, a);
  EXPECT_GT(ab_, ab);  // the layout alone would drop the blank
  // A count past the end is held at the text's 4 characters.
  EXPECT_EQ(prefix_width(t, 99), prefix_width(t, 4));
  EXPECT_NEAR(medir_crudo("ab", Metricas{}), ab, 1e-3);
}

TEST(PrefixWidth, ThePainterMeasuresAlike) {
  text::TypesetterParley ts;
  for (std::size_t n = 0; n <= 5; ++n) {
    EXPECT_NEAR(prefix_width_ts(ts, "x y  ", n), prefix_width("x y  ", n), 1e-3) << n;
  }
  EXPECT_LT(ancho_con_ts(ts, "x "), prefix_width_ts(ts, "x ", 2));
}

TEST(ColFromX, BoundariesAndMidpoint) {
  const std::string t = "a€b";
  const Metricas m;
  const float w1 = prefix_width_m(t, 1, m);
  const float w2 = prefix_width_m(t, 2, m);
  const float pad = 11.0f;
  EXPECT_EQ(col_from_x_pad_m(t, 0.0f, pad, m), 0u);
  EXPECT_EQ(col_from_x_pad_m(t, pad + 1000.0f, pad, m), 3u);
  // The nearer boundary wins: a quarter into the first character gives column 0, three quarters
  // gives 1.
  EXPECT_EQ(col_from_x_pad_m(t, pad + w1 * 0.25f, pad, m), 0u);
  EXPECT_EQ(col_from_x_pad_m(t, pad + w1 * 0.75f, pad, m), 1u);
  // Exactly on the midpoint: the later boundary.
  EXPECT_EQ(col_from_x_pad_m(t, pad + (w1 + w2) * 0.5f, pad, m), 2u);
  EXPECT_EQ(col_from_x_pad_m(t, std::numeric_limits<float>::quiet_NaN(), pad, m), 0u);
  EXPECT_EQ(col_from_x_pad_m("", 50.0f, pad, m), 0u);
}

TEST(ScrollX, FollowsTheCaretOneCharacterPerStep) {
  const std::string t(60, 'm');
  const float uno = prefix_width(t, 1);
  // The 22 px are the two 11 px insets, so exactly 20 characters fit. With the caret at 30, about
  // ten characters are scrolled out.
  const float box = 22.0f + prefix_width(t, 20);
  EXPECT_EQ(scroll_x_de(t, 0.0f, 30), 0.0f);   // not painted yet
  EXPECT_EQ(scroll_x_de("mm", box, 2), 0.0f);  // fits
  EXPECT_EQ(scroll_x_de(t, box, 0), 0.0f);     // never below 0
  const float s30 = scroll_x_de(t, box, 30);
  const float s31 = scroll_x_de(t, box, 31);
  EXPECT_GT(s30, 0.0f);
  EXPECT_NEAR(s31 - s30, uno, 1e-2);
  // At the end, the end of the text meets the right edge.
  EXPECT_NEAR(scroll_x_de(t, box, 60), prefix_width(t, 60) - (box - 22.0f), 1e-2);
  EXPECT_EQ(scroll_x_de(t, 10.0f, 30), 0.0f);  // inner box under 22 px
  // The column under the left inset is the first one scrolled into view.
  const std::size_t c = col_at_x_de(t, 11.0f, box, 30);
  // The column is a whole character, so it can differ from the scroll by up to one character's
  // width.
  EXPECT_NEAR(prefix_width(t, c), s30, uno);
}

TEST(Masked, OneBulletPerCharacter) {
  EXPECT_EQ(masked_text("a€b"), "•••");
  EXPECT_EQ(masked_text(""), "");
  // Columns of the masked text map one to one onto the characters.
  const std::string d = masked_text("a€b");
  const float w = prefix_width(d, 3);
  // The mask has 3 columns, though each bullet takes several bytes.
  EXPECT_EQ(col_from_x_pad_m(d, 11.0f + w + 5.0f, 11.0f, Metricas{}), 3u);
}

}  // namespace
}  // namespace mirvane::widgets::text_input
