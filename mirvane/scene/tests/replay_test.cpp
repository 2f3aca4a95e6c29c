/*
 * Replays scenes into pixels and checks them. Most tests build a scene, render it on a 64 × 64
 * canvas and probe a few pixels whose colour follows from the geometry, within a small tolerance.
 * Replayers also keep images, fonts and shadows between renders, and the tests count those
 * entries. The last two tests compare two replayers exactly: a whole replay against one done tile
 * by tile, and a replayer with its own image against one that draws into rows owned by the caller.
 */
#include "mirvane/scene/replay.hpp"

#include <ft2build.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

namespace mirvane::scene {
namespace {

using Px = std::array<std::uint8_t, 4>;
const Color WHITE{1, 1, 1, 1};
const Color RED{1, 0, 0, 1};
const Color BLUE{0, 0, 1, 1};

// Holds one replayer for a whole test, so its caches live on from scene to scene. at() renders and
// reads one pixel; later r.rgba() calls read more pixels of that same render, so they must come
// before the next at().
struct Canvas {
  Replayer r;
  Px at(const Scene& s, std::uint32_t x, std::uint32_t y, Color base = WHITE) {
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pixel.
    EXPECT_TRUE(r.render(s, 64, 64, base));
    return r.rgba(x, y);
  }
};

// The tolerance applies to each channel separately: 10 against 12 passes, 10 against 13 does not.
// It absorbs differences in rounding and antialiasing.
bool close_to(Px a, Px b, int tol = 2) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::abs(int{a[i]} - int{b[i]}) > tol) return false;
  return true;
}
// A macro, so that a failure is reported at the line of the test. The first argument is evaluated
// again for each channel of the message, so a failing l.at(...) renders the scene several more
// times.
#define EXPECT_PX(a, b)                                                                      \
  EXPECT_TRUE(close_to((a), (b))) << int{(a)[0]} << "," << int{(a)[1]} << "," << int{(a)[2]} \
                                  << "," << int {                                            \
    (a)[3]                                                                                   \
  }

// Channels are red, green, blue, alpha, with the colour already multiplied by alpha.
const Px P_WHITE{255, 255, 255, 255}, P_RED{255, 0, 0, 255}, P_BLUE{0, 0, 255, 255};

TEST(Replayer, BaseAndFill) {
  Canvas l;
  Scene s;
  // Covers 10 to 30 on both axes, so pixel 30 is the first one outside.
  s.fill(Fill::NonZero, Affine::translate(10, 10), RED, std::nullopt, Rect{0, 0, 20, 20});
  EXPECT_PX(l.at(s, 15, 15), P_RED);
  EXPECT_PX(l.r.rgba(5, 5), P_WHITE);
  EXPECT_PX(l.r.rgba(30, 30), P_WHITE);
  // A transparent base stays transparent, premultiplied.
  EXPECT_PX(l.at(Scene{}, 1, 1, Color{0, 0, 0, 0}), (Px{0, 0, 0, 0}));
  Scene mid;
  mid.fill(Fill::NonZero, Affine{}, Color{1, 0, 0, 0.5f}, std::nullopt, Rect{0, 0, 64, 64});
  // Half of 255 is 127.5, rounded to 128 in the alpha and, since the colour is premultiplied, in
  // the red as well.
  EXPECT_PX(l.at(mid, 3, 3, Color{0, 0, 0, 0}), (Px{128, 0, 0, 128}));
}

