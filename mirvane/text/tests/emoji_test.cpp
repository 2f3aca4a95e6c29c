/*
 * Checks which code points count as emoji on their own, which byte ranges of a UTF-8 string form
 * emoji sequences, and how the emoji family overrides the text's own family there. The last two
 * tests go through RichBuilder: properties are pushed over byte ranges, and resolve() turns the
 * overlaps into the pieces in force.
 */
#include "mirvane/text/emoji.hpp"

#include <gtest/gtest.h>

#include <string>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {
namespace {

TEST(Emoji, PresentationSet) {
  struct Case {
    char32_t c;
    bool emoji;
  };
  const Case cases[] = {{U'a', false},    {0x2319, false},   {0x231A, true},  {0x231B, true},
                        {0x231C, false},  {0x2764, false},   {0x23F0, true},  {0x1F600, true},
                        {0x1F1E6, true},  {0x1F1FF, true},   {0x1FAF8, true}, {0x1FAF9, false},
                        {0x1F321, false}, {0x10FFFF, false}, {0, false}};
  // The unary plus promotes char32_t to a plain integer, so a failure prints the code point in
  // hex.
  for (const Case& c : cases)
    EXPECT_EQ(emoji::presentacion_emoji(c.c), c.emoji) << std::hex << +c.c;
}

TEST(Emoji, Ranges) {
  using R = EmojiRanges;
  struct Case {
    const char* name;
    std::string sample;
    R ranges;
  };
  // Ranges are half-open byte offsets, and clusters that touch merge into one. For the heart, x
  // takes 1 byte, U+2764 3 and U+FE0F 3, giving 1 to 7; the family is 4+3+4+3+4 = 18 bytes.
  const Case cases[] = {
      {"ascii", "hola, mundo 123 #", {}},
      {"empty", "", {}},
      {"grinning face", "a\U0001F600b", {{1, 5}}},
      {"grinning face asks for text", "\U0001F600\uFE0E", {}},
      {"heart alone", "\u2764", {}},
      {"heart with FE0F", "x\u2764\uFE0F", {{1, 7}}},
      {"two adjacent clusters", "\U0001F600\U0001F680", {{0, 8}}},
      {"apart", "\U0001F600 \U0001F680", {{0, 4}, {5, 9}}},
      {"keycap", "1\uFE0F\u20E3", {{0, 7}}},
      {"digit alone", "1", {}},
      {"flag", "\U0001F1EA\U0001F1F8!", {{0, 8}}},
      {"family ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", {{0, 18}}},
      {"skin tone", "\U0001F44D\U0001F3FD", {{0, 8}}},
      {"CJK is no emoji", "\u6F22\u5B57", {}},
      {"invalid bytes around", "\xFF\U0001F600\xC3", {{1, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(rangos_emoji(c.sample), c.ranges) << c.name;
}

TEST(Emoji, FamilyIsPushedOnEachRangeAndWins) {
  const std::string t = "a\U0001F600b";
  RichBuilder b(t.size());
  b.push(prop::Family{"Inter"}, 0, t.size());
  // Pushed after Inter, so it must win on bytes 1 to 5, the four bytes of the face between a and
  // b.
  empujar_familia_emoji(b, t);
  int emoji = 0;
  for (const auto& tr : b.resolve()) {
    if (const auto* f = std::get_if<prop::Family>(&tr.p); f && f->list == EMOJI_FAMILY) {
      EXPECT_EQ(tr.start, 1u);
      EXPECT_EQ(tr.end, 5u);
      ++emoji;
    }
  }
  EXPECT_EQ(emoji, 1);
}

// Size 20 is cut in two by the later 30 and returns at 6 to 8. The weight on 3 to 5 adds no cut to
// the sizes, as each kind of property is resolved apart.
TEST(RichBuilderTest, LaterRangesWinInDisjointPieces) {
  RichBuilder b(10);
  b.push_default(prop::Size{10});
  b.push(prop::Size{20}, 2, 8);
  b.push(prop::Size{30}, 4, 6);
  b.push(prop::Weight{700}, 3, 5);
  b.push(prop::Size{99}, 5, 20);  // past the text: ignored
  std::vector<std::tuple<float, std::size_t, std::size_t>> sizes;
  for (const auto& tr : b.resolve())
    if (const auto* s = std::get_if<prop::Size>(&tr.p)) sizes.emplace_back(s->px, tr.start, tr.end);
  const std::vector<std::tuple<float, std::size_t, std::size_t>> expected = {
      {10.0f, 0, 2}, {20.0f, 2, 4}, {30.0f, 4, 6}, {20.0f, 6, 8}, {10.0f, 8, 10}};
  EXPECT_EQ(sizes, expected);
}

}  // namespace
}  // namespace mirvane::text
