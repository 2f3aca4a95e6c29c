/*
 * Checks text drawing at two levels: the encoded scene and the pixels it replays to. Most tests
 * lay out a text with the shared typesetter, draw it into a fresh Scene and compare the glyph
 * runs, colours and paths found there with the layout's own numbers. The helpers decode the
 * scene's flat streams, where each tag says how many data words belong to it. One test renders the
 * scene and counts pixels by colour, and the last ones compare the measuring functions with full
 * layouts.
 */
#include "mirvane/text/draw.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/text/tests/shared_typesetter.hpp"

namespace mirvane::text {
namespace {

using scene::Color;
using scene::Scene;

using test_support::ts;

// The pointers refer to the scene's own storage, so the scene must outlive them and not be drawn
// into meanwhile.
std::vector<const scene::GlyphRun*> runs_de(const Scene& s) {
  std::vector<const scene::GlyphRun*> out;
  for (const auto& r : s.encoding().resources.glyph_runs) out.push_back(&r);
  return out;
}

// The colours in draw order of every glyph run (GLYPH_RUN) and colour fill
// (COLOR) of the scene, as packed premultiplied RGBA8.
struct Drawn {
  std::uint32_t tag;
  std::uint32_t color;
};
std::vector<Drawn> drawn(const Scene& s) {
  std::vector<Drawn> out;
  const auto& e = s.encoding();
  // Position in draw_data. It has to advance for every tag, even the kinds not collected, or later
  // colours would be read from the wrong words.
  std::size_t dd = 0;
  for (std::uint32_t tag : e.draw_tags) {
    const std::uint32_t kind = tag & scene::draw_tag::KIND_MASK;
    // A glyph run keeps its colour in its second data word, a colour fill in its first.
    if (kind == scene::draw_tag::GLYPH_RUN) out.push_back({kind, e.draw_data[dd + 1]});
    if (kind == scene::draw_tag::COLOR) out.push_back({kind, e.draw_data[dd]});
    dd += scene::draw_tag::words(kind);
  }
  return out;
}

// The first rectangle path of the scene: x0, y0, x1, y1 of its points.
std::array<float, 4> path_box(const Scene& s, std::size_t n) {
  const auto& e = s.encoding();
  std::vector<float> xs, ys;
  // Both streams are walked from the start because a path's data position is known only by adding
  // up the words of the tags before it. The path wanted is number n, counted from zero.
  std::size_t pd = 0, path = 0;
  for (std::uint8_t tag : e.path_tags) {
    const std::size_t words = tag == scene::path_tag::MOVE_TO || tag == scene::path_tag::LINE_TO ? 2
                              : tag == scene::path_tag::QUAD_TO                                  ? 4
                              : tag == scene::path_tag::CUBIC_TO                                 ? 6
                                                                 : 0;
    if (path == n)
      for (std::size_t k = 0; k < words; k += 2) {
        // Coordinates are stored as float bits, x then y. Control points of curves count too, so
        // for curved paths the box can be larger than the outline.
        xs.push_back(scene::bits_f32(e.path_data[pd + k]));
        ys.push_back(scene::bits_f32(e.path_data[pd + k + 1]));
      }
    pd += words;
    // The PATH tag closes a path, so the count moves on only after that path's points were read.
    if (tag == scene::path_tag::PATH) ++path;
  }
  // A path that is missing or has no points gives four zeros.
  if (xs.empty()) return {};
  return {*std::min_element(xs.begin(), xs.end()), *std::min_element(ys.begin(), ys.end()),
          *std::max_element(xs.begin(), xs.end()), *std::max_element(ys.begin(), ys.end())};
}

TEST(DrawLayout, OneGlyphRunPerRunAtTheLayoutPositions) {
  const Layout l = ts().layout("Hola mundo", 16.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                               400.0f, false, false, 0.0f, 0.0f);
  Scene s;
  draw_layout(s, l, Color{0, 0, 0, 1}, 10.0, 20.0);
  const auto rs = runs_de(s);
  ASSERT_EQ(rs.size(), l.runs().size());
  const auto& g = s.encoding().resources.glyphs;
  // Equal counts mean the whole text was shaped as one run, which lets the checks below look at
  // the first run alone.
  ASSERT_EQ(g.size(), l.glyphs(l.runs()[0]).size());
  EXPECT_FLOAT_EQ(g[0].x, l.glyphs(l.runs()[0])[0].x);
  // The drawing position goes into the run's transform, while the glyphs keep their layout
  // coordinates.
  EXPECT_EQ(rs[0]->transform, scene::Transform32::from(scene::Affine::translate(10, 20)));
  EXPECT_EQ(rs[0]->font_size, 16.0f);
  EXPECT_FALSE(rs[0]->glyph_transform.has_value());
}

// The bar is the scene's first path, since the glyph run adds none. With y down and a negative
// offset, subtracting moves the bar below the baseline: baseline 20 and offset -2 put its top at
// 22.
TEST(DrawLayout, UnderlineIsOneBarPerRunSpanningItsAdvance) {
  const Layout l = ts().layout("subrayado", 20.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                               400.0f, true, false, 0.0f, 0.0f);
  ASSERT_EQ(l.runs().size(), 1u);
  const GlyphRun& r = l.runs()[0];
  ASSERT_TRUE(r.underline.has_value());
  Scene s;
  draw_layout(s, l, Color{0, 0, 0, 1}, 0.0, 0.0);
  const auto d = drawn(s);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].tag, scene::draw_tag::GLYPH_RUN);
  EXPECT_EQ(d[1].tag, scene::draw_tag::COLOR);
  const auto box = path_box(s, 0);
  EXPECT_FLOAT_EQ(box[0], r.offset);
  EXPECT_FLOAT_EQ(box[2], r.offset + r.advance);
  EXPECT_FLOAT_EQ(box[1], r.baseline - r.underline->offset);
  EXPECT_NEAR(box[3] - box[1], r.underline->thickness, 1e-4);
  EXPECT_GT(box[1], r.baseline);  // below the baseline
}

