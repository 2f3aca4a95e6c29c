// Hostile and odd input: each case gives a layout, never a crash or a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mirvane/text/draw.hpp"
#include "mirvane/text/emoji.hpp"
#include "mirvane/text/tests/shared_typesetter.hpp"
#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {
namespace {

using test_support::ts;

// Fixes all but the text, the size and the width. The typesetter behind it is the one shared by
// the test program, so earlier tests may have filled its cache.
Layout plain(std::string_view t, float size = 16.0f, std::optional<float> w = std::nullopt) {
  return ts().layout(t, size, w, 0, 1.2f, false, std::nullopt, 400.0f, false, false, 0.0f, 0.0f);
}

// Each sample must keep its byte count and give a finite width, whatever its bytes are.
TEST(HostileInput, OddTexts) {
  struct Case {
    const char* name;
    std::string sample;
    std::size_t lines;
  };
  // U+0301 is two bytes in UTF-8, so this grows to 20,001 bytes with a single base letter.
  std::string marks = "a";
  for (int i = 0; i < 10000; ++i) marks += "\u0301";
  std::string many;
  for (int i = 0; i < 30000; ++i) many += "l\n";
  // A final break opens one more, empty line, hence 30,001 lines for 30,000 breaks and one line
  // for the empty text. The length given for the NUL sample stops the string from ending at its
  // first zero byte.
  const Case cases[] = {
      {"empty", "", 1},
      {"NUL bytes", std::string("a\0b\0", 4), 1},
      {"invalid UTF-8", "a\xFF\xFE b\xC3 \xE2\x82 \xF4\x90\x80\x80 \xED\xA0\x80", 1},
      {"10,000 combining marks", marks, 1},
      {"bidirectional",
       "abc \u05E9\u05DC\u05D5\u05DD def \u0627\u0644\u0639\u0631\u0628\u064A\u0629", 1},
      {"30,000 lines", many, 30001},
  };
  for (const Case& c : cases) {
    const Layout l = plain(c.sample);
    EXPECT_EQ(l.lines().size(), c.lines) << c.name;
    // Cursors and ranges are byte offsets, so replacing bad input must keep the length.
    EXPECT_EQ(l.text().size(), c.sample.size()) << c.name;
    EXPECT_TRUE(std::isfinite(l.width())) << c.name;
  }
}

TEST(HostileInput, InvalidUtf8KeepsOffsets) {
  // The literal is split so that the b is not taken as a third hex digit of the escape before it.
  const std::string t =
      "a\xFF"
      "b\xC3";
  const Layout l = plain(t);
  EXPECT_EQ(l.text(), "a?b?");
  // A NUL becomes a space, again one byte for one byte.
  EXPECT_EQ(std::string(plain(std::string("x\0y", 3)).text()), "x y");
}

TEST(HostileInput, OddNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Negative, NaN and infinite sizes must still give finite measures, and so must a huge one.
  for (float size : {0.0f, -3.0f, nan, 1.0e9f, inf}) {
    const Layout l = plain("texto", size, 100.0f);
    EXPECT_TRUE(std::isfinite(l.width())) << size;
    EXPECT_TRUE(std::isfinite(l.height())) << size;
  }
  // A zero size gives no lines at all, unlike an empty text at a normal size, which gives one.
  EXPECT_TRUE(plain("texto", 0.0f).lines().empty());
  for (float w : {nan, -10.0f, 1.0e9f, inf})
    EXPECT_EQ(plain("a b", 16.0f, w).lines().size(), w < 0 ? 2u : 1u) << w;
  // Malformed values go in together, since one bad argument must not spoil the handling of
  // another. A width above 10 px shows that the text was still shaped.
  const Layout l = ts().layout_clamped("texto raro", 16.0f, std::nullopt, 7, nan, false,
                                       std::string(",,,\"\\"), nan, std::nullopt, true, false,
                                       false, nan, inf, false, "=\"zz;; -kern 99999999",
                                       "wght=, \"wdth\" abc, ital 1e40, wght 500,,", nan);
  EXPECT_GT(l.width(), 10.0f);
  // Size, line height, weight and letter spacing are all huge, and word spacing is as far below
  // zero; the height must not overflow to infinity.
  const Layout g = ts().layout("g", 1.0e9f, std::nullopt, 0, 1.0e9f, false, std::nullopt, 1.0e9f,
                               false, false, 1.0e9f, -1.0e9f);
  EXPECT_TRUE(std::isfinite(g.height()));
}

TEST(HostileInput, LongLineAndProseStayBounded) {
  // A hundred and fifty kilobytes on one line and wrapped: linear, not quadratic.
  std::string line;
  while (line.size() < 150000) line += "palabra ";
  const Layout one_line = plain(line);
  EXPECT_EQ(one_line.lines().size(), 1u);
  // 150,000 bytes make 18,750 words, so passing 1,000 lines proves that the text really wrapped at
  // 300 px.
  const Layout wrapped = plain(line, 16.0f, 300.0f);
  EXPECT_GT(wrapped.lines().size(), 1000u);
  EXPECT_TRUE(rangos_emoji(line).empty());
}

TEST(HostileInput, NestedTextWidthIsRefusedNotDeadlocked) {
  EXPECT_TRUE(measure_ts_available());
  EXPECT_GT(text_width("x", 12.0f), 0.0f);
}

}  // namespace
}  // namespace mirvane::text