TEST(Replayer, RoundedCornersAndEllipse) {
  Canvas l;
  Scene s;
  // Only the first radius is set, for the top left corner. The centre of pixel (1, 1) is about
  // 20.5 from the arc's centre at (16, 16), beyond the radius of 16, so it is cut off.
  s.fill(Fill::NonZero, Affine{}, RED, std::nullopt, RoundedRect{{0, 0, 40, 40}, {16, 0, 0, 0}});
  EXPECT_PX(l.at(s, 1, 1), P_WHITE);  // cut corner
  EXPECT_PX(l.r.rgba(38, 1), P_RED);  // square corner
  Scene e;
  // Spans x from 12 to 52 and y from 22 to 42. The probes at (50, 32) and (32, 45) would swap
  // colours if the two radii were exchanged.
  e.fill(Fill::NonZero, Affine{}, BLUE, std::nullopt, Ellipse{{32, 32}, 20, 10});
  EXPECT_PX(l.at(e, 32, 32), P_BLUE);
  EXPECT_PX(l.r.rgba(32, 45), P_WHITE);
  EXPECT_PX(l.r.rgba(50, 32), P_BLUE);
}

TEST(Replayer, FillRule) {
  BezPath p;  // two squares, same direction
  // The squares run from 0 to 64 and from 16 to 48. At the centre the winding number is 2, which
  // NonZero fills and EvenOdd leaves empty; at (8, 8) it is 1, which both fill.
  for (double m : {0.0, 16.0}) {
    p.move_to(m, m);
    p.line_to(64 - m, m);
    p.line_to(64 - m, 64 - m);
    p.line_to(m, 64 - m);
    p.close_path();
  }
  Canvas l;
  Scene nz, eo;
  nz.fill(Fill::NonZero, Affine{}, RED, std::nullopt, p);
  eo.fill(Fill::EvenOdd, Affine{}, RED, std::nullopt, p);
  EXPECT_PX(l.at(nz, 32, 32), P_RED);
  EXPECT_PX(l.at(eo, 32, 32), P_WHITE);
  EXPECT_PX(l.r.rgba(8, 8), P_RED);
}

TEST(Replayer, StrokeWidthCapsAndDashes) {
  Canvas l;
  Stroke st;
  st.width = 6;
  st.start_cap = st.end_cap = Cap::Butt;
  Scene s;
  s.stroke(st, Affine{}, BLUE, std::nullopt, Line{{10, 32}, {50, 32}});
  // A width of 6 around y = 32 covers 29 to 35, so row 30 is inside and row 37 outside.
  EXPECT_PX(l.at(s, 30, 30), P_BLUE);
  EXPECT_PX(l.r.rgba(30, 37), P_WHITE);
  EXPECT_PX(l.r.rgba(52, 32), P_WHITE);  // butt: nothing past the end
  // A square cap adds half the width, 3, past the end at x = 50. The stroke now reaches 53 and
  // covers pixel 52, which the butt cap left white.
  st.start_cap = st.end_cap = Cap::Square;
  Scene q;
  q.stroke(st, Affine{}, BLUE, std::nullopt, Line{{10, 32}, {50, 32}});
  EXPECT_PX(l.at(q, 52, 32), P_BLUE);
  Stroke d = st;
  d.start_cap = d.end_cap = Cap::Butt;
  // Ten on and ten off from x = 0: 0 to 10 is drawn, 10 to 20 is a gap, 20 to 30 is drawn again.
  d.dash_pattern = {10, 10};
  Scene g;
  g.stroke(d, Affine{}, BLUE, std::nullopt, Line{{0, 32}, {64, 32}});
  EXPECT_PX(l.at(g, 5, 32), P_BLUE);
  EXPECT_PX(l.r.rgba(15, 32), P_WHITE);
  EXPECT_PX(l.r.rgba(25, 32), P_BLUE);
  // The width is in the path's space: scaled by the transform.
  Stroke thin;
  thin.width = 2;
  Scene t;
  // The line lands on y = 32 with a width of 2 × 4 = 8, covering 28 to 36. Row 35 would stay white
  // if the width were not scaled.
  t.stroke(thin, Affine::scale(4, 4), BLUE, std::nullopt, Line{{0, 8}, {16, 8}});
  EXPECT_PX(l.at(t, 30, 35), P_BLUE);
}