TEST(DrawLayout, EachRunAndItsBarsInItsOwnColour) {
  const RunBrush red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  // Byte ranges: "rojo" is 0 to 4 and "azul" 4 to 8. Together they cover the text, so the default
  // black brush should show up nowhere.
  const std::vector<TextRun> runs = {{0, 4, red}, {4, 8, blue}};
  const Layout l = ts().layout_runs("rojoazul", 16.0f, RunBrush{}, runs, 0, 1.2f, 400.0f, true,
                                    true, std::nullopt);
  ASSERT_EQ(l.runs().size(), 2u);
  Scene s;
  draw_layout_runs(s, l, 0.0, 0.0);
  const auto d = drawn(s);
  // Per run: glyphs, underline, strikethrough.
  ASSERT_EQ(d.size(), 6u);
  // Drawing finishes one run before starting the next, so entries 0 to 2 belong to the first run
  // and 3 to 5 to the second.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(d[i].color, scene::pack_premul(color_of(red)));
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(d[i].color, scene::pack_premul(color_of(blue)));
}

TEST(DrawLayout, SyntheticFacesReachTheScene) {
  // Asks for italic and weight 700 at once, so that both the slant and the thickening have to be
  // synthesized.
  const Layout l = ts().layout("Negrita", 16.0f, std::nullopt, 0, 1.2f, true, std::nullopt, 700.0f,
                               false, false, 0.0f, 0.0f);
  Scene s;
  draw_layout(s, l, Color{0, 0, 0, 1}, 0.0, 0.0);
  const auto rs = runs_de(s);
  // Fill, then the stroke that thickens it.
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<scene::Fill>(rs[0]->style));
  ASSERT_TRUE(std::holds_alternative<scene::Stroke>(rs[1]->style));
  // The stroke is a 24th of the font size, here 16 / 24, or about 0.67.
  EXPECT_NEAR(std::get<scene::Stroke>(rs[1]->style).width, 16.0 / 24.0, 1e-9);
  ASSERT_TRUE(rs[0]->glyph_transform.has_value());
  // The shear is negative because y grows downward: a point 10 above the baseline has y = -10 and
  // moves right by 2.
  EXPECT_NEAR(rs[0]->glyph_transform->m[2], -0.2f, 1e-6);
}

