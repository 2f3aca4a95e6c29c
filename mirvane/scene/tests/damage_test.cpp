#include "mirvane/scene/damage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <vector>

#include "mirvane/scene/replay.hpp"

namespace mirvane::scene {
namespace {

constexpr std::uint32_t W = 256, H = 192;
const Color BASE{0.95f, 0.95f, 0.9f, 1.0f};

// Read in one piece: an unoptimised byte-by-byte read of the font was most of
// a random-edit run.
FontData dejavu() {
  std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                  std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(f.tellg(), 0)));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return FontData{make_blob(std::move(bytes)), 0};
}

// One drawing of a generated scene; layers hold the drawings after them up
// to `depth` of their own.
struct Element {
  enum class Kind { Rect, Stroke, Thick, Shadow, Text, Gradient, Image, Clip, Group, Wire };
  Kind kind = Kind::Rect;
  double x = 0, y = 0, w = 10, h = 10, turn = 0;
  Color colour{0, 0, 0, 1};
  std::uint32_t glyph = 40;
  int children = 0;  // layers: how many of the following elements they hold
};

Element random_element(std::mt19937& rng) {
  std::uniform_real_distribution<double> pos(-40, 280), size(2, 70), unit(0, 1);
  Element e;
  e.kind = static_cast<Element::Kind>(std::uniform_int_distribution<int>(0, 8)(rng));
  e.x = pos(rng);
  e.y = pos(rng) * 0.75;
  e.w = size(rng);
  e.h = size(rng);
  e.turn = unit(rng) < 0.2 ? unit(rng) * 3 : 0.0;
  // Few colours, mostly opaque, so that strokes batch and drawings repeat.
  static const Color palette[] = {
      {0.1f, 0.2f, 0.8f, 1}, {0.8f, 0.1f, 0.1f, 1}, {0.1f, 0.6f, 0.2f, 1}, {0, 0, 0, 0.5f}};
  e.colour = palette[std::uniform_int_distribution<int>(0, 3)(rng)];
  e.glyph = std::uniform_int_distribution<std::uint32_t>(36, 60)(rng);
  if (e.kind == Element::Kind::Clip || e.kind == Element::Kind::Group)
    e.children = std::uniform_int_distribution<int>(0, 3)(rng);
  return e;
}

