// Wrapped prose broken from one shaping against Pango's own line breaking:
// every line, run, glyph and cluster the same, to the bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "mirvane/text/typesetter.hpp"

namespace mirvane::text {
namespace {

// Two typesetters that differ in one switch, so the same call can run through the one-shaping
// breaker and through Pango's. Each keeps its own shape cache, so neither can be handed a layout
// the other made.
struct Par {
  TypesetterParley fast, pango;
  Par() { pango.use_fast_wrap(false); }
};

// The pair is built on first use and shared by the tests of this program. Its caches and counters
// carry over from one test to the next, so a test that reads a counter has to take a difference.
Par& par() {
  static Par p;
  return p;
}

// Compares bit patterns, not values: 0.0 and -0.0 count as different, and a NaN equals a NaN with
// the same bits. No tolerance hides a sum added up in another order.
bool same(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The first difference between two layouts, or empty.
std::string difference(const Layout& a, const Layout& b) {
  if (a.text() != b.text()) return "text";
  if (!same(a.width(), b.width()) || !same(a.full_width(), b.full_width()) ||
      !same(a.height(), b.height()))
    return "size " + std::to_string(a.width()) + " " + std::to_string(b.width()) + " " +
           std::to_string(a.height()) + " " + std::to_string(b.height());
  // The counts have to agree before the loop, which indexes b's lines with a's positions. The same
  // holds for runs further down.
  if (a.lines().size() != b.lines().size())
    return "lines " + std::to_string(a.lines().size()) + " " + std::to_string(b.lines().size());
  for (std::size_t i = 0; i < a.lines().size(); ++i) {
    const Line &x = a.lines()[i], &y = b.lines()[i];
    // The run indices are compared too, so that once the lines pass, both layouts split their runs
    // among lines in the same way.
    if (x.text_start != y.text_start || x.text_end != y.text_end || !same(x.top, y.top) ||
        !same(x.height, y.height) || !same(x.baseline, y.baseline) || !same(x.offset, y.offset) ||
        !same(x.advance, y.advance) || !same(x.advance_trimmed, y.advance_trimmed) ||
        x.runs_begin != y.runs_begin || x.runs_end != y.runs_end)
      return "line " + std::to_string(i) + " [" + std::to_string(x.text_start) + "," +
             std::to_string(x.text_end) + ") [" + std::to_string(y.text_start) + "," +
             std::to_string(y.text_end) + ") adv " + std::to_string(x.advance) + " " +
             std::to_string(y.advance);
  }
  if (a.runs().size() != b.runs().size()) return "runs";
  for (std::size_t i = 0; i < a.runs().size(); ++i) {
    const GlyphRun &x = a.runs()[i], &y = b.runs()[i];
    if (x.font.data != y.font.data || x.font.index != y.font.index ||
        !same(x.font_size, y.font_size) || x.coords != y.coords || !same(x.skew, y.skew) ||
        x.embolden != y.embolden || x.glyphs_begin != y.glyphs_begin ||
        x.glyphs_end != y.glyphs_end || x.clusters_begin != y.clusters_begin ||
        x.clusters_end != y.clusters_end || !same(x.offset, y.offset) ||
        !same(x.advance, y.advance) || !same(x.baseline, y.baseline) ||
        x.underline.has_value() != y.underline.has_value() ||
        x.strikethrough.has_value() != y.strikethrough.has_value() || !(x.brush == y.brush) ||
        x.text_start != y.text_start || x.text_end != y.text_end || x.rtl != y.rtl)
      return "run " + std::to_string(i);
  }
  const auto ga = a.runs().empty() ? std::span<const scene::Glyph>{} : a.glyphs(a.runs().front());
  for (std::size_t r = 0; r < a.runs().size(); ++r) {
    // The run loop above has already found equal glyph and cluster ranges, so both spans have the
    // same length and a's size can bound the reads of b.
    const auto gx = a.glyphs(a.runs()[r]), gy = b.glyphs(b.runs()[r]);
    for (std::size_t g = 0; g < gx.size(); ++g)
      if (gx[g].id != gy[g].id || !same(gx[g].x, gy[g].x) || !same(gx[g].y, gy[g].y))
        return "glyph " + std::to_string(g) + " of run " + std::to_string(r);
    const auto cx = a.clusters(a.runs()[r]), cy = b.clusters(b.runs()[r]);
    for (std::size_t c = 0; c < cx.size(); ++c)
      if (cx[c].start != cy[c].start || cx[c].end != cy[c].end || !same(cx[c].x, cy[c].x) ||
          !same(cx[c].width, cy[c].width))
        return "cluster " + std::to_string(c) + " of run " + std::to_string(r);
  }
  (void)ga;
  // Hit testing and selection read only the above, but check them anyway.
  for (float y = 0.0f; y < a.height() + 10.0f; y += 7.0f)
    for (float x = -5.0f; x < a.full_width() + 10.0f; x += 23.0f)
      if (!(a.cursor_at_point(x, y) == b.cursor_at_point(x, y))) return "cursor";
  // From byte 0 to the end of the text, so the rectangles of every line take part.
  const Selection whole{{0, Affinity::Downstream}, {a.text().size(), Affinity::Downstream}};
  const auto ra = a.selection_rects(whole), rb = b.selection_rects(whole);
  if (ra.size() != rb.size()) return "selection";
  for (std::size_t i = 0; i < ra.size(); ++i)
    if (!(ra[i] == rb[i])) return "selection rect";
  return {};
}

struct Style {
  float size = 14.0f;
  float line_height = 1.2f;
  bool italic = false;
  std::optional<std::string> family;
  float weight = 400.0f;
  bool underline = false, strikethrough = false;
  // Zero spacing matters here: a value other than zero adds a letter-spacing attribute, and the
  // fast path refuses a paragraph that carries one.
  float letter_spacing = 0.0f, word_spacing = 0.0f;
};

// Lays the sample out with both typesetters and expects no difference. A width, start alignment
// and no breaking inside words are what the fast path asks for, so the defaults leave it eligible.
// The message carries width, size and text, enough to repeat a failure alone.
void compare(const std::string& sample, float width, const Style& e = {}) {
  auto make = [&](TypesetterParley& t) {
    return t.layout(sample, e.size, width, ALIGN_START, e.line_height, e.italic, e.family, e.weight,
                    e.underline, e.strikethrough, e.letter_spacing, e.word_spacing);
  };
  const Layout a = make(par().fast), b = make(par().pango);
  const std::string d = difference(a, b);
  EXPECT_TRUE(d.empty()) << d << " at width " << width << " size " << e.size << ": \"" << sample
                         << "\"";
}

// Samples picked for what can upset a line breaker: ligatures and kerning pairs, combining marks,
// mixed directions, emoji, scripts that may lack a font, words wider than the line, runs of
// spaces, no-break spaces, soft hyphens and several kinds of hard break.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> t = {
      "El lienzo computacional evalúa cada nodo en orden de dependencias, con magnitudes que "
      "llevan su dimensión y su unidad. ",
      "AVATAR Type WAVE To Yo LT fi fl ffi ffl office affluent flow -> => != <= >= 1/2 (x) [y]",
      "Los nodos «fuente» y “sumidero” — y los de en medio — no rompen: p.ej. 3,14 o 2.718… ok",
      "Η γρήγορη καφέ αλεπού πηδάει πάνω από τον τεμπέλη σκύλο, και ξανά και ξανά.",
      "Съешь же ещё этих мягких французских булок, да выпей чаю. Ещё раз и ещё.",
      "Tiếng Việt có dấu: Nguyễn, thuở, được, người — và e\u0301 combinação a\u0308o.",
      "Flechas → y ← y sumas ∑ ≠ ≈ ∞ y un muñeco ☃ y ☂ entre palabras ☃☃☃ sin espacio",
      "emoji 😀 en medio 🚀 del texto ❤️ y banderas 🇪🇸",
      "שלום עולם וגם مرحبا بالعالم mixed with English words",
      "中文字符没有字体 日本語も 한국어",
      "Supercalifragilisticexpialidocious_con_guiones_bajos_y_sin_ningún_espacio_en_absoluto_"
      "masa_total_del_saco_de_cemento_que_no_cabe_en_ninguna_línea",
      "corta Superextraordinariamentelarguísimapalabrasinespaciosninguno y sigue",
      "   espacios   al   principio   y    en   medio    y  al final   ",
      "no\u00A0rompe\u00A0aquí\u00A0ni\u00A0aquí y sí aquí; bien-estar, e-mail y a/b/c/d/e",
      "primera línea\nsegunda línea más larga que la primera\n\ntras una vacía\n",
      "con\rretorno y\ttabulador y\u00ADguion\u00ADblando y separador\u2028de línea",
      "x",
      " ",
      "1234567890 1234567890 1234567890 1234567890 1234567890",
  };
  return t;
}

TEST(FastWrap, MatchesPangoOverTextsAndWidths) {
  // The counter grows by one for each paragraph laid out by the fast path, not for cache hits. The
  // 19 texts hold 21 paragraphs that are not empty, so ten widths give at most 210, and more than
  // 100 of them have to take that path.
  const std::uint64_t antes = par().fast.fast_wrapped_count();
  // From zero, where a line holds as little as the break rules allow, to wider than many of the
  // samples. Fractional widths test the rounding to Pango units: 57.3 px times 1024 is 58675.2,
  // which becomes 58675.
  const float widths[] = {0.0f,   1.0f,   13.0f,  40.0f,    57.3f,
                          100.0f, 173.7f, 250.0f, 400.123f, 1000.0f};
  for (const std::string& t : texts())
    for (float w : widths) compare(t, w);
  // Most of those went through the fast path, or this compares Pango with itself.
  EXPECT_GT(par().fast.fast_wrapped_count() - antes, 100u);
}

TEST(FastWrap, MatchesPangoInOtherStyles) {
  // Variants of the default style. None sets letter or word spacing, so size, line height, slant,
  // weight, family and decorations are tried on paragraphs the fast path may still take.
  std::vector<Style> styles(8);
  styles[0].size = 9.5f;
  styles[1].size = 31.0f;
  styles[1].line_height = 0.8f;
  styles[2].line_height = 2.0f;
  styles[3].italic = true;
  styles[4].weight = 700.0f;
  styles[5].family = "Liberation Mono";
  styles[6].family = "DejaVu Sans";
  styles[6].underline = true;
  styles[7].strikethrough = true;
  styles[7].weight = 300.0f;
  const float widths[] = {0.0f, 37.0f, 120.5f, 333.0f};
  for (const Style& e : styles)
    for (const std::string& t : texts())
      for (float w : widths) compare(t, w, e);
}

TEST(FastWrap, MatchesPangoOnRandomProse) {
  const std::vector<std::string> words = {"a",     "de",       "la",
                                          "que",   "lienzo",   "nodo",
                                          "AV",    "Ta",       "office",
                                          "—",     "…",        "¿qué?",
                                          "¡sí!",  "x²",       "3,14",
                                          "(kg)",  "m/s",      "T.",
                                          "Wo",    "ﬁ",        "→",
                                          "☃",     "Ωμέγα",    "Юникод",
                                          "naïve", "e\u0301",  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                          "«»",    "\"hola\"", "it's",
                                          "-",     "--",       "1.",
                                          "ÀÉÎÕÜ", "ss",       "ß"};
  // A fixed seed, with plain remainders instead of library distributions, gives the same samples
  // with every standard library, so a failing case comes back on the next run.
  std::mt19937 g(12345);
  for (int tc = 0; tc < 300; ++tc) {
    std::string t;
    const int n = 1 + static_cast<int>(g() % 60);
    for (int i = 0; i < n; ++i) {
      t += words[g() % words.size()];
      const auto s = g() % 10;
      // Out of ten draws, seven give one space, one gives two, one gives a comma and a space, and
      // one gives nothing. The last glues two words together, which makes new kerning pairs,
      // ligatures and overlong words.
      t += s < 7 ? " " : s < 8 ? "  " : s < 9 ? "" : ", ";
    }
    // Widths run from 0.0 to 399.9 px in tenths; the sizes below run from 8.0 to 37.9 px.
    const float w = static_cast<float>(g() % 4000) / 10.0f;
    Style e;
    e.size = 8.0f + static_cast<float>(g() % 300) / 10.0f;
    compare(t, w, e);
  }
}

TEST(FastWrap, MatchesPangoForRichTextWithoutSpans) {
  // A brush over every paragraph goes with the runs; spans over part of one
  // leave it to Pango.
  const RunBrush red{1.0f, 0.0f, 0.0f, 1.0f};
  std::vector<TextSpan> spans(1);
  // Byte offsets, not characters. With n = 1 the span is skipped where it doesn't fit: "x" is too
  // short, and byte 3 of the Hebrew sample falls inside a two-byte letter. Those texts stay
  // without spans even in the second round.
  spans[0].start = 3;
  spans[0].end = 9;
  spans[0].weight = 700.0f;
  for (const std::string& t : texts())
    for (float w : {45.0f, 210.0f}) {
      for (std::size_t n : {std::size_t{0}, std::size_t{1}}) {
        auto make = [&](TypesetterParley& ts) {
          return ts.layout_spans(t, 15.0f, red, 400.0f, 1.3f, false, std::nullopt, true, false,
                                 std::span<const TextSpan>(spans.data(), n), w, ALIGN_START);
        };
        const std::string d = difference(make(par().fast), make(par().pango));
        EXPECT_TRUE(d.empty()) << d << " at width " << w << ": \"" << t << "\"";
      }
    }
}

TEST(FastWrap, LeavesToPangoWhatItDoesNotTake) {
  // Letter and word spacing change how Pango measures; the result is still
  // Pango's.
  Style e;
  e.letter_spacing = 1.5f;
  compare(texts()[0], 100.0f, e);
  e.letter_spacing = 0.0f;
  // Word spacing arrives as letter spacing on single spaces, so this case is refused for a style
  // that covers part of a paragraph as well as for its kind.
  e.word_spacing = 3.0f;
  compare(texts()[0], 100.0f, e);
}

}  // namespace
}  // namespace mirvane::text