TEST(Replayer, LayersClipWithAlphaAndBlend) {
  Canvas l;
  Scene s;
  s.push_layer({}, 1.0f, Affine{}, Rect{0, 0, 32, 64});
  s.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  s.pop_layer();
  EXPECT_PX(l.at(s, 10, 10), P_RED);
  EXPECT_PX(l.r.rgba(40, 10), P_WHITE);

  Scene a;
  // The layer's alpha applies to its finished content: opaque red at half strength over white
  // keeps red at 255 and leaves 127.5, rounded to 128, in green and blue.
  a.push_layer({}, 0.5f, Affine{}, Rect{0, 0, 64, 64});
  a.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  a.pop_layer();
  EXPECT_PX(l.at(a, 10, 10), (Px{255, 128, 128, 255}));

  Scene m;  // multiply red over blue-ish grey
  m.fill(Fill::NonZero, Affine{}, Color{0.5f, 0.5f, 1, 1}, std::nullopt, Rect{0, 0, 64, 64});
  // The blend multiplies per channel: (1, 0, 0) × (0.5, 0.5, 1) gives (0.5, 0, 0), which is 128,
  // 0, 0.
  m.push_layer({Mix::Multiply, Compose::SrcOver}, 1.0f, Affine{}, Rect{0, 0, 64, 64});
  m.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  m.pop_layer();
  EXPECT_PX(l.at(m, 10, 10), (Px{128, 0, 0, 255}));

  Scene c;  // clear inside the layer's clip only
  c.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  // The layer is empty on purpose. Compositing it with Clear still erases what lies below, but
  // only inside its clip, so (20, 20) keeps its red.
  c.push_layer({Mix::Normal, Compose::Clear}, 1.0f, Affine{}, Rect{0, 0, 10, 10});
  c.pop_layer();
  EXPECT_PX(l.at(c, 5, 5, Color{0, 0, 0, 0}), (Px{0, 0, 0, 0}));
  EXPECT_PX(l.r.rgba(20, 20), P_RED);

  // An unclosed layer is closed at the end.
  Scene unclosed;
  unclosed.push_layer({}, 1.0f, Affine{}, Rect{0, 0, 8, 8});
  unclosed.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  EXPECT_PX(l.at(unclosed, 4, 4), P_RED);
  EXPECT_PX(l.r.rgba(20, 20), P_WHITE);
}

TEST(Replayer, LuminanceMask) {
  Canvas l;
  Scene s;
  s.push_layer({}, 1.0f, Affine{}, Rect{0, 0, 64, 64});
  s.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  // The mask acts on what the enclosing layer already holds, so the red has to be drawn first and
  // the mask layer popped before the outer one. White in the mask has luminance 1 and keeps the
  // red at x = 10. At x = 50 the mask lets nothing through, and the white base below the outer
  // layer shows.
  s.push_luminance_mask_layer(1.0f, Affine{}, Rect{0, 0, 64, 64});
  s.fill(Fill::NonZero, Affine{}, WHITE, std::nullopt, Rect{0, 0, 32, 64});
  s.fill(Fill::NonZero, Affine{}, Color{0, 0, 0, 1}, std::nullopt, Rect{32, 0, 32, 64});
  s.pop_layer();
  s.pop_layer();
  EXPECT_PX(l.at(s, 10, 10), P_RED);
  EXPECT_PX(l.r.rgba(50, 10), P_WHITE);
}