void draw(Scene& s, const std::vector<Element>& els, const FontData& font) {
  static const BlobRef pixels =
      make_blob({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
  std::vector<int> open;  // drawings left inside each open layer
  for (const Element& e : els) {
    const Affine at = Affine::translate(e.x, e.y) * Affine::rotate(e.turn);
    const Rect r{0, 0, e.w, e.h};
    switch (e.kind) {
      case Element::Kind::Rect:
        s.fill(Fill::NonZero, at, e.colour, std::nullopt, RoundedRect{r, {3, 3, 3, 3}});
        break;
      case Element::Kind::Stroke:
      case Element::Kind::Thick: {
        BezPath p;
        p.move_to(0, 0);
        p.curve_to(e.w, 0, 0, e.h, e.w, e.h);
        if (e.kind == Element::Kind::Thick) {
          // A wire's shape: a run along, then back down in a curve.
          p.line_to(e.w * 2, e.h);
          p.curve_to(e.w * 3, e.h, e.w * 3, e.h * 2, e.w * 2, e.h * 2);
        }
        Stroke st;
        st.width = e.kind == Element::Kind::Stroke ? 1.5 : 7.0;
        s.stroke(st, at, e.colour, std::nullopt, p);
        break;
      }
      case Element::Kind::Wire: {
        // A cable over boxes: out, up, across, down and in, every run a
        // cubic with its handles at thirds, the corners rounded by a radius
        // that may be nothing or less than a pixel.
        const double rad = std::fmod(e.h, 4.0) < 1.0 ? 0.0 : std::fmod(e.h, 12.0) * 0.3;
        const Point at6[] = {{0, 0},          {e.w, 0},           {e.w, -e.h},
                             {3 * e.w, -e.h}, {3 * e.w, e.h / 2}, {4 * e.w, e.h / 2}};
        BezPath p;
        p.move_to(0, 0);
        Point pen{0, 0};
        const auto run = [&](Point b) {
          p.curve_to(pen.x + (b.x - pen.x) / 3, pen.y + (b.y - pen.y) / 3,
                     pen.x + 2 * (b.x - pen.x) / 3, pen.y + 2 * (b.y - pen.y) / 3, b.x, b.y);
          pen = b;
        };
        for (int k = 1; k < 5; ++k) {
          const auto dir = [](Point a, Point b) {
            return Point{b.x > a.x   ? 1.0
                         : b.x < a.x ? -1.0
                                     : 0.0,
                         b.y > a.y   ? 1.0
                         : b.y < a.y ? -1.0
                                     : 0.0};
          };
          const Point din = dir(at6[k - 1], at6[k]), dout = dir(at6[k], at6[k + 1]);
          const Point s0{at6[k].x - din.x * rad, at6[k].y - din.y * rad};
          const Point e0{at6[k].x + dout.x * rad, at6[k].y + dout.y * rad};
          run(s0);
          p.curve_to(s0.x + din.x * rad * 0.55, s0.y + din.y * rad * 0.55,
                     e0.x - dout.x * rad * 0.55, e0.y - dout.y * rad * 0.55, e0.x, e0.y);
          pen = e0;
        }
        run(at6[5]);
        Stroke st;
        st.width = std::fmod(e.w, 5.0) < 1.0 ? 4.0 : 1.6;
        s.stroke(st, at, e.colour, std::nullopt, p);
        break;
      }
      case Element::Kind::Shadow:
        s.draw_blurred_rounded_rect(at, r, e.colour, 4, 5);
        break;
      case Element::Kind::Text: {
        const Glyph gs[] = {{e.glyph, 0, 14}, {e.glyph + 1, 9, 14}, {e.glyph + 2, 18, 14}};
        s.draw_glyphs(font).font_size(13).transform(at).brush(e.colour).draw(Fill::NonZero, gs);
        break;
      }
      case Element::Kind::Gradient: {
        Gradient g;
        g.kind = LinearGradient{{0, 0}, {e.w, e.h}};
        g.stops = {{0.0f, e.colour}, {1.0f, Color{1, 1, 1, 0.3f}}};
        s.fill(Fill::NonZero, at, g, std::nullopt, r);
        break;
      }
      case Element::Kind::Image:
        s.draw_image(ImageBrush{Image{pixels, ImageFormat::Rgba8, ImageAlphaType::Alpha, 2, 2}},
                     at * Affine::scale(e.w / 2, e.h / 2));
        break;
      case Element::Kind::Clip:
        s.push_layer(BlendMode{}, 1.0f, at, r);
        break;
      case Element::Kind::Group:
        s.push_layer(e.colour.a < 1 ? BlendMode{Mix::Multiply, Compose::SrcOver} : BlendMode{},
                     0.6f, at, r);
        break;
    }
    // A layer closes after its children: count down the open ones.
    for (int& left : open) --left;
    while (!open.empty() && open.back() < 0) {
      s.pop_layer();
      open.pop_back();
    }
    if (e.kind == Element::Kind::Clip || e.kind == Element::Kind::Group) open.push_back(e.children);
  }
  while (!open.empty()) {
    s.pop_layer();
    open.pop_back();
  }
}

// A replayer redrawing whole frames, and one redrawing only the damage.
struct Pair {
  Replayer whole, partial;
  DamageTracker tracker;
  std::size_t damaged_px = 0;
  std::optional<Shift> moved;  // the last frame's pan
  std::size_t outside_px = 0;  // redrawn by a pan around what it moved

  void frame(const Scene& s) {
    tracker.allow_moves(true);
    ASSERT_TRUE(whole.render(s, W, H, BASE));
    const Damage& d = tracker.update(s, W, H, BASE);
    damaged_px = 0;
    for (const PixelRect& r : d.rects)
      damaged_px += static_cast<std::size_t>(r.x1 - r.x0) * (r.y1 - r.y0);
    moved = d.moved;
    // What it redraws beside the part of the image that moved.
    outside_px = 0;
    if (d.moved && !d.moved->within.empty()) {
      const PixelRect& in = d.moved->within;
      for (const PixelRect& r : d.rects)
        if (r.x0 < in.x0 || r.y0 < in.y0 || r.x1 > in.x1 || r.y1 > in.y1)
          outside_px += static_cast<std::size_t>(r.x1 - r.x0) * (r.y1 - r.y0);
    }
    if (d.full) {
      ASSERT_TRUE(partial.render(s, W, H, BASE));
    } else {
      if (d.moved) partial.shift(d.moved->dx, d.moved->dy, d.moved->within);
      ASSERT_TRUE(partial.render_within(s, d.rects, tracker.skip(), BASE));
    }
  }
  // Bytes that differ between the two images, and by how much at most.
  std::pair<std::size_t, int> difference() const {
    const auto a = whole.pixels(), b = partial.pixels();
    // Equal images, the usual case, compared in one call; counted byte by
    // byte only when they differ.
    if (a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data())) return {0, 0};
    std::size_t n = 0;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      n += a[i] != b[i];
      most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
    }
    return {n, most};
  }
  std::size_t differing() const { return difference().first; }
};

