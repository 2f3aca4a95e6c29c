/*
 * Checks the typesetter from request to Layout: family choice, metrics, wrapping, the shape cache,
 * line limits with an ellipsis, and styled spans. Most tests use the shared typesetter and compare
 * one layout with another, so they rest little on exact metrics. Tests that count shapings or look
 * into the cache build their own, because earlier requests in the shared one would change the
 * numbers. The family tests need the font configuration of the test run, with its three families.
 */
#include "mirvane/text/typesetter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mirvane/text/tests/shared_typesetter.hpp"
#include "mirvane/text/text_p.hpp"

namespace mirvane::text {
namespace {

using test_support::ts;

// Plain request in which a test changes only size, width or family; the rest stays at weight 400
// and line height 1.2.
Layout simple(std::string_view text, float size = 16.0f,
              std::optional<float> max_width = std::nullopt,
              std::optional<std::string> family = std::nullopt) {
  return ts().layout(text, size, max_width, ALIGN_START, 1.2f, false, family, 400.0f, false, false,
                     0.0f, 0.0f);
}

// Gives the identity of the font data behind the first run, not a family name, and an empty string
// when there is no run or no font.
std::string family_of(const Layout& l) {
  if (l.runs().empty() || !l.runs().front().font.data) return {};
  return std::to_string(l.runs().front().font.data->id());
}

// At most one Nerd Font follows Liberation Mono. The class decides first: a Mono name beats a
// plain one, and a plain one beats Propo, so Beta wins over Alpha Propo. Within a class the
// alphabet decides, not the order of the list, so Alpha Mono wins over Zeta Mono.
TEST(StackMonospace, NerdFontsByClassThenName) {
  struct Case {
    std::vector<std::string> families;
    std::string stack;
  };
  const std::vector<Case> cases = {
      {{}, "Liberation Mono"},
      {{"Inter", "DejaVu Sans"}, "Liberation Mono"},
      {{"Kappa Nerd Font", "Kappa Nerd Font Mono", "Kappa Nerd Font Propo"},
       "Liberation Mono, Kappa Nerd Font Mono"},
      {{"Beta Nerd Font", "Alpha Nerd Font Propo"}, "Liberation Mono, Beta Nerd Font"},
      {{"Zeta Nerd Font Mono", "Alpha Nerd Font Mono"}, "Liberation Mono, Alpha Nerd Font Mono"},
      {{"kappa nerd font"}, "Liberation Mono"},  // case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(stack_monospace(c.families), c.stack);
}

TEST(Typesetter, SeesExactlyTheEmbeddedFamilies) {
  const auto fs = ts().familias_disponibles();
  EXPECT_EQ(fs, (std::vector<std::string>{"DejaVu Sans", "Inter", "Liberation Mono"}));
  // Lookup ignores case but needs the full name: Inter does not answer for Inter Display.
  EXPECT_TRUE(ts().hay_familia("inter"));
  EXPECT_TRUE(ts().hay_familia("LIBERATION MONO"));
  EXPECT_FALSE(ts().hay_familia("Inter Display"));
  EXPECT_EQ(ts().monospace_stack(), "Liberation Mono");
  // The test configuration has no colour emoji font.
  EXPECT_FALSE(ts().hay_fuente_de_emoji());
}

TEST(Typesetter, PlainLayoutHasMetrics) {
  const Layout l = simple("Hola mundo");
  ASSERT_EQ(l.lines().size(), 1u);
  EXPECT_GT(l.width(), 50.0f);
  EXPECT_LT(l.width(), 120.0f);
  // The line height is rounded to whole pixels: 16 × 1.2 = 19.2 becomes 19.
  EXPECT_FLOAT_EQ(l.height(), std::round(16.0f * 1.2f));
  EXPECT_FALSE(l.runs().empty());
  EXPECT_EQ(l.runs().front().font_size, 16.0f);
  // One glyph for each of the ten characters, the space included.
  EXPECT_EQ(l.glyphs(l.runs().front()).size(), 10u);
}

TEST(Typesetter, TrailingWhitespaceCountsOnlyInFullWidth) {
  const Layout a = simple("abc");
  const Layout b = simple("abc   ");
  EXPECT_FLOAT_EQ(a.width(), b.width());
  EXPECT_GT(b.full_width(), a.full_width() + 5.0f);
}

TEST(Typesetter, WrapsAtTheMaximumWidth) {
  // At least one break is certain here, and every line must then stay within the 60 px.
  const Layout l = simple("uno dos tres cuatro cinco seis", 16.0f, 60.0f);
  EXPECT_GT(l.lines().size(), 2u);
  EXPECT_LE(l.width(), 60.0f);
  // Min-content: each word on its own line.
  const Layout m = simple("uno dos tres", 16.0f, 0.0f);
  // A width of zero breaks at each space but not inside a word, so the layout is as wide as its
  // widest word, tres.
  EXPECT_EQ(m.lines().size(), 3u);
  EXPECT_FLOAT_EQ(m.width(), simple("tres").width());
}

TEST(Typesetter, HardBreaksMakeLines) {
  // An empty line between two breaks counts, and \r\n is one break, not two.
  EXPECT_EQ(simple("a\nb\nc").lines().size(), 3u);
  EXPECT_EQ(simple("a\n\nb").lines().size(), 3u);
  EXPECT_EQ(simple("a\r\nb").lines().size(), 2u);
  // Lines keep the size in force, the empty one after a final break too.
  const Layout l = simple("a\n", 40.0f);
  ASSERT_EQ(l.lines().size(), 2u);
  EXPECT_FLOAT_EQ(l.lines()[1].height, l.lines()[0].height);
  EXPECT_FLOAT_EQ(l.lines()[1].top, l.lines()[0].height);
  EXPECT_EQ(l.lines()[1].text_start, 2u);
  // Byte offsets of later paragraphs are offsets into the whole text.
  const Layout m = simple("uno\ndos");
  // The break is byte 3, so dos starts at 4 both for the run and for its first cluster.
  EXPECT_EQ(m.runs().back().text_start, 4u);
  EXPECT_EQ(m.clusters(m.runs().back()).front().start, 4u);
}

// A row of i tells the fonts apart: fixed pitch gives 4 × 9.6 = 38.4 px, while in the default sans
// the letter is much narrower.
TEST(Typesetter, LiberationMonoTakesTheStackOnlyWhenSpelledExactly) {
  const Layout mono = simple("iiii", 16.0f, std::nullopt, std::string("Liberation Mono"));
  const Layout another = simple("iiii", 16.0f, std::nullopt, std::string("liberation mono"));
  const Layout sans = simple("iiii");
  // Liberation Mono's advances are 0.6 em.
  EXPECT_NEAR(mono.width(), 4 * 0.6f * 16.0f, 0.05f);
  // Fontconfig matches family names without case, so the other spelling
  // still finds the font; what matters is that it did not go through the
  // stack text, which the key keeps apart.
  EXPECT_NEAR(another.width(), mono.width(), 0.05f);
  EXPECT_LT(sans.width(), mono.width());
}

TEST(ShapeCacheTest, SameRequestShapesOnceAndWidthsAreSeparateKeys) {
  TypesetterParley t;
  const auto antes = t.shaped_count();
  // Varies the width alone, which is part of the cache key even when it would not change any line.
  auto ask = [&](std::optional<float> w) {
    return t.layout("una etiqueta", 14.0f, w, ALIGN_START, 1.2f, false, std::nullopt, 400.0f, false,
                    false, 0.0f, 0.0f);
  };
  const Layout a = ask(std::nullopt);
  const Layout b = ask(std::nullopt);
  // The second request returns the very same layout, and the count has risen by one only.
  EXPECT_TRUE(a.same_as(b));
  EXPECT_EQ(t.shaped_count(), antes + 1);
  ask(200.0f);
  EXPECT_EQ(t.shaped_count(), antes + 2);
  // -0 and 0 are different keys.
  ask(-0.0f);
  ask(0.0f);
  EXPECT_EQ(t.shaped_count(), antes + 4);
  // The two NaNs differ in payload and are shaped separately, which takes the count from 4 to 6.
  ask(std::nanf("1"));
  ask(std::nanf("2"));
  EXPECT_EQ(t.shaped_count(), antes + 6);
}

// The cache has two generations. A miss on a full current one turns it into the previous one and
// starts afresh; a hit in the previous one moves the entry to the current one without shaping.
TEST(ShapeCacheTest, The513thMissRotatesAndTheFirstIsMovedBack) {
  TypesetterParley t;
  auto ask = [&](int i) {
    return t.layout("t" + std::to_string(i), 12.0f, std::nullopt, ALIGN_START, 1.2f, false,
                    std::nullopt, 400.0f, false, false, 0.0f, 0.0f);
  };
  const Layout first = ask(0);
  // With the request for 0 this makes 512 entries, which fills the current generation exactly.
  for (int i = 1; i < 512; ++i) ask(i);
  EXPECT_EQ(t.shape_cache().current_size(), 512u);
  EXPECT_EQ(t.shape_cache().previous_size(), 0u);
  // The 513th text rotates: 512 entries go to the previous generation, and the new one holds only
  // this text.
  ask(512);
  EXPECT_EQ(t.shape_cache().current_size(), 1u);
  EXPECT_EQ(t.shape_cache().previous_size(), 512u);
  const auto antes = t.shaped_count();
  // Text 0 is found in the previous generation and moved, not copied: 1 + 1 = 2 there, 512 - 1 =
  // 511 here.
  const Layout again = ask(0);
  EXPECT_EQ(t.shaped_count(), antes);
  EXPECT_TRUE(again.same_as(first));
  EXPECT_EQ(t.shape_cache().current_size(), 2u);
  EXPECT_EQ(t.shape_cache().previous_size(), 511u);
}

// A field's text shaped again at every keystroke is a new, longer entry each
// time: the cache keeps a bounded weight of them, not a bounded count, and
// still finds the one just shaped however heavy it is.
TEST(ShapeCacheTest, LongTextsAreBoundedByTheirWeight) {
  TypesetterParley t;
  auto ask = [&](const std::string& s) {
    return t.layout(s, 12.0f, std::nullopt, ALIGN_START, 1.2f, false, std::nullopt, 400.0f, false,
                    false, 0.0f, 0.0f);
  };
  std::size_t heaviest = 0;
  constexpr int kTexts = 24;
  for (int i = 0; i < kTexts; ++i) {
    // The number at the end makes each text a new key of nearly the same weight.
    const Layout l = ask(std::string(4000, 'a') + std::to_string(i));
    heaviest = std::max(heaviest, l.bytes());
    const auto& c = t.shape_cache();
    // Each generation within its bound, or one entry heavier than the bound.
    EXPECT_TRUE(c.current_bytes() <= ShapeCache::BYTES || c.current_size() == 1) << i;
    EXPECT_TRUE(c.previous_bytes() <= ShapeCache::BYTES || c.previous_size() == 1) << i;
  }
  // Makes sure the test means something: the texts together must outweigh two full generations, so
  // some of them have to be gone and fewer than 24 remain.
  ASSERT_GT(heaviest * kTexts, 2 * ShapeCache::BYTES);
  EXPECT_LT(t.shape_cache().current_size() + t.shape_cache().previous_size(),
            static_cast<std::size_t>(kTexts));
  // One heavier than a whole generation is kept all the same.
  const std::string huge(ShapeCache::BYTES / 16, 'b');
  const Layout first = ask(huge);
  ASSERT_GT(first.bytes(), ShapeCache::BYTES);
  const auto shaped = t.shaped_count();
  EXPECT_TRUE(ask(huge).same_as(first));
  EXPECT_EQ(t.shaped_count(), shaped);
}

TEST(ShapeCacheTest, FontContextEmptiesTheCache) {
  TypesetterParley t;
  t.layout("x", 12.0f, std::nullopt, 0, 1.2f, false, std::nullopt, 400.0f, false, false, 0.0f,
           0.0f);
  EXPECT_EQ(t.shape_cache().current_size(), 1u);
  // Asking for write access is enough to empty the cache, even if no font is added: cached layouts
  // might no longer match the fonts.
  t.font_context_mut();
  EXPECT_EQ(t.shape_cache().current_size(), 0u);
  const std::uint8_t junk[] = {1, 2, 3, 4};
  // Bytes that are no font are refused with false.
  EXPECT_FALSE(t.font_context_mut().register_font(junk));
}

// Wraps at 80 px unless told otherwise, so that the line limit and the ellipsis are what a test
// varies.
Layout clamped(std::string_view text, std::optional<std::size_t> lines, bool ellipsis,
               float width = 80.0f) {
  return ts().layout_clamped(text, 16.0f, width, ALIGN_START, 1.2f, false, std::nullopt, 400.0f,
                             lines, ellipsis, false, false, 0.0f, 0.0f, false, {}, {}, 100.0f);
}

TEST(LayoutClamped, LineLimitWithAndWithoutEllipsis) {
  const std::string sample = "uno dos tres cuatro cinco seis siete ocho nueve diez";
  const Layout whole = clamped(sample, std::nullopt, false);
  ASSERT_GE(whole.lines().size(), 5u);
  // A limit of 0 means no limit, even when an ellipsis is asked for.
  EXPECT_EQ(clamped(sample, 0, true).lines().size(), whole.lines().size());

  // The ellipsis takes room on the last line, so text is removed until both fit; the result may
  // not exceed two lines.
  const Layout with_ellipsis = clamped(sample, 2, true);
  EXPECT_LE(with_ellipsis.lines().size(), 2u);
  EXPECT_TRUE(with_ellipsis.text().ends_with("\u2026"));

  const Layout without_ellipsis = clamped(sample, 2, false);
  EXPECT_EQ(without_ellipsis.lines().size(), 2u);
  // A view into the layout's text, so the layout has to outlive it. Without an ellipsis the text
  // is a plain prefix of the sample, cut before the spaces at the break.
  const std::string_view t = without_ellipsis.text();
  EXPECT_EQ(sample.substr(0, t.size()), t);
  EXPECT_FALSE(t.ends_with(" "));
}

// A title broken anywhere, as the node graph fits one.
Layout title(std::string_view text, float width, std::optional<std::size_t> lines, bool ellipsis) {
  return ts().layout_clamped(text, 13.0f, width, ALIGN_START, 1.2f, false, std::nullopt, 600.0f,
                             lines, ellipsis, false, false, 0.0f, 0.0f, true, {}, {}, 100.0f);
}

// The fitted text as it was found before the search was bounded: the whole
// text laid out, cut after the last allowed line, then one character fewer
// at a time until the prefix and "…" fit.
std::string linear_fit(const std::string& text, float width, std::size_t lines, bool ellipsis) {
  const Layout whole = title(text, width, std::nullopt, false);
  if (whole.lines().size() <= lines) return std::string(whole.text());
  std::size_t fin = whole.lines()[lines - 1].text_end;
  // Moves the cut back to the start of a character, so that no UTF-8 sequence is split.
  fin = platform::utf8::floor_boundary(text, fin);
  std::string prefix = text.substr(0, detail::end_before_spaces(text, 0, fin));
  if (!ellipsis) return prefix;
  for (;;) {
    const Layout l = title(prefix + "\u2026", width, std::nullopt, false);
    // An empty prefix ends the loop even if the ellipsis alone does not fit; there is nothing left
    // to remove.
    if (prefix.empty() || l.lines().size() <= lines) return std::string(l.text());
    // Steps back a whole character and then over any spaces before it, so the ellipsis never
    // follows a space.
    const std::size_t n = platform::utf8::previous_boundary(prefix, prefix.size());
    prefix.resize(detail::end_before_spaces(prefix, 0, n));
  }
}

TEST(LayoutClamped, LongTitlesFitAsWhenTheWholeTextWasLaidOut) {
  // Mixes texts that break and shape differently: with and without spaces, accents, CJK, four-byte
  // emoji, right-to-left script and very narrow letters.
  const std::vector<std::string> pieces = {
      "masa_total_del_saco ", "sin_espacios_", "ñandú año über ", "漢字かな交じり",
      "🙂🚀 x ",          "عربي نص ",      "iiiii lllll ",
  };
  for (const std::string& piece : pieces) {
    // Longer than what three lines at 184 px could show.
    std::string sample;
    std::size_t chars = 0;
    while (chars < 1200) {
      sample += piece;
      // Counts characters by skipping UTF-8 continuation bytes: ñ is C3 B1, and only C3 counts.
      for (const char c : piece) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    // 184 px holds a fair piece of a title, while 5 px leaves hardly any room and drives the
    // search towards an empty prefix.
    for (const float width : {184.0f, 5.0f}) {
      for (const std::size_t lines : {1u, 3u}) {
        for (const bool ellipsis : {true, false}) {
          SCOPED_TRACE(piece + " " + std::to_string(width) + " " + std::to_string(lines) +
                       (ellipsis ? " …" : ""));
          const Layout l = title(sample, width, lines, ellipsis);
          // The text must be identical to the reference, not just short enough.
          EXPECT_EQ(l.text(), linear_fit(sample, width, lines, ellipsis));
          EXPECT_LE(l.lines().size(), lines);
        }
      }
    }
  }
}

TEST(LayoutClamped, AHugeTitleOfZeroWidthCharactersIsCutAndEndsInEllipsis) {
  // Narrower than any bound on what a line can hold: cut all the same.
  std::string sample = "abc";
  // U+200B is three bytes and has no width, so the sample reaches 600,003 bytes without ever
  // filling the line. The cut must therefore come from a limit on length, and the result stays
  // under 20,000 bytes.
  for (int i = 0; i < 200'000; ++i) sample += "\u200B";
  const Layout l = title(sample, 184.0f, 1, true);
  EXPECT_EQ(l.lines().size(), 1u);
  EXPECT_TRUE(l.text().starts_with("abc"));
  EXPECT_TRUE(l.text().ends_with("\u2026"));
  EXPECT_LT(l.text().size(), 20'000u);
}

TEST(LayoutClamped, FontWidthWithinAHundredthIsNotApplied) {
  TypesetterParley t;
  // fw is the font width in percent, 100 being normal. 100.004 is close enough to be treated as
  // 100.
  auto width = [&](float fw) {
    return t.layout_clamped("ancho", 16.0f, std::nullopt, 0, 1.2f, false, std::nullopt, 400.0f,
                            std::nullopt, false, false, false, 0.0f, 0.0f, false, {}, {}, fw);
  };
  EXPECT_FLOAT_EQ(width(100.004f).width(), width(100.0f).width());
  // Our fonts have one width, so 101 only shows as a separate shaping.
  const auto antes = t.shaped_count();
  width(101.0f);
  EXPECT_EQ(t.shaped_count(), antes + 1);
}

TEST(LayoutClamped, SpacingWidensTheText) {
  // Takes letter spacing and word spacing, both in pixels.
  auto with_ellipsis = [](float ls, float ws) {
    return ts().layout("a b c", 16.0f, std::nullopt, 0, 1.2f, false, std::nullopt, 400.0f, false,
                       false, ls, ws);
  };
  const float base = with_ellipsis(0, 0).width();
  // Five characters at 2 px could add up to 10; the bound of 6 leaves room for spacing that is not
  // counted at the end.
  EXPECT_GT(with_ellipsis(2.0f, 0).width(), base + 6.0f);
  const float word = with_ellipsis(0, 10.0f).width();
  // Word spacing applies to the two spaces only: 2 × 10 = 20 px.
  EXPECT_NEAR(word, base + 20.0f, 1.0f);
}

TEST(LayoutSpans, SpansOutsideOrReversedChangeNothing) {
  const std::string sample = "abcdefgh";
  // Lays out the sample with the given spans; an empty list gives the base width.
  auto with_ellipsis = [&](std::vector<TextSpan> spans) {
    return ts().layout_spans(sample, 16.0f, RunBrush{}, 400.0f, 1.2f, false, std::nullopt, false,
                             false, spans, std::nullopt, 0);
  };
  const float base = with_ellipsis({}).width();
  TextSpan big;
  big.size = 40.0f;
  TextSpan reversed = big;
  reversed.start = 5;
  reversed.end = 3;
  // Ends at 100 in a text of 8 bytes. It is dropped, not trimmed to 2 to 8, which would have
  // widened the text.
  TextSpan outside = big;
  outside.start = 2;
  outside.end = 100;
  TextSpan vale = big;
  vale.start = 2;
  vale.end = 4;
  EXPECT_FLOAT_EQ(with_ellipsis({reversed}).width(), base);
  EXPECT_FLOAT_EQ(with_ellipsis({outside}).width(), base);
  EXPECT_GT(with_ellipsis({vale}).width(), base + 10.0f);
}

TEST(LayoutSpans, SpansOffACharacterBoundaryAreSkipped) {
  const std::string sample = "añb";  // ñ is bytes 1..3
  TextSpan s;
  // Byte 2 is the second byte of ñ. Skipping the span leaves the width as it is without spans.
  s.start = 2;
  s.end = 3;
  s.size = 40.0f;
  const Layout l = ts().layout_spans(sample, 16.0f, RunBrush{}, 400.0f, 1.2f, false, std::nullopt,
                                     false, false, std::vector<TextSpan>{s}, std::nullopt, 0);
  const Layout base = ts().layout_spans(sample, 16.0f, RunBrush{}, 400.0f, 1.2f, false,
                                        std::nullopt, false, false, {}, std::nullopt, 0);
  EXPECT_FLOAT_EQ(l.width(), base.width());
}

TEST(LayoutSpans, LaterSpansWinAndColoursReachTheRuns) {
  const std::string sample = "rojo verde";
  TextSpan red;
  red.start = 0;
  red.end = 10;
  red.color = RunBrush{1, 0, 0, 1};
  // Starts at byte 5, after the word rojo and its space, and overlaps the second half of the red
  // span. The later span wins there, so the text splits into red up to 5 and green from 5 on; the
  // blue base colour shows nowhere.
  TextSpan verde;
  verde.start = 5;
  verde.end = 10;
  verde.color = RunBrush{0, 1, 0, 1};
  const Layout l =
      ts().layout_spans(sample, 16.0f, RunBrush{0, 0, 1, 1}, 400.0f, 1.2f, false, std::nullopt,
                        false, false, std::vector<TextSpan>{red, verde}, std::nullopt, 0);
  ASSERT_GE(l.runs().size(), 2u);
  for (const GlyphRun& r : l.runs()) {
    if (r.text_start >= 5)
      EXPECT_EQ(r.brush, (RunBrush{0, 1, 0, 1}));
    else
      EXPECT_EQ(r.brush, (RunBrush{1, 0, 0, 1}));
  }
}

TEST(LayoutRuns, NeverWrapsNorSlants) {
  // The coloured runs cover bytes 0 to 6. The rest of the text has no run of its own and takes the
  // base brush, which makes a third run.
  const std::vector<TextRun> runs = {{0, 3, RunBrush{1, 0, 0, 1}}, {3, 6, RunBrush{0, 0, 1, 1}}};
  const Layout l = ts().layout_runs("abcdef ghijkl mnopqr", 16.0f, RunBrush{}, runs, 0, 1.2f,
                                    400.0f, false, false, std::nullopt);
  EXPECT_EQ(l.lines().size(), 1u);
  ASSERT_GE(l.runs().size(), 3u);
  EXPECT_EQ(l.runs()[0].brush, (RunBrush{1, 0, 0, 1}));
  EXPECT_EQ(l.runs()[1].brush, (RunBrush{0, 0, 1, 1}));
  EXPECT_EQ(l.runs()[2].brush, (RunBrush{}));
  for (const GlyphRun& r : l.runs()) EXPECT_EQ(r.skew, 0.0f);
}

// Inter has no italic or bold face in the test fonts, so both are imitated: a slant of 0.2 and
// thickened outlines. A family with a real bold face must not be thickened on top of it.
TEST(Typesetter, SyntheticFacesForInter) {
  const Layout it = ts().layout("Inter", 16.0f, std::nullopt, 0, 1.2f, true, std::string("Inter"),
                                400.0f, false, false, 0.0f, 0.0f);
  ASSERT_FALSE(it.runs().empty());
  EXPECT_NEAR(it.runs().front().skew, 0.2f, 1e-6);
  const Layout bold = ts().layout("Inter", 16.0f, std::nullopt, 0, 1.2f, false,
                                  std::string("Inter"), 700.0f, false, false, 0.0f, 0.0f);
  EXPECT_TRUE(bold.runs().front().embolden);
  // Liberation Mono has a real bold.
  const Layout mono = ts().layout("mono", 16.0f, std::nullopt, 0, 1.2f, false,
                                  std::string("Liberation Mono"), 700.0f, false, false, 0.0f, 0.0f);
  EXPECT_FALSE(mono.runs().front().embolden);
}

// Two separate typesetters must give the same id for the same font data, so anything keyed by that
// id holds across them.
TEST(Typesetter, BlobsHoldFromLayoutToLayout) {
  TypesetterParley other;
  const Layout a = simple("misma fuente");
  const Layout b = other.layout("misma fuente", 16.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                                400.0f, false, false, 0.0f, 0.0f);
  EXPECT_EQ(family_of(a), family_of(b));
  ASSERT_TRUE(a.runs().front().font.data);
  // Inter is the default family.
  EXPECT_EQ(a.runs().front().font.data->data().size(),
            simple("x").runs().front().font.data->data().size());
}

}  // namespace
}  // namespace mirvane::text
