// A canvas-like scene at 1200×800: 100 rounded-rectangle nodes with shadows,
// borders and a line of text each, and 150 Bézier wires between them.
#include <benchmark/benchmark.h>
#include <ft2build.h>

#include <fstream>
#include <iterator>
#include <string>
#include FT_FREETYPE_H

#include "mirvane/scene/damage.hpp"
#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"
#include "mirvane/scene/scene.hpp"

namespace mirvane::scene {
namespace {

struct Font {
  FontData font;
  std::vector<std::uint32_t> ids;  // glyph per ASCII code
  std::vector<float> advances;     // advance at size 1
};

const Font& font() {
  static Font f = [] {
    Font r;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    FT_Library lib = nullptr;
    FT_Init_FreeType(&lib);
    FT_Face face = nullptr;
    FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    FT_Set_Char_Size(face, 0, 64 * 64, 72, 72);
    r.ids.resize(128);
    r.advances.resize(128);
    for (unsigned c = 32; c < 128; ++c) {
      r.ids[c] = FT_Get_Char_Index(face, c);
      FT_Load_Glyph(face, r.ids[c], FT_LOAD_NO_HINTING);
      r.advances[c] = static_cast<float>(face->glyph->advance.x) / 64.0f / 64.0f;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    r.font = FontData{make_blob(std::move(bytes)), 0};
    return r;
  }();
  return f;
}

// A line of text along a band of the window that stays.
void band_line(Scene& s, double y) {
  const Font& f = font();
  s.fill(Fill::NonZero, Affine{}, Color::rgba8(36, 38, 46), std::nullopt, Rect{0, y, 1200, y + 30});
  std::vector<Glyph> gs;
  float x = 0;
  for (char c : std::string("nodos 100  zoom 100 %  listo")) {
    const auto u = static_cast<unsigned char>(c);
    gs.push_back({f.ids[u], x, 0});
    x += f.advances[u] * 13.0f;
  }
  s.draw_glyphs(f.font)
      .font_size(13)
      .transform(Affine::translate(8, y + 20))
      .brush(Color{1, 1, 1, 1})
      .draw(Fill::NonZero, gs);
}

// `changed`: the node whose label reads otherwise (none: -1); `dy`: how far
// down everything but the background is drawn (a pan); `banded`: the nodes
// under a clip between a band above and one below that stay (a window's
// canvas between its lines).
void record(Scene& s, bool wires = true, int changed = -1, double dy = 0, bool banded = false) {
  const Font& f = font();
  s.reset();
  s.fill(Fill::NonZero, Affine{}, Color::rgba8(24, 26, 32), std::nullopt, Rect{0, 0, 1200, 800});
  if (banded) s.push_layer(BlendMode{}, 1.0f, Affine{}, Rect{0, 30, 1200, 770});
  auto pos = [dy](int i) { return Point{20.0 + (i % 10) * 118.0, 20.0 + dy + (i / 10) * 78.0}; };
  Stroke wire;
  wire.width = 2.0;
  for (int k = 0; k < (wires ? 150 : 0); ++k) {
    const Point a = pos(k % 100), b = pos((k * 37 + 11) % 100);
    BezPath p;
    p.move_to(a.x + 100, a.y + 25);
    p.curve_to(a.x + 160, a.y + 25, b.x - 60, b.y + 25, b.x, b.y + 25);
    s.stroke(wire, Affine{}, Color::rgba8(120, 180, 255, 200), std::nullopt, p);
  }
  Stroke edge;
  edge.width = 1.0;
  std::vector<Glyph> gs;
  for (int i = 0; i < 100; ++i) {
    const Point o = pos(i);
    const Rect r = Rect::xywh(o.x, o.y, 100, 50);
    s.draw_blurred_rounded_rect(Affine{}, Rect::xywh(o.x, o.y + 4, 100, 50), Color{0, 0, 0, 0.35f},
                                8, 6);
    s.fill(Fill::NonZero, Affine{}, Color::rgba8(44, 48, 58), std::nullopt,
           RoundedRect{r, {8, 8, 8, 8}});
    s.stroke(
        edge, Affine{}, Color::rgba8(90, 96, 110), std::nullopt,
        RoundedRect{Rect{r.x0 + 0.5, r.y0 + 0.5, r.x1 - 0.5, r.y1 - 0.5}, {7.5, 7.5, 7.5, 7.5}});
    const std::string label = "nodo" + std::to_string(i) + (i == changed ? " = 9.9 m" : " = 9.8 m");
    gs.clear();
    float x = 0;
    for (char c : label) {
      const auto u = static_cast<unsigned char>(c);
      gs.push_back({f.ids[u], x, 0});
      x += f.advances[u] * 13.0f;
    }
    s.draw_glyphs(f.font)
        .font_size(13)
        .transform(Affine::translate(o.x + 8, o.y + 30))
        .brush(Color{1, 1, 1, 1})
        .draw(Fill::NonZero, gs);
  }
  if (banded) {
    s.pop_layer();
    band_line(s, 0);
    band_line(s, 770);
  }
}

void BM_Record(benchmark::State& st) {
  Scene s;
  for (auto _ : st) {
    record(s);
    benchmark::DoNotOptimize(s.encoding().draw_tags.data());
  }
}
BENCHMARK(BM_Record)->Unit(benchmark::kMicrosecond);

void BM_Render1200x800(benchmark::State& st) {
  Scene s;
  record(s);
  Replayer r;
  (void)r.render(s, 1200, 800, Color{0, 0, 0, 1});  // warm caches: shadows, face, glyphs
  for (auto _ : st) benchmark::DoNotOptimize(r.render(s, 1200, 800, Color{0, 0, 0, 1}));
}
BENCHMARK(BM_Render1200x800)->Unit(benchmark::kMillisecond);

// One node's label changes back and forth: the tiles it damages redrawn, as
// the renderer does (the damage found, then the replay within it).
void BM_RenderWithinChangedLabel(benchmark::State& st) {
  Scene a, b;
  record(a);
  record(b, true, 55);
  Replayer r;
  DamageTracker t;
  (void)r.render(a, 1200, 800, Color{0, 0, 0, 1});
  t.update(a, 1200, 800, Color{0, 0, 0, 1});
  double pixels = 0;
  bool flip = false;
  for (auto _ : st) {
    flip = !flip;
    const Scene& s = flip ? b : a;
    const Damage& d = t.update(s, 1200, 800, Color{0, 0, 0, 1});
    for (const PixelRect& q : d.rects) pixels += static_cast<double>(q.x1 - q.x0) * (q.y1 - q.y0);
    benchmark::DoNotOptimize(r.render_within(s, d.rects, t.skip(), Color{0, 0, 0, 1}));
  }
  st.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderWithinChangedLabel)->Unit(benchmark::kMicrosecond);

// A pan by 56 pixels down and back, as the renderer draws it: the last image
// moved, only what the move does not bring replayed. 0: the nodes alone; 1:
// with the wires (whose pass the image's edge cuts: no move, all redrawn); 2:
// the same without looking for a move, for what looking costs; 3: the
// nodes under a clip between two lines that stay, as a window's canvas.
void BM_RenderPanned56(benchmark::State& st) {
  Scene a, b;
  const bool wires = st.range(0) == 1 || st.range(0) == 2;
  record(a, wires, -1, 0, st.range(0) == 3);
  record(b, wires, -1, 56, st.range(0) == 3);
  Replayer r;
  DamageTracker t;
  t.allow_moves(st.range(0) != 2);
  (void)r.render(a, 1200, 800, Color{0, 0, 0, 1});
  t.update(a, 1200, 800, Color{0, 0, 0, 1});
  double pixels = 0, moved = 0;
  bool flip = false;
  for (auto _ : st) {
    flip = !flip;
    const Scene& s = flip ? b : a;
    const Damage& d = t.update(s, 1200, 800, Color{0, 0, 0, 1});
    for (const PixelRect& q : d.rects) pixels += static_cast<double>(q.x1 - q.x0) * (q.y1 - q.y0);
    if (d.moved) {
      moved += 1;
      r.shift(d.moved->dx, d.moved->dy, d.moved->within);
    }
    benchmark::DoNotOptimize(d.full ? r.render(s, 1200, 800, Color{0, 0, 0, 1})
                                    : r.render_within(s, d.rects, t.skip(), Color{0, 0, 0, 1}));
  }
  st.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kAvgIterations);
  st.counters["moved"] = benchmark::Counter(moved, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderPanned56)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// Parts of the render, to see what dominates.
void BM_RenderWithoutWires(benchmark::State& st) {
  Scene s;
  record(s, false);
  Replayer r;
  (void)r.render(s, 1200, 800, Color{0, 0, 0, 1});
  for (auto _ : st) benchmark::DoNotOptimize(r.render(s, 1200, 800, Color{0, 0, 0, 1}));
}
BENCHMARK(BM_RenderWithoutWires)->Unit(benchmark::kMillisecond);

void BM_RenderWiresOnly(benchmark::State& st) {
  Scene s, c;
  record(s);
  const Encoding& e = s.encoding();
  (void)e;
  Stroke wire;
  wire.width = 2.0;
  for (int k = 0; k < 150; ++k) {
    BezPath p;
    p.move_to(120 + (k % 10) * 100, 40 + (k / 10) * 50);
    p.curve_to(180 + (k % 10) * 100, 40, 400, 700 - k, 600, 300 + k);
    c.stroke(wire, Affine{}, Color::rgba8(120, 180, 255, 200), std::nullopt, p);
  }
  Replayer r;
  for (auto _ : st) benchmark::DoNotOptimize(r.render(c, 1200, 800, Color{0, 0, 0, 1}));
}
BENCHMARK(BM_RenderWiresOnly)->Unit(benchmark::kMillisecond);

// Thousands of thin opaque cables of one colour out of one pin into a
// column far below the window, as a node read by every other one draws them:
// stroked in batches, their cost grows with their count, not its square.
void BM_RenderFanOfWires(benchmark::State& st) {
  Scene s;
  Stroke wire;
  wire.width = 1.6;
  for (std::int64_t k = 0; k < st.range(0); ++k) {
    BezPath p;
    const double y = 40.0 + 60.0 * static_cast<double>(k);
    p.move_to(210, 40);
    p.curve_to(260, 40, 250, y, 300, y);
    s.stroke(wire, Affine{}, Color::rgba8(120, 180, 255), std::nullopt, p);
  }
  Replayer r;
  for (auto _ : st) benchmark::DoNotOptimize(r.render(s, 1200, 800, Color{0, 0, 0, 1}));
  st.SetComplexityN(st.range(0));
}
BENCHMARK(BM_RenderFanOfWires)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void BM_RenderShadowsOnly(benchmark::State& st) {
  Scene s;
  for (int i = 0; i < 100; ++i)
    s.draw_blurred_rounded_rect(
        Affine{}, Rect::xywh(20.0 + (i % 10) * 118.0, 24.0 + (i / 10) * 78.0, 100, 50),
        Color{0, 0, 0, 0.35f}, 8, 6);
  Replayer r;
  (void)r.render(s, 1200, 800, Color{0, 0, 0, 1});
  for (auto _ : st) benchmark::DoNotOptimize(r.render(s, 1200, 800, Color{0, 0, 0, 1}));
}
BENCHMARK(BM_RenderShadowsOnly)->Unit(benchmark::kMillisecond);

void BM_RenderTextOnly(benchmark::State& st) {
  Scene full, t;
  record(full);
  // The glyph runs alone, appended from a scene of text only.
  const Font& f = font();
  std::vector<Glyph> gs;
  for (int i = 0; i < 100; ++i) {
    gs.clear();
    float x = 0;
    for (char c : std::string("nodo" + std::to_string(i) + " = 9.8 m")) {
      gs.push_back({f.ids[static_cast<unsigned char>(c)], x, 0});
      x += f.advances[static_cast<unsigned char>(c)] * 13.0f;
    }
    t.draw_glyphs(f.font)
        .font_size(13)
        .transform(Affine::translate(28.0 + (i % 10) * 118.0, 50.0 + (i / 10) * 78.0))
        .brush(Color{1, 1, 1, 1})
        .draw(Fill::NonZero, gs);
  }
  Replayer r;
  (void)r.render(t, 1200, 800, Color{0, 0, 0, 1});
  for (auto _ : st) benchmark::DoNotOptimize(r.render(t, 1200, 800, Color{0, 0, 0, 1}));
}
BENCHMARK(BM_RenderTextOnly)->Unit(benchmark::kMillisecond);

void BM_SceneFingerprint(benchmark::State& st) {
  Scene s;
  record(s);
  for (auto _ : st) benchmark::DoNotOptimize(huella_escena(s));
  st.counters["palabras"] =
      static_cast<double>(s.encoding().path_data.size() + s.encoding().draw_data.size());
}
BENCHMARK(BM_SceneFingerprint)->Unit(benchmark::kMicrosecond);

void BM_FingerprintPerStream(benchmark::State& st) {
  Scene s;
  record(s);
  for (auto _ : st) benchmark::DoNotOptimize(huella_por_tramo(s));
}
BENCHMARK(BM_FingerprintPerStream)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvane::scene