// `solid`: only drawings of plain colour (fills, strokes, text, clips), so
// that strokes batch more often. `wires`: half of them long cables.
void random_edits(std::uint32_t seed, bool solid, bool wires = false) {
  const FontData font = dejavu();
  std::mt19937 rng(seed);
  auto element = [&] {
    Element e = random_element(rng);
    if (wires && rng() % 2 == 0) e.kind = Element::Kind::Wire;
    while (solid && (e.kind == Element::Kind::Shadow || e.kind == Element::Kind::Gradient ||
                     e.kind == Element::Kind::Image || e.kind == Element::Kind::Group))
      e = random_element(rng);
    return e;
  };
  std::vector<Element> els;
  for (int i = 0; i < 40; ++i) els.push_back(element());
  Pair p;
  std::size_t partial_frames = 0;
  for (int step = 0; step < 30; ++step) {
    Scene s;
    draw(s, els, font);
    p.frame(s);
    const auto [n, most] = p.difference();
    ASSERT_EQ(n, 0u) << "seed " << seed << " step " << step << " (by up to " << most << ")";
    partial_frames += p.damaged_px < W * H;
    // One edit: moved, recoloured, removed, added, two swapped, or a layer
    // taking more or fewer drawings.
    std::uniform_int_distribution<std::size_t> any(0, els.size() - 1);
    Element& e = els[any(rng)];
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
      case 0:
        e.x += std::uniform_real_distribution<double>(-20, 20)(rng);
        e.y += std::uniform_real_distribution<double>(-20, 20)(rng);
        break;
      case 1: {
        const Element other = element();
        e.colour = other.colour;
        e.glyph = other.glyph;
        break;
      }
      case 2:
        if (els.size() > 5) els.erase(els.begin() + static_cast<std::ptrdiff_t>(any(rng)));
        break;
      case 3:
        els.insert(els.begin() + static_cast<std::ptrdiff_t>(any(rng)), element());
        break;
      case 4: {
        const std::size_t i = any(rng);
        if (i + 1 < els.size()) std::swap(els[i], els[i + 1]);
        break;
      }
      default:
        e.children = std::uniform_int_distribution<int>(0, 3)(rng);
        break;
    }
  }
  // Most edits change a small part of the image.
  EXPECT_GT(partial_frames, 15u) << "seed " << seed;
}

TEST(Damage, PartialFramesDrawExactlyWhatWholeOnesDrawOverRandomEdits) {
  for (const bool solid : {true, false})
    for (std::uint32_t seed = 1; seed <= 12; ++seed) random_edits(seed, solid);
}

// Long cables, in passes of one colour or alone, among other drawings:
// a partial frame strokes only their pieces near what it redraws.
TEST(Damage, PartialFramesOfLongCablesDrawExactlyWhatWholeOnesDraw) {
  for (const bool solid : {true, false})
    for (std::uint32_t seed = 1; seed <= 40; ++seed) random_edits(seed, solid, true);
}