TEST(Replayer, Gradients) {
  Canvas l;
  const std::vector<ColorStop> rb{{0, RED}, {1, BLUE}};
  Scene linear;
  linear.fill(Fill::NonZero, Affine{}, Gradient{LinearGradient{{0, 0}, {64, 0}}, Extend::Pad, rb},
              std::nullopt, Rect{0, 0, 64, 64});
  // Colours are taken at pixel centres: 0.5 / 64 is 0.008 of the way, so red has already dropped
  // from 255 to 253 and blue has risen to 2.
  EXPECT_PX(l.at(linear, 0, 5), (Px{253, 0, 2, 255}));
  const Px half = l.r.rgba(32, 5);
  // The centre of pixel 32 lies at 32.5 / 64 = 0.508, just past the middle, so red is a little
  // under blue.
  EXPECT_NEAR(half[0], 125, 4);
  EXPECT_NEAR(half[2], 129, 4);
  // The brush transform maps the unit gradient onto the box.
  Scene bx;
  bx.fill(Fill::NonZero, Affine{}, Gradient{LinearGradient{{0, 0}, {1, 0}}, Extend::Pad, rb},
          Affine::scale(64, 64), Rect{0, 0, 64, 64});
  EXPECT_NEAR(l.at(bx, 32, 5)[0], 125, 4);
  EXPECT_PX(l.r.rgba(63, 5), (Px{2, 0, 253, 255}));

  Scene rad;
  rad.fill(Fill::NonZero, Affine{},
           Gradient{RadialGradient{{32, 32}, 0, {32, 32}, 32}, Extend::Pad, rb}, std::nullopt,
           Rect{0, 0, 64, 64});
  // The pixel's centre is 0.71 away from the gradient's centre, about 0.02 of the radius, so even
  // the innermost pixel is not pure red.
  EXPECT_PX(l.at(rad, 32, 32), (Px{251, 0, 4, 255}));
  // The corner is about 45 from the centre, beyond the radius of 32, and Pad extends the last stop
  // there.
  EXPECT_PX(l.r.rgba(0, 0), P_BLUE);

  Scene sw;  // red at angle 0 turning to blue at a full turn
  sw.fill(Fill::NonZero, Affine{},
          Gradient{SweepGradient{{32, 32}, 0, 6.2831853f}, Extend::Pad, rb}, std::nullopt,
          Rect{0, 0, 64, 64});
  // The y axis points down, so angles grow clockwise on screen: straight up is three quarters of a
  // turn, where blue is 0.75 × 255 = 191.
  const Px east = l.at(sw, 60, 33);  // just past angle 0
  const Px west = l.r.rgba(4, 32);   // half a turn
  const Px north = l.r.rgba(32, 4);  // three quarters
  EXPECT_GT(east[0], 240);
  EXPECT_NEAR(west[0], 128, 8);
  EXPECT_NEAR(north[2], 191, 8);
}

TEST(Replayer, ImagesUnderAffineWithCache) {
  // 2×2: red, green / blue, white.
  const auto blob = make_blob({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  ImageBrush img{Image{blob, ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}};
  img.quality = ImageQuality::Low;
  Canvas l;
  Scene s;
  // Each image pixel becomes a 10 × 10 block and the whole covers 10 to 30, so (12, 12) is in the
  // red block, (25, 12) in the green one, and (32, 32) is outside.
  s.draw_image(img, Affine::translate(10, 10) * Affine::scale(10, 10));
  EXPECT_PX(l.at(s, 12, 12), P_RED);
  EXPECT_PX(l.r.rgba(25, 12), (Px{0, 255, 0, 255}));
  EXPECT_PX(l.r.rgba(12, 25), P_BLUE);
  EXPECT_PX(l.r.rgba(25, 25), P_WHITE);
  EXPECT_PX(l.r.rgba(32, 32), P_WHITE);
  EXPECT_PX(l.r.rgba(5, 5), P_WHITE);
  EXPECT_EQ(l.r.images_in_cache(), 1u);
  img.alpha = 0.5f;
  Scene a;
  a.draw_image(img, Affine::scale(32, 32));
  EXPECT_PX(l.at(a, 5, 5), (Px{255, 128, 128, 255}));
  // Still one entry: drawing the same blob at another alpha and scale must reuse the cached image.
  EXPECT_EQ(l.r.images_in_cache(), 1u);
  // Short pixel data draws nothing.
  Scene short_data;
  short_data.draw_image(
      ImageBrush{Image{make_blob({1, 2, 3}), ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}},
      Affine::scale(8, 8));
  EXPECT_PX(l.at(short_data, 4, 4), P_WHITE);
}

TEST(Replayer, Glyphs) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << path;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function and not a vector.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                  std::istreambuf_iterator<char>());
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  const std::uint32_t h = FT_Get_Char_Index(face, 'H');
  // FreeType reads a memory face from the caller's buffer without copying it, so the face is
  // released before bytes is moved into the font blob below. It was needed only to look up the
  // glyph index of H.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  ASSERT_NE(h, 0u);

  const FontData font{make_blob(std::move(bytes)), 0};
  // The glyph's origin is at x = 8 on a baseline at y = 50, which puts the capital inside the
  // 64-pixel canvas.
  const Glyph gs[] = {{h, 8, 50}};
  Scene s;
  s.draw_glyphs(font).font_size(48).brush(Color{0, 0, 0, 1}).draw(Fill::NonZero, gs);
  Canvas l;
  ASSERT_TRUE(l.r.render(s, 64, 64, WHITE));
  // The left stem of the H, and the hole between stems above the bar.
  int ink = 0;
  // Counts the pixels darker than half. The lower bound catches a glyph that is missing or far too
  // small before single pixels are probed.
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) ink += l.r.rgba(x, y)[0] < 128;
  EXPECT_GT(ink, 200);
  EXPECT_PX(l.r.rgba(14, 30), (Px{0, 0, 0, 255}));
  EXPECT_PX(l.r.rgba(24, 20), P_WHITE);
  EXPECT_EQ(l.r.fonts_in_cache(), 1u);
  // Moved by the run transform.
  Scene m;
  // Moving the run by 100 takes it off the 64-pixel canvas, so the stem seen at (14, 30) before
  // must now be white.
  m.draw_glyphs(font)
      .font_size(48)
      .transform(Affine::translate(100, 0))
      .brush(Color{0, 0, 0, 1})
      .draw(Fill::NonZero, gs);
  EXPECT_PX(l.at(m, 14, 30), P_WHITE);
}