TEST(DrawLayout, SameLayoutSameFingerprint) {
  auto fingerprint = [] {
    // A new typesetter for each call, so equal fingerprints cannot come from a shared layout
    // cache.
    TypesetterParley t;
    Scene s;
    TextBlock b;
    b.text = "huella";
    b.x = 3;
    b.y = 4;
    draw_block(s, t, b);
    return scene::huella_escena(s);
  };
  EXPECT_EQ(fingerprint(), fingerprint());
}

void save_png(const scene::Replayer& r, const char* ruta) {
  // Cairo asks for a mutable pointer, but writing the PNG only reads it. The surface borrows the
  // replayer's pixels, so it is destroyed here while they still exist.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(r.pixels().data()), CAIRO_FORMAT_ARGB32,
      static_cast<int>(r.width()), static_cast<int>(r.height()), static_cast<int>(r.stride()));
  cairo_surface_write_to_png(s, ruta);
  cairo_surface_destroy(s);
}

// Coverage of dark ink in a column band [x0, x1).
int ink(const scene::Replayer& r, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
        std::uint32_t y1, bool (*es)(std::array<std::uint8_t, 4>)) {
  // Each match adds 1 through the bool result. Rows are half-open like columns, so y0 to y0 + 1 is
  // a single row.
  int n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) n += es(r.rgba(x, y));
  return n;
}