TEST(Damage, ThinStrokesOfOneColourKeepTheirPassWhenOneBetweenThemChanges) {
  // Opaque thin strokes of one colour are drawn in one pass, so where two
  // cross the pixels depend on the pass; a stroke inserted between them, far
  // from the crossing, splits the pass.
  const Color blue{0, 0, 1, 1};
  auto line = [](Scene& s, double x0, double y0, double x1, double y1, Color c) {
    BezPath p;
    p.move_to(x0, y0);
    p.line_to(x1, y1);
    Stroke st;
    st.width = 1.3;
    s.stroke(st, Affine{}, c, std::nullopt, p);
  };
  Scene a, b;
  line(a, 10, 10, 60, 60, blue);
  line(a, 10, 60, 60, 10, blue);
  line(b, 10, 10, 60, 60, blue);
  line(b, 200, 150, 240, 180, Color{1, 0, 0, 1});
  line(b, 10, 60, 60, 10, blue);
  Pair p;
  p.frame(a);
  p.frame(b);
  EXPECT_EQ(p.differing(), 0u);
  p.frame(a);
  EXPECT_EQ(p.differing(), 0u);
}

TEST(Damage, WhatIsDamaged) {
  DamageTracker t;
  Scene s;
  for (int i = 0; i < 20; ++i)
    s.fill(Fill::NonZero, Affine::translate(i * 12.0, i * 9.0), Color{0, 0, 1, 1}, std::nullopt,
           Rect{0, 0, 8, 8});
  // The first frame, a new size and a new base redraw everything.
  EXPECT_TRUE(t.update(s, W, H, BASE).full);
  EXPECT_FALSE(t.update(s, W, H, BASE).full);
  EXPECT_TRUE(t.update(s, W, H, BASE).rects.empty());
  EXPECT_TRUE(t.update(s, W + 1, H, BASE).full);
  EXPECT_TRUE(t.update(s, W + 1, H, Color{0, 0, 0, 1}).full);
  EXPECT_TRUE(t.update(s, W + 1, H, Color{0, 0, 0, 1}).rects.empty());
  t.reset();
  EXPECT_TRUE(t.update(s, W + 1, H, Color{0, 0, 0, 1}).full);
  // Rectangles drawn over since are damaged, snapped out to whole tiles.
  const PixelRect over[] = {{40, 70, 50, 75}};
  const Damage& drawn_over = t.update(s, W + 1, H, Color{0, 0, 0, 1}, over);
  EXPECT_EQ(drawn_over.rects, (std::vector<PixelRect>{{32, 64, 64, 96}}));

  // One square moved: the tiles around where it was and where it is.
  Scene moved;
  for (int i = 0; i < 20; ++i)
    moved.fill(Fill::NonZero, Affine::translate(i * 12.0 + (i == 3 ? 100 : 0), i * 9.0),
               Color{0, 0, 1, 1}, std::nullopt, Rect{0, 0, 8, 8});
  t.update(s, W, H, BASE);
  const Damage& d = t.update(moved, W, H, BASE);
  ASSERT_FALSE(d.full);
  std::size_t area = 0;
  for (const PixelRect& r : d.rects) area += std::size_t{r.x1 - r.x0} * (r.y1 - r.y0);
  EXPECT_LE(area, 4u * DamageTracker::kTile * DamageTracker::kTile);
  EXPECT_LE(d.first_row, 27u);
  EXPECT_GE(d.end_row, 35u);
  EXPECT_LE(d.end_row, 3u * DamageTracker::kTile);

  // A straight stroke's points have a box of no width: it still damages
  // where it was and where it is.
  auto upright = [](double x) {
    Scene line;
    BezPath p;
    p.move_to(x, 40);
    p.line_to(x, 120);
    line.stroke(Stroke{}, Affine{}, Color{0, 0, 0, 1}, std::nullopt, p);
    return line;
  };
  t.update(upright(40), W, H, BASE);
  const Damage& line = t.update(upright(100), W, H, BASE);
  ASSERT_FALSE(line.full);
  auto covers = [&](std::uint32_t x, std::uint32_t y) {
    for (const PixelRect& r : line.rects)
      if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
  };
  EXPECT_TRUE(covers(40, 80));
  EXPECT_TRUE(covers(100, 80));
  EXPECT_FALSE(covers(200, 80));

  // A sweep gradient is always redrawn whole.
  Scene sweep;
  Gradient g;
  g.kind = SweepGradient{{10, 10}};
  g.stops = {{0.0f, Color{1, 0, 0, 1}}, {1.0f, Color{0, 0, 1, 1}}};
  sweep.fill(Fill::NonZero, Affine{}, g, std::nullopt, Rect{0, 0, 20, 20});
  t.update(sweep, W, H, BASE);
  EXPECT_TRUE(t.update(sweep, W, H, BASE).full);
}