TEST(Replayer, BlurredRectangle) {
  Canvas l;
  Scene s;
  s.draw_blurred_rounded_rect(Affine{}, Rect{16, 16, 48, 48}, Color{0, 0, 0, 1}, 4, 3);
  // The centre is 16 from every edge, more than five deviations of 3, so the blur no longer
  // lightens it.
  const Px center = l.at(s, 32, 32);
  EXPECT_PX(center, (Px{0, 0, 0, 255}));
  // In numbers, Φ(0.167) is about 0.566, and the remaining 0.434 × 255 is about 111.
  const Px edge = l.r.rgba(16, 32);
  // Pixel centre half a pixel inside the edge: 1 − Φ(0.5 / 3) of white.
  EXPECT_NEAR(edge[0], 110, 6);
  EXPECT_PX(l.r.rgba(2, 32), P_WHITE);
  EXPECT_EQ(l.r.shadows_in_cache(), 1u);
  // Rendered again only for its effect on the cache: the same shadow must not add a second entry.
  l.at(s, 0, 0);
  EXPECT_EQ(l.r.shadows_in_cache(), 1u);
}

TEST(Replayer, AppendUnderTransform) {
  Scene child;
  child.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 10, 10});
  Scene s;
  s.fill(Fill::NonZero, Affine::translate(50, 50), BLUE, std::nullopt, Rect{0, 0, 4, 4});
  // The child's rectangle lands on 20 to 30. Pixel (5, 5) lies inside its untransformed place, so
  // it would turn red if the transform were dropped.
  s.append(child, Affine::translate(20, 20));
  // A later object with the identity transform is not moved by the append.
  s.fill(Fill::NonZero, Affine{}, BLUE, std::nullopt, Rect{0, 0, 4, 4});
  Canvas l;
  EXPECT_PX(l.at(s, 25, 25), P_RED);
  EXPECT_PX(l.r.rgba(5, 5), P_WHITE);
  EXPECT_PX(l.r.rgba(2, 2), P_BLUE);
  EXPECT_PX(l.r.rgba(51, 51), P_BLUE);
}