// Stacks three layouts in one scene at y 5, 60 and 115. At size 40 and line height 1.2 each takes
// 48 pixels, giving the bands 5 to 53, 60 to 108 and 115 to 163 with gaps between them.
TEST(DrawLayout, PixelsThroughTheReplay) {
  TypesetterParley& t = ts();
  Scene s;
  const Layout negro = t.layout("Sorvek Ag", 40.0f, std::nullopt, 0, 1.2f, false, std::nullopt,
                                400.0f, true, false, 0.0f, 0.0f);
  draw_layout(s, negro, Color{0, 0, 0, 1}, 10.0, 5.0);
  const std::vector<TextRun> runs = {{0, 4, RunBrush{1, 0, 0, 1}}, {4, 8, RunBrush{0, 0, 1, 1}}};
  const Layout color = t.layout_runs("rojoazul", 40.0f, RunBrush{}, runs, 0, 1.2f, 700.0f, false,
                                     false, std::nullopt);
  draw_layout_runs(s, color, 10.0, 60.0);
  scene::Gradient g;
  g.kind = scene::LinearGradient{{0, 0}, {200, 0}};
  g.stops = {{0.0f, Color{1, 0, 0, 1}}, {1.0f, Color{0, 0, 1, 1}}};
  const Layout deg = t.layout("degradado", 40.0f, std::nullopt, 0, 1.2f, true, std::nullopt, 400.0f,
                              false, false, 0.0f, 0.0f);
  draw_layout_brush_xf(s, deg, g, scene::Affine::translate(10, 115));

  scene::Replayer r;
  ASSERT_TRUE(r.render(s, 260, 170, Color{1, 1, 1, 1}));
  // The picture is written only when the environment variable is set, for looking at the result by
  // eye.
  if (const char* ruta = std::getenv("MIRVANE_TEXT_PNG")) save_png(r, ruta);

  // The thresholds leave out blended edges: black half over white is near 128 and not dark. Red
  // needs a first channel above 180 and blue one below 90, so no pixel counts as both.
  auto dark = [](std::array<std::uint8_t, 4> p) { return p[0] < 100 && p[1] < 100 && p[2] < 100; };
  auto red = [](std::array<std::uint8_t, 4> p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; };
  auto blue = [](std::array<std::uint8_t, 4> p) { return p[2] > 180 && p[0] < 90 && p[1] < 90; };
  const auto w = static_cast<std::uint32_t>(10 + negro.full_width());
  // Ink inside the first line's box, none left of it, and the underline as
  // a dark row across the whole advance.
  EXPECT_GT(ink(r, 10, w, 5, 5 + 48, dark), 200);
  // Stops at column 8 although the text starts at 10, leaving two pixels for soft edges.
  EXPECT_EQ(ink(r, 0, 8, 0, 55, dark), 0);
  const GlyphRun& rn = negro.runs()[0];
  // The row through the middle of the bar, away from its blended top and bottom edges.
  const auto yb = static_cast<std::uint32_t>(5 + rn.baseline - rn.underline->offset +
                                             rn.underline->thickness / 2);
  // Columns 12 to w - 2 hold w - 14 pixels and two may miss: with w = 200, at least 184 of 186
  // must be dark.
  EXPECT_GE(ink(r, 12, w - 2, yb, yb + 1, dark), static_cast<int>(w - 14) - 2);
  // The coloured runs: red on the left, blue on the right, never swapped.
  const auto half = static_cast<std::uint32_t>(10 + color.runs()[1].offset);
  EXPECT_GT(ink(r, 10, half, 60, 108, red), 100);
  EXPECT_EQ(ink(r, 10, half, 60, 108, blue), 0);
  EXPECT_GT(ink(r, half, 250, 60, 108, blue), 100);
  EXPECT_EQ(ink(r, half, 250, 60, 108, red), 0);
  // The gradient shows through the glyphs only: reddish at the start, bluish
  // at the end, white between the letters' boxes and below.
  EXPECT_GT(ink(r, 10, 60, 115, 163,
                [](std::array<std::uint8_t, 4> p) { return p[0] > 150 && p[1] < 80; }),
            30);
  EXPECT_GT(ink(r, 150, 220, 115, 163,
                [](std::array<std::uint8_t, 4> p) { return p[2] > 150 && p[1] < 80; }),
            30);
  // These rows lie below the last band, which ends at 163. Testing red or blue below 250 catches
  // any colour of the gradient, so a brush filling more than the glyphs would fail here.
  EXPECT_EQ(ink(r, 0, 260, 166, 170,
                [](std::array<std::uint8_t, 4> p) { return p[0] < 250 || p[2] < 250; }),
            0);
}

TEST(TextBlockTest, MeasureAndLayoutAgree) {
  TextBlock b;
  b.text = "bloque de texto";
  // Narrow enough to force wrapping, which the line count below confirms, so the agreement is
  // tested on more than one line.
  b.max_width = 60.0f;
  b.size = 14.0f;
  const Layout l = layout_block(ts(), b);
  const Measure m = measure(ts(), b);
  EXPECT_FLOAT_EQ(m.width, l.width());
  EXPECT_FLOAT_EQ(m.height, l.height());
  EXPECT_GT(l.lines().size(), 1u);
  Scene s;
  draw_block(s, ts(), b);
  EXPECT_EQ(s.encoding().resources.glyph_runs.size(), l.runs().size());
}

TEST(TextWidth, EmptyIsZeroAndTrailingBlanksDoNotCount) {
  EXPECT_EQ(text_width("", 16.0f), 0.0f);
  EXPECT_FLOAT_EQ(text_width("ancho  ", 16.0f), text_width("ancho", 16.0f));
  // A lower bound, so the equalities around it cannot pass with every width at zero.
  EXPECT_GT(text_width("ancho", 16.0f), 20.0f);
  // text_width takes no typesetter, so this ties its result to that of the shared one.
  EXPECT_FLOAT_EQ(text_width_with(ts(), "ancho", 16.0f), text_width("ancho", 16.0f));
  EXPECT_TRUE(measure_ts_available());
}

}  // namespace
}  // namespace mirvane::text