constexpr Rect kCanvasClip{0, 0, W, H - 24};

// A canvas as the window draws one: a background, a clip holding the
// canvas's background and drawings at the pan, a status line below that
// does not move (and, when the clip leaves room above it, a line there that
// does not move either). `pan` is added to every drawing's place; `baked`:
// the drawings' points carry their place (as the canvas paints), else their
// transform does.
void canvas(Scene& s, const std::vector<Element>& els, const FontData& font, Point pan, bool baked,
            double zoom = 1.0, const Rect& clip = kCanvasClip) {
  s.fill(Fill::NonZero, Affine{}, Color{0.2f, 0.2f, 0.25f, 1}, std::nullopt, Rect{0, 0, W, H});
  if (clip.y0 >= 12) {
    s.fill(Fill::NonZero, Affine{}, Color{0.3f, 0.25f, 0.2f, 1}, std::nullopt,
           Rect{2, 1, W - 40, clip.y0 - 1});
    const Glyph top[] = {{47, 6, 11}, {48, 15, 11}, {49, 24, 11}};
    s.draw_glyphs(font)
        .font_size(11)
        .transform(Affine{})
        .brush(Color{0.9f, 0.9f, 0.6f, 1})
        .draw(Fill::NonZero, top);
  }
  s.push_layer(BlendMode{}, 1.0f, Affine{}, clip);
  s.fill(Fill::NonZero, Affine{}, Color{0.1f, 0.1f, 0.12f, 1}, std::nullopt, clip);
  std::vector<Element> moved = els;
  for (Element& e : moved) {
    e.x = e.x * zoom + pan.x;
    e.y = e.y * zoom + pan.y;
    e.w *= zoom;
    e.h *= zoom;
  }
  if (baked) {
    // Boxes and cables with their places in their points, as a canvas paints.
    for (const Element& e : moved) {
      if (e.kind == Element::Kind::Rect) {
        s.fill(Fill::NonZero, Affine{}, e.colour, std::nullopt,
               RoundedRect{Rect{e.x, e.y, e.x + e.w, e.y + e.h}, {3, 3, 3, 3}});
        s.fill(Fill::NonZero, Affine{}, e.colour.with_alpha_factor(0.5f), std::nullopt,
               Rect{e.x, e.y, e.x + e.w, e.y + 6});
      } else {
        BezPath p;
        p.move_to(e.x, e.y);
        p.curve_to(e.x + e.w, e.y, e.x, e.y + e.h, e.x + e.w, e.y + e.h);
        Stroke st;
        st.width = 1.6;
        s.stroke(st, Affine{}, Color{0.6f, 0.6f, e.colour.b, 1}, std::nullopt, p);
      }
    }
  } else {
    draw(s, moved, font);
  }
  s.pop_layer();
  const Glyph gs[] = {{44, 4, H - 8}, {45, 13, H - 8}, {46, 22, H - 8}};
  s.draw_glyphs(font)
      .font_size(12)
      .transform(Affine{})
      .brush(Color{1, 1, 1, 1})
      .draw(Fill::NonZero, gs);
}