// A matrix without an inverse puts a cairo context into an error state that stops all later
// drawing. The blue square at the end shows that neither the flattened fill nor the layer with the
// collapsed clip does this, and that the pop still matches its push.
TEST(Replayer, SingularTransformDrawsAndBreaksNothing) {
  Canvas l;
  Scene s;
  s.fill(Fill::NonZero, Affine::scale(0, 1), RED, std::nullopt, Rect{0, 0, 64, 64});
  s.push_layer({}, 1.0f, Affine::scale(0, 0), Rect{0, 0, 64, 64});
  s.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{0, 0, 64, 64});
  s.pop_layer();
  s.fill(Fill::NonZero, Affine{}, BLUE, std::nullopt, Rect{0, 0, 4, 4});
  EXPECT_PX(l.at(s, 30, 30), P_WHITE);
  EXPECT_PX(l.r.rgba(1, 1), P_BLUE);
  // A canvas with no width is refused by the return value.
  EXPECT_FALSE(l.r.render(s, 0, 10, WHITE));
}

// Consecutive opaque thin strokes of one colour are stroked together; each
// still shows, and a change of colour, width or translucency starts anew.
TEST(Replayer, ConsecutiveThinStrokesAllDraw) {
  Canvas l;
  Stroke thin;
  thin.width = 2;
  Stroke other;
  other.width = 1.5;
  Scene s;
  s.stroke(thin, Affine{}, BLUE, std::nullopt, Line{{0, 10}, {64, 10}});
  s.stroke(thin, Affine{}, BLUE, std::nullopt, Line{{0, 20}, {64, 20}});
  // Crosses the two lines before it. Strokes joined into one path must each keep their own shape,
  // so the gap at (10, 15) stays white.
  s.stroke(thin, Affine{}, BLUE, std::nullopt, Line{{32, 0}, {32, 64}});
  s.stroke(thin, Affine{}, RED, std::nullopt, Line{{0, 30}, {64, 30}});
  s.stroke(other, Affine{}, RED, std::nullopt, Line{{0, 40}, {64, 40}});
  // Same width and colour as an earlier stroke but another transform: it must appear at y = 50,
  // not at the 40 in its own coordinates.
  s.stroke(thin, Affine::translate(0, 10), RED, std::nullopt, Line{{0, 40}, {64, 40}});
  s.fill(Fill::NonZero, Affine{}, RED, std::nullopt, Rect{60, 60, 64, 64});
  // Comes after a fill and in another colour, so it cannot join an earlier run. It ends at x = 40,
  // which leaves (50, 58) white.
  s.stroke(thin, Affine{}, BLUE, std::nullopt, Line{{0, 58}, {40, 58}});
  EXPECT_PX(l.at(s, 10, 10), P_BLUE);
  EXPECT_PX(l.r.rgba(10, 20), P_BLUE);
  EXPECT_PX(l.r.rgba(32, 5), P_BLUE);
  EXPECT_PX(l.r.rgba(10, 30), P_RED);
  EXPECT_PX(l.r.rgba(10, 15), P_WHITE);
  EXPECT_PX(l.r.rgba(10, 50), P_RED);
  EXPECT_PX(l.r.rgba(62, 62), P_RED);
  EXPECT_PX(l.r.rgba(10, 58), P_BLUE);
  EXPECT_PX(l.r.rgba(50, 58), P_WHITE);
}

