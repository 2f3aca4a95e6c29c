/*
 * Checks the UTF-8 functions on well-formed text, on the edges of the valid ranges and on
 * ill-formed bytes. Expected values are written out by hand, mostly as byte offsets, since the
 * functions share one idea of where a sequence ends and how many bytes a broken one takes. The
 * mixed string of one, three and four bytes comes back in several tests because its boundaries, 0,
 * 1, 4 and 8, are easy to follow.
 */
#include "platform/utf8/utf8.hpp"

#include <gtest/gtest.h>

namespace utf8 = platform::utf8;

namespace {

TEST(Utf8, ValidityFollowsUnicodesTable) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  // Cases sit on both sides of a limit: C2 80 is the lowest two-byte form, while C1 BF would
  // encode a value that fits in one byte.
  const Case casos[] = {
      {"", true},
      {"año · ✓ 😀", true},
      {"\x7f", true},
      {"\xc2\x80", true},          // U+0080, the first two-byte value
      {"\xf4\x8f\xbf\xbf", true},  // U+10FFFF
      {"\xef\xbf\xbd", true},      // U+FFFD itself
      {"\xff", false},
      {"\x80", false},      // a lone continuation byte
      {"\xc0\xaf", false},  // overlong '/'
      {"\xc1\xbf", false},
      {"\xe0\x9f\xbf", false},      // overlong three bytes
      {"\xf0\x8f\xbf\xbf", false},  // overlong four bytes
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xe2\x9c", false},  // cut short
      {"a\xe2\x9c"
       "b",
       false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(utf8::is_valid(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    // The same bytes go through the span overload, which must give the same answer.
    const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
    EXPECT_EQ(utf8::is_valid(std::span<const std::uint8_t>(p, c.bytes.size())), c.valid);
  }
}

TEST(Utf8, ValidLengthIsTheOffsetOfTheFirstIllFormedPart) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
  };
  // In the fourth case é takes bytes 7 and 8, across the end of the first group of eight, so the
  // scan has to leave its fast step and still arrive at 9.
  const Case casos[] = {
      {"", 0},
      {"plain ascii, longer than eight bytes", 36},
      {"abcdefgh\xffijklmnop", 8},  // right after a run of eight
      {"abcdefg\xc3\xa9\xed\xa0\x80", 9},
      {"a\xc3", 1},  // cut short at the end
      {"año · ✓ 😀 and then some more text", 40},
  };
  for (const auto& c : casos)
    EXPECT_EQ(utf8::valid_length(c.bytes), c.length)
        << testing::PrintToString(std::string(c.bytes));
}

TEST(Utf8, DecodeSkipsEachMaximalIllFormedSubpartOnce) {
  // Unicode's own example (3.9, U+FFFD substitution of maximal subparts).
  const std::string_view s = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64";
  // F1 80 80, E1 80 and C2 are each cut off by the next byte and give one U+FFFD apiece. The later
  // 80, and then 80 BF, begin nothing, so they give one per byte.
  EXPECT_EQ(utf8::decode_all(s), U"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");
  EXPECT_EQ(utf8::repair(s), "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");

  std::size_t i = 0;
  EXPECT_EQ(utf8::decode("€x", i), U'€');
  EXPECT_EQ(i, 3u);
  // decode moves i, so it has to be reset before reading another string.
  i = 0;
  EXPECT_EQ(utf8::decode("\xe2\x82", i), std::nullopt);  // truncated: both bytes at once
  EXPECT_EQ(i, 2u);
}

TEST(Utf8, DecodeBeforeReadsTheCharacterEndingThere) {
  const std::string_view s = "a€😀";  // 1 + 3 + 4 bytes
  std::size_t i = s.size();
  EXPECT_EQ(utf8::decode_before(s, i), U'😀');
  EXPECT_EQ(i, 4u);
  EXPECT_EQ(utf8::decode_before(s, i), U'€');
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(utf8::decode_before(s, i), U'a');
  EXPECT_EQ(i, 0u);

  struct Case {
    std::string_view bytes;  // nothing well-formed ends at its end
  };
  // On failure i goes back by exactly one byte, however many continuations were looked at. In the
  // last case é is well formed but ends one byte too early, so it must not be returned.
  for (const Case c : {Case{"a\xe2\x82"}, Case{"\x80\x80\x80\x80"}, Case{"\xff"},
                       Case{"\xed\xa0\x80"}, Case{"\xc3\xa9\x80"}}) {
    i = c.bytes.size();
    EXPECT_EQ(utf8::decode_before(c.bytes, i), std::nullopt);
    EXPECT_EQ(i, c.bytes.size() - 1) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(Utf8, EncodeRoundTripsAndRefusesWhatIsNotAScalarValue) {
  // One value for each encoded length from one to four bytes, plus the highest code point.
  const std::u32string cps = U"a\u00e9\u20ac\U0001F600\U0010FFFF";
  EXPECT_EQ(utf8::decode_all(utf8::encode(cps)), cps);
  static_assert(utf8::is_scalar(U'a') && utf8::is_scalar(0x10FFFF) && utf8::is_scalar(0xE000));
  static_assert(!utf8::is_scalar(0xD800) && !utf8::is_scalar(0xDFFF) && !utf8::is_scalar(0x110000));
  std::string out;
  // A surrogate and a value past U+10FFFF are replaced, not dropped.
  utf8::append(out, 0xD800);
  utf8::append(out, 0x110000);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(Utf8, RepairNeverPassesItsLimitNorCutsACharacter) {
  // With a limit of 4 only two bytes remain for the three of €, so output stops there, even though
  // the c after it would fit.
  EXPECT_EQ(utf8::repair("ab€cd", 4), "ab");
  EXPECT_EQ(utf8::repair("ab€cd", 5), "ab€");
  // The stray byte would become three bytes, and only two are left.
  EXPECT_EQ(utf8::repair("a\xff", 3), "a");
  EXPECT_EQ(utf8::repair("año", SIZE_MAX), "año");
}

TEST(Utf8, EscapeInvalidShowsEachStrayByteAndKeepsTheRest) {
  EXPECT_EQ(utf8::escape_invalid("año €"), "año €");
  EXPECT_EQ(utf8::escape_invalid("\"\xFF"), "\"\\xFF");
  // A cut sequence is one ill-formed part; each of its bytes is shown.
  EXPECT_EQ(utf8::escape_invalid("a\xE2\x82"
                                 "b\xC0\x80"),
            "a\\xE2\\x82b\\xC0\\x80");
  // ED does not accept A0 after it, so this is three ill-formed parts of one byte; the output
  // looks the same as for one part of three.
  EXPECT_EQ(utf8::escape_invalid("\xED\xA0\x80"), "\\xED\\xA0\\x80");  // a surrogate
  EXPECT_TRUE(utf8::is_valid(utf8::escape_invalid("\xF4\x90\x80\x80\xFE")));
}

TEST(Utf8, BoundariesAndCounts) {
  const std::string_view s = "a€😀";  // 1 + 3 + 4 bytes
  EXPECT_EQ(utf8::count(s), 3u);
  // Long enough for the eight-byte steps, with characters across them.
  std::string largo;
  // Each round is 12 bytes and five characters; the stray BF looks like a continuation and is not
  // counted.
  for (int k = 0; k < 9; ++k) largo += "añ€😀b\xbf";
  EXPECT_EQ(utf8::count(largo), 9u * 5u);
  // Dropping a and ñ removes two characters and shifts the rest against the eight-byte steps.
  EXPECT_EQ(utf8::count(std::string_view(largo).substr(3)), 9u * 5u - 2u);
  EXPECT_TRUE(utf8::is_boundary(s, 0));
  EXPECT_TRUE(utf8::is_boundary(s, 1));
  EXPECT_FALSE(utf8::is_boundary(s, 2));
  EXPECT_TRUE(utf8::is_boundary(s, s.size()));
  // Offset 6 is inside the emoji, which starts at 4.
  EXPECT_EQ(utf8::floor_boundary(s, 6), 4u);
  EXPECT_EQ(utf8::floor_boundary(s, 99), s.size());
  EXPECT_EQ(utf8::next_boundary(s, 1), 4u);
  EXPECT_EQ(utf8::next_boundary(s, 4), 8u);
  EXPECT_EQ(utf8::previous_boundary(s, 8), 4u);
  EXPECT_EQ(utf8::previous_boundary(s, 4), 1u);
  EXPECT_EQ(utf8::previous_boundary(s, 0), 0u);
  EXPECT_EQ(utf8::advance(s, 0, 0), 0u);
  EXPECT_EQ(utf8::advance(s, 0, 2), 4u);
  // From 1, one step passes € to 4 and the next passes the emoji to 8.
  EXPECT_EQ(utf8::advance(s, 1, 2), 8u);
  EXPECT_EQ(utf8::advance(s, 0, 99), s.size());
  EXPECT_EQ(utf8::prefix(s, 3), "a");
  EXPECT_EQ(utf8::prefix(s, 4), "a€");
  EXPECT_EQ(utf8::prefix(s, 100), s);
}

}  // namespace