// Pans of whole pixels over a canvas whose place may fall between pixels:
// every frame draws what a whole one draws. With places on eighths of a
// pixel (as a layout gives them) the moves are exact, and many frames are
// moves (not those where the move would redraw as much as changed); with
// places of any fraction some are not, and are redrawn.
void pans(std::uint32_t seed, bool baked, Point start, bool eighths, const Rect& clip = kCanvasClip,
          std::size_t least_moves = 5) {
  const FontData font = dejavu();
  std::mt19937 rng(seed);
  std::vector<Element> els;
  // Boxes and cables of a canvas's size, most of them inside the image.
  std::uniform_real_distribution<double> x(12, 200), y(12, 130), size(2, 30);
  for (int i = 0; i < 40; ++i) {
    Element e = random_element(rng);
    e.turn = 0;
    e.x = x(rng);
    e.y = y(rng);
    e.w = size(rng);
    e.h = size(rng);
    if (eighths)
      for (double* v : {&e.x, &e.y, &e.w, &e.h}) *v = std::round(*v * 8) / 8;
    els.push_back(e);
  }
  // A few turned drawings, which do not move as pixels do.
  if (!baked) els[3].turn = 0.4, els[7].turn = 1.1;
  Pair p;
  Point pan = start;
  std::size_t moves = 0;
  const std::pair<int, int> steps[] = {{5, 0},   {0, -7}, {13, 9},  {-31, 2}, {40, -33}, {1, 1},
                                       {-64, 0}, {0, 32}, {-3, -5}, {7, 0},   {0, 0},    {-9, 12}};
  for (int frame = 0; frame <= static_cast<int>(std::size(steps)); ++frame) {
    Scene s;
    canvas(s, els, font, pan, baked, 1.0, clip);
    p.frame(s);
    const auto [n, most] = p.difference();
    ASSERT_EQ(n, 0u) << "seed " << seed << " frame " << frame << " pan " << pan.x << "," << pan.y
                     << " (by up to " << most << ")";
    if (p.moved) {
      ++moves;
      // Only the canvas moves, inside its clip.
      const PixelRect within{
          static_cast<std::uint32_t>(clip.x0), static_cast<std::uint32_t>(clip.y0),
          static_cast<std::uint32_t>(clip.x1), static_cast<std::uint32_t>(clip.y1)};
      EXPECT_EQ(*p.moved, (Shift{steps[frame - 1].first, steps[frame - 1].second, within}));
      // What stays around it is left as it is.
      EXPECT_EQ(p.outside_px, 0u) << "seed " << seed << " frame " << frame;
    }
    if (frame < static_cast<int>(std::size(steps))) {
      pan.x += steps[frame].first;
      pan.y += steps[frame].second;
    }
  }
  // Gradients, images, groups and turned drawings do not move as pixels do.
  if (eighths && baked) {
    EXPECT_GE(moves, least_moves) << "seed " << seed;
  }
}

TEST(Damage, PannedFramesDrawExactlyWhatWholeOnesDraw) {
  for (std::uint32_t seed = 1; seed <= 2; ++seed) {
    pans(seed, true, {0, 0}, true);
    pans(seed, true, {0.375, -0.625}, true);
    pans(seed, true, {0.37, -0.81}, false);
    pans(seed, false, {0.5, 0.25}, true);
    pans(seed, false, {-11.3, 7.6}, false);
  }
}

// A canvas between a line above and one below that stay, its clip on whole
// pixels but not on tiles' edges: inside the clip the drawings move (some
// into it, some across its edge, which are redrawn), around it nothing does.
TEST(Damage, PansInsideAClipMoveOnlyWhatTheClipHolds) {
  for (const Rect& clip : {Rect{5, 21, W - 9, H - 27}, Rect{0, 40, W, H - 24}}) {
    for (std::uint32_t seed = 1; seed <= 2; ++seed) {
      pans(seed, true, {0, 0}, true, clip, 2);
      pans(seed, true, {0.375, -0.625}, true, clip, 2);
      pans(seed, false, {-11.3, 7.6}, false, clip);
    }
  }
}