// Drawings whose pixels cairo changes when they are clipped in the wrong
// place (the levels are those each was seen to change by), redrawn over
// another picture within each tile, and within each pair of tiles one tile
// apart: every tile comes out as the whole replay draws it, byte for byte.
TEST(Replayer, WithinATileAsWholeWhereAClipWouldChangePixels) {
  // Both sizes are multiples of 32, so the loops below cover the picture with 8 × 6 whole tiles.
  constexpr std::uint32_t W = 256, H = 192;
  // Static, so that the lambdas in the table can name it without capturing it.
  static const BlobRef pixels =
      make_blob({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
  const std::pair<const char*, std::function<void(Scene&)>> cases[] = {
      {"a thin curve cut above: the coarse converter's rows below the cut (64 levels)",
       [](Scene& s) {
         BezPath p;
         p.move_to(29.87, 30.55);
         p.curve_to(65.87, 30.55, 29.87, 99.53, 65.87, 99.53);
         Stroke st;
         st.width = 1.33;
         st.join = Join::Miter;
         s.stroke(st, Affine{}, Color{0, 0, 0, 1}, std::nullopt, p);
       }},
      {"a turned rectangle cut sideways: cairo cuts its edges (10 levels)",
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine::translate(35.42, 36.88) * Affine::rotate(0.2),
                Color{0.2f, 0.3f, 0.8f, 1}, std::nullopt, Rect{0, 0, 50.39, 45.39});
       }},
      {"an image sampled between its pixels: the area sampled (3 levels)",
       [](Scene& s) {
         ImageBrush b{Image{pixels, ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}};
         b.quality = ImageQuality::Medium;
         // Starts just left of the tile border at x = 192 and crosses several borders in y, so
         // single tiles cut through the scaled image.
         s.draw_image(b, Affine::translate(191.89, 115.05) * Affine::scale(11.05, 42.43));
       }},
      {"a shadow turned with its box: its mask sampled (1 level)",
       [](Scene& s) {
         s.draw_blurred_rounded_rect(Affine::translate(85.6, 84.89) * Affine::rotate(0.1386),
                                     Rect{0, 0, 20.75, 42.14}, Color{0, 0, 0, 0.6f}, 4, 5);
       }},
      {"a rectangle cut against two boxes: its rounding (4 levels)",
       [](Scene& s) {
         s.fill(Fill::NonZero, Affine{}, Color{0.8f, 0.2f, 0.1f, 1}, std::nullopt,
                Rect{14.03, 69.48, 70.02, 126.67});
       }},
      {"a turned fill in a rounded clip cut right below a tile: its last row (1 level)",
       [](Scene& s) {
         s.push_layer({}, 1.0f, Affine{},
                      RoundedRect{Rect{107.55, 20.34, 171.31, 41.9}, {8, 8, 8, 8}});
         s.fill(Fill::NonZero, Affine::translate(139.43, 31.12) * Affine::rotate(1.5973),
                Color{0.2f, 0.6f, 0.3f, 1}, std::nullopt, Rect{-39.85, -13.47, 39.85, 13.47});
         s.pop_layer();
       }},
  };
  for (const auto& [what, draw] : cases) {
    Scene s;
    draw(s);
    Replayer whole, part;
    ASSERT_TRUE(whole.render(s, W, H, WHITE));
    // Starts from plain blue, so a pixel that the partial replay fails to repaint shows up as a
    // difference. The picture is not reset between tiles: later rectangles also go over areas
    // already drawn, which must come out the same again.
    ASSERT_TRUE(part.render(Scene{}, W, H, BLUE));
    std::size_t differing = 0;
    int most = 0;
    const auto within = [&](std::span<const PixelRect> rects) {
      ASSERT_TRUE(part.render_within(s, rects, {}, WHITE));
      for (const PixelRect& r : rects)
        for (std::uint32_t y = r.y0; y < r.y1; ++y)
          for (std::uint32_t x = r.x0; x < r.x1; ++x) {
            const Px a = whole.rgba(x, y), b = part.rgba(x, y);
            // A pixel visited both alone and as part of a pair is counted each time, so this is a
            // tally of mismatches and not an area. most keeps the largest gap in one channel for
            // the message.
            differing += a != b;
            for (std::size_t k = 0; k < 4; ++k) most = std::max(most, std::abs(a[k] - b[k]));
          }
    };
    for (std::uint32_t ty = 0; ty < H; ty += 32)
      for (std::uint32_t tx = 0; tx < W; tx += 32) {
        const PixelRect tile[] = {{tx, ty, tx + 32, ty + 32}};
        within(tile);
        const PixelRect pair[] = {tile[0], {tx + 64, ty, tx + 96, ty + 32}};
        // The second tile starts 64 further on, leaving one untouched tile between the two. Pairs
        // are drawn only where they fit, up to tx = 160, since 160 + 96 = 256.
        if (tx + 96 <= W) within(pair);
      }
    EXPECT_EQ(differing, 0u) << what << ", by up to " << most;
  }
}

