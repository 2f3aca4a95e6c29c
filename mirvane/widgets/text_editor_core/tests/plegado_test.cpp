/*
 * Checks foldable regions found from indentation alone: the width of a line, the regions of a
 * whole text, the region that starts at one line, and the chain of block headers above a line. The
 * whole-text pass takes the vector of lines, while the single-line functions ask a callback that
 * answers none past the end. The last test runs both routes on random texts and requires equal
 * answers. Lines count from 0 and a region includes its last line.
 */
#include "mirvane/widgets/text_editor_core/plegado.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

namespace p = mirvane::widgets::text_editor_core::plegado;
using p::Plegable;

// The returned callback keeps a reference to the vector and does not copy it. The vector must
// outlive the callback, so pass a named one: a temporary would compile but dangle once the full
// expression ends.
p::LineSource source(const std::vector<std::string>& lines) {
  return [&lines](std::size_t i) -> std::optional<std::string> {
    if (i < lines.size()) return lines[i];
    return std::nullopt;
  };
}

TEST(Plegado, Sangria) {
  // A tab advances to the next multiple of 4, so "  \ta" goes from 2 to 4 and "     \tx" from 5 to
  // 8. Blank lines have no width at all, which is different from the 0 of "a".
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"    a", 4},  {"\ta", 4},      {"  \ta", 4},  {"\t  a", 6}, {"  \n", {}},
      {"", {}},      {"   ", {}},     {" \r\n", {}}, {"a", 0},     {"\t\tx", 8},
      {"   \tx", 4}, {"     \tx", 8}, {" \vx", 1},  // only LF and CR make a line blank
  };
  for (const auto& [text, width] : cases) EXPECT_EQ(p::sangria(text), width) << '"' << text << '"';
}

TEST(Plegado, RegionsOfSmallTexts) {
  const std::vector<std::string> one = {"a\n", "    b\n", "\n", "    c\n", "d"};
  EXPECT_EQ(p::plegables(one), (std::vector<Plegable>{{0, 3}}));
  EXPECT_EQ(p::plegable_desde(0, source(one)), (Plegable{0, 3}));
  // The next non-blank line has the same width of 4, and a region needs a deeper one.
  EXPECT_EQ(p::plegable_desde(1, source(one)), std::nullopt);
  EXPECT_TRUE(p::hay_plegable_en(0, source(one)));
  EXPECT_FALSE(p::hay_plegable_en(1, source(one)));
  EXPECT_FALSE(p::hay_plegable_en(2, source(one)));  // blank
  EXPECT_FALSE(p::hay_plegable_en(9, source(one)));  // missing

  const std::vector<std::string> nested = {"a\n", "  b\n", "    c\n", "  d\n"};
  EXPECT_EQ(p::plegables(nested), (std::vector<Plegable>{{0, 3}, {1, 2}}));
  EXPECT_EQ(p::plegable_en(p::plegables(nested), 1), (Plegable{1, 2}));
  EXPECT_EQ(p::plegable_en(p::plegables(nested), 2), std::nullopt);

  // Blank lines after the last indented line stay outside the region.
  const std::vector<std::string> trailing = {"a\n", "  b\n", "\n", "  \n", "c"};
  EXPECT_EQ(p::plegables(trailing), (std::vector<Plegable>{{0, 1}}));
  EXPECT_EQ(p::plegable_desde(0, source(trailing)), (Plegable{0, 1}));
  const std::vector<std::string> at_end = {"a\n", "  b\n", "\n", ""};
  EXPECT_EQ(p::plegables(at_end), (std::vector<Plegable>{{0, 1}}));
}

TEST(Plegado, CadenaDeBloques) {
  // The widths are 0, 4, blank, 8, 8 and 0.
  const std::vector<std::string> lines = {"fn a\n",      "    if b\n",  "\n",
                                          "        c\n", "        d\n", "x\n"};
  const auto src = source(lines);
  EXPECT_EQ(p::cadena_de_bloques(3, 2000, src), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(p::cadena_de_bloques(5, 2000, src), std::vector<std::size_t>{});  // width 0
  EXPECT_EQ(p::cadena_de_bloques(3, 0, src), std::vector<std::size_t>{});
  // A blank line takes the width of the next non-blank one.
  EXPECT_EQ(p::cadena_de_bloques(2, 2000, src), (std::vector<std::size_t>{0, 1}));
  // The upward walk looks at most `max` lines up.
  EXPECT_EQ(p::cadena_de_bloques(3, 2, src), (std::vector<std::size_t>{1}));
  EXPECT_EQ(p::cadena_de_bloques(99, 2000, src), std::vector<std::size_t>{});
  // Huge lines and maxima neither overflow nor loop.
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  // The line number does not exist, so the source answers none and the chain is empty, however
  // large the limit.
  EXPECT_EQ(p::cadena_de_bloques(kMax, kMax, src), std::vector<std::size_t>{});
  EXPECT_EQ(p::cadena_de_bloques(3, kMax, src), (std::vector<std::size_t>{0, 1}));
  // A header of width 0 ends the walk, even with shallower-looking text above.
  const std::vector<std::string> two = {"  a\n", "b\n", "  c\n"};
  EXPECT_EQ(p::cadena_de_bloques(2, 2000, source(two)), (std::vector<std::size_t>{1}));
  EXPECT_EQ(p::plegable_desde(kMax, src), std::nullopt);
}

// On random indented texts, the region read from the source at each line is
// the one the whole-text pass finds there.
TEST(Plegado, PlegableDesdeAgreesWithPlegables) {
  std::mt19937 rng(7);
  // "    ", "\t" and "  \t" are all 4 wide, so lines with different text can still be siblings.
  const std::vector<std::string> indents = {"", "  ", "    ", "\t", "  \t", "      ", " "};
  for (int round = 0; round < 200; ++round) {
    const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 40)(rng);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) {
      // One line in ten on average is blank with indentation and an LF, one is completely empty
      // without an LF, and the rest have text.
      const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      std::string line =
          indents[std::uniform_int_distribution<std::size_t>(0, indents.size() - 1)(rng)];
      if (kind == 0) {
        line += "\n";  // blank
      } else if (kind == 1) {
        line = "";
      } else {
        line += "x\n";
      }
      lines.push_back(line);
    }
    const auto all = p::plegables(lines);
    // Regions must come in order of their first line.
    for (std::size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1].inicio, all[i].inicio);
    for (std::size_t i = 0; i < n; ++i) {
      // Lines that start no region are compared as well, so a region reported by just one of the
      // two routes fails too.
      EXPECT_EQ(p::plegable_desde(i, source(lines)), p::plegable_en(all, i))
          << "round " << round << " line " << i;
      EXPECT_EQ(p::hay_plegable_en(i, source(lines)), p::plegable_en(all, i).has_value())
          << "round " << round << " line " << i;
    }
  }
}

}  // namespace