// Nodes as a canvas paints them (a shadow, a body and a label each, their
// places in their points, between pixels, the text on whole pixels) under
// a clip between lines that stay, the one below casting its shadow over the
// canvas's edge: the nodes the clip's edge cuts move too, and those whose
// places cross a power of two (where a float rounds them otherwise), so a
// pan redraws little more than the strip that appears and what lies under
// the shadow.
TEST(Damage, PansMoveNodesTheClipCutsAndRedrawTheStripThatAppears) {
  const FontData font = dejavu();
  const Rect clip{0, 16, W, H - 24};
  auto nodes = [&](double px, double py) {
    Scene s;
    s.fill(Fill::NonZero, Affine{}, Color{0.2f, 0.2f, 0.25f, 1}, std::nullopt, Rect{0, 0, W, H});
    s.push_layer(BlendMode{}, 1.0f, Affine{}, clip);
    s.fill(Fill::NonZero, Affine{}, Color{0.1f, 0.1f, 0.12f, 1}, std::nullopt, clip);
    for (int i = 0; i < 36; ++i) {
      const double x = px + (i % 6) * 46 - 20.3, y = py + (i / 6) * 38 - 30.7;
      s.draw_blurred_rounded_rect(Affine{}, Rect{x, y + 2, x + 36, y + 24}, Color{0, 0, 0, 0.4f}, 4,
                                  3);
      s.fill(Fill::NonZero, Affine{}, Color{0.3f, 0.35f, 0.45f, 1}, std::nullopt,
             RoundedRect{Rect{x, y, x + 36, y + 22}, {4, 4, 4, 4}});
      const Glyph label[] = {{static_cast<std::uint32_t>(40 + i % 20), 0, 0}, {44, 8, 0}};
      s.draw_glyphs(font)
          .font_size(10)
          .transform(Affine::translate(std::round(x) + 5, std::round(y) + 15))
          .brush(Color{1, 1, 1, 1})
          .draw(Fill::NonZero, label);
    }
    s.pop_layer();
    // The line below, its shadow over the canvas's edge.
    s.draw_blurred_rounded_rect(Affine{}, Rect{0, H - 24, W, H}, Color{0, 0, 0, 0.5f}, 0, 3);
    s.fill(Fill::NonZero, Affine{}, Color{0.4f, 0.3f, 0.2f, 1}, std::nullopt,
           Rect{0, H - 24, W, H});
    return s;
  };
  Pair p;
  Point at{0, 0};
  p.frame(nodes(at.x, at.y));
  for (const auto& [dx, dy] :
       std::vector<std::pair<int, int>>{{0, 21}, {0, -21}, {0, 56}, {9, 0}, {-9, -5}, {0, -56}}) {
    at.x += dx;
    at.y += dy;
    p.frame(nodes(at.x, at.y));
    ASSERT_EQ(p.differing(), 0u) << dx << "," << dy;
    ASSERT_TRUE(p.moved) << dx << "," << dy;
    EXPECT_EQ(*p.moved, (Shift{dx, dy, PixelRect{0, 16, W, H - 24}}));
    // The strip that appears, and at most two rows or columns of tiles
    // besides, where what moved meets it.
    const std::size_t strip = static_cast<std::size_t>(std::abs(dy)) * W +
                              static_cast<std::size_t>(std::abs(dx)) * (H - 40);
    const std::size_t most = strip + (dx != 0 ? 2 * DamageTracker::kTile * (H - 40) : 0) +
                             (dy != 0 ? 2 * DamageTracker::kTile * W : 0);
    EXPECT_LE(p.damaged_px, most) << dx << "," << dy;
    EXPECT_EQ(p.outside_px, 0u);
  }
}

TEST(Damage, AZoomOrAStepBetweenPixelsIsNoMove) {
  const FontData font = dejavu();
  std::mt19937 rng(3);
  std::vector<Element> els;
  for (int i = 0; i < 40; ++i) {
    Element e = random_element(rng);
    e.turn = 0;
    els.push_back(e);
  }
  Pair p;
  for (const auto& [pan, zoom] : std::vector<std::pair<Point, double>>{{{0, 0}, 1.0},
                                                                       {{2.5, 0}, 1.0},
                                                                       {{2.5, 0.5}, 1.1},
                                                                       {{6.5, 3.5}, 1.1},
                                                                       {{6.5, 3.5}, 1.0}}) {
    Scene s;
    canvas(s, els, font, pan, true, zoom);
    p.frame(s);
    EXPECT_EQ(p.differing(), 0u) << pan.x << "," << pan.y << " at " << zoom;
  }
}

}  // namespace
}  // namespace mirvane::scene