// Drawn into the caller's rows, a replay leaves there exactly what it leaves
// in an image of its own, keeps them from frame to frame (a partial replay,
// a move), and is back in its own image once told: the rows are not written
// again. A warming replay writes none of them.
TEST(Replayer, IntoTheCallersRowsAsIntoItsOwn) {
  // A row takes 384 bytes of pixels plus 16 of padding, 400 in all, so code that assumed tightly
  // packed rows would put pixels in the wrong place.
  constexpr std::uint32_t W = 96, H = 64, kStride = W * 4 + 16;
  Scene a, b;
  a.fill(Fill::NonZero, Affine{}, Color{0.2f, 0.4f, 0.6f, 1}, std::nullopt, Rect{5, 7, 60, 50});
  b.fill(Fill::NonZero, Affine{}, Color{0.9f, 0.1f, 0.3f, 0.8f}, std::nullopt, Rect{40, 3, 90, 30});
  std::vector<std::uint8_t> rows(std::size_t{kStride} * H, 0x5a);
  // into keeps a pointer to rows, so rows is declared first, which makes it outlive into, and is
  // never resized.
  Replayer own, into;
  // 380 bytes are too few for a row of 96 pixels.
  ASSERT_FALSE(into.draw_into(rows.data(), W, H, W * 4 - 4));
  // 398 bytes would hold the row but are not a multiple of 4, and are refused too.
  ASSERT_FALSE(into.draw_into(rows.data(), W, H, kStride - 2));
  ASSERT_TRUE(into.draw_into(rows.data(), W, H, kStride));
  EXPECT_EQ(into.pixels().data(), rows.data());
  const PixelRect part[] = {{32, 0, 96, 32}};
  const auto same = [&](const char* what) {
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        std::uint32_t px = 0;
        // Reads the pixel straight from the caller's memory as one native 32-bit word with alpha
        // in the top byte, then red, green and blue. This checks the rows themselves and not only
        // what rgba() reports.
        std::memcpy(&px, &rows[y * kStride + x * 4], 4);
        ASSERT_EQ(own.rgba(x, y), into.rgba(x, y)) << what << " " << x << "," << y;
        const Px p{static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                   static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)};
        ASSERT_EQ(p, own.rgba(x, y)) << what << " " << x << "," << y;
      }
  };
  for (Replayer* r : {&own, &into}) ASSERT_TRUE(r->render(a, W, H, WHITE));
  same("whole");
  for (Replayer* r : {&own, &into}) ASSERT_TRUE(r->render_within(b, part, {}, WHITE));
  same("within");
  // Both replayers move their pixels by the same offset, and the comparison covers the whole
  // picture, including the strips uncovered at the edges.
  for (Replayer* r : {&own, &into}) r->shift(-7, 5);
  same("moved");
  // A copy of all bytes, padding included, so a stray write anywhere in the rows is noticed below.
  const std::vector<std::uint8_t> before = rows;
  ASSERT_TRUE(into.warm_within(a, part, WHITE));
  EXPECT_EQ(rows, before) << "a warming replay wrote the rows";
  into.own_image();
  // Leaving the caller's rows also drops the size, so nothing is held until the next render makes
  // an image of its own.
  EXPECT_EQ(into.width(), 0u);
  // Another scene on another base colour, so a write into the old rows would be sure to change
  // them.
  ASSERT_TRUE(into.render(b, W, H, BLUE));
  EXPECT_NE(into.pixels().data(), rows.data());
  EXPECT_EQ(rows, before) << "rows written after own_image";
}

}  // namespace
}  // namespace mirvane::scene
