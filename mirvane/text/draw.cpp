/*
 * Draws laid-out text into a scene and measures text. The drawing functions for layouts all lead
 * to draw_runs, which walks the lines and their runs, asks a callback for each run's colour, and
 * emits the glyphs and then the bars under one transform. The functions taking a TextBlock lay it
 * out first and then draw or measure the result. Measuring without a given typesetter uses one
 * kept per thread, which a single call at a time may hold.
 */
#include "mirvane/text/draw.hpp"

#include <algorithm>
#include <memory>

namespace mirvane::text {

scene::Color color_of(const RunBrush& b) { return {b.r, b.g, b.b, b.a}; }

namespace {

// The glyphs of one run. A synthetic slant shears each glyph about its
// origin; a synthetic bold is the outline filled and then stroked with the
// width FreeType's emboldening adds, so the replay needs nothing of its own.
void glifos(scene::Scene& scene, const Layout& layout, const GlyphRun& run,
            const scene::Color& color, const scene::Affine& transform) {
  const auto gs = layout.glyphs(run);
  // A run left out here still gets its underline and strikethrough, since draw_runs adds those
  // separately.
  if (gs.empty() || !run.font.data) return;
  // Makes a fresh builder for each draw, so the fill and the bold stroke share exactly the same
  // settings.
  auto builder = [&] {
    auto b = scene.draw_glyphs(run.font);
    b.font_size(run.font_size).transform(transform).brush(color).normalized_coords(run.coords);
    if (run.skew != 0.0f)
      b.glyph_transform(scene::Affine{1, 0, -static_cast<double>(run.skew), 1, 0, 0});
    return b;
  };
  builder().draw(scene::Fill::NonZero, gs);
  if (run.embolden) {
    scene::Stroke s;
    // A stroke is centred on the outline, so half of its width lies outside: at size 48 the width
    // is 2 and each edge grows by 1.
    s.width = run.font_size / 24.0;
    builder().draw(s, gs);
  }
}

void draw_bar(scene::Scene& scene, const GlyphRun& run, const Decoration& d,
              const scene::Brush& brush, const scene::Affine& transform) {
  // The offset counts upwards from the baseline to the top of the bar: baseline 20, offset -2 and
  // thickness 1 fill y from 22 to 23.
  const double y0 = run.baseline - d.offset;
  scene.fill(scene::Fill::NonZero, transform, brush, std::nullopt,
             scene::Rect{run.offset, y0, run.offset + run.advance, y0 + d.thickness});
}

template <typename BrushDe>
void draw_runs(scene::Scene& scene, const Layout& layout, const scene::Affine& transform,
               BrushDe brush_de) {
  for (const Line& line : layout.lines()) {
    for (const GlyphRun& run : layout.runs(line)) {
      const scene::Color c = brush_de(run);
      glifos(scene, layout, run, c, transform);
      // Underline and strikethrough, in the glyphs' brush.
      if (run.underline) draw_bar(scene, run, *run.underline, c, transform);
      if (run.strikethrough) draw_bar(scene, run, *run.strikethrough, c, transform);
    }
  }
}

}  // namespace

void draw_layout_brush_xf(scene::Scene& scene, const Layout& layout, const scene::Brush& brush,
                          const scene::Affine& transform) {
  // A plain colour goes straight to the glyphs and needs no layers.
  if (const auto* c = std::get_if<scene::Color>(&brush)) {
    draw_runs(scene, layout, transform, [&](const GlyphRun&) { return *c; });
    return;
  }
  // Glyph runs take a colour only. Any other brush fills the layout's box in
  // a layer masked by the glyphs drawn in white: the brush shows where the
  // glyphs cover, with their antialiasing.
  if (layout.lines().empty()) return;
  const double margen = std::max(0.0f, layout.lines().front().height);
  const scene::Rect caja{-margen, -margen, layout.full_width() + margen, layout.height() + margen};
  // The outer layer confines the mask to the brush fill; without it the mask would also act on
  // what the scene already holds. The order matters: brush first, then the mask over it.
  scene.push_layer(scene::BlendMode{}, 1.0f, transform, caja);
  scene.fill(scene::Fill::NonZero, transform, brush, std::nullopt, caja);
  scene.push_luminance_mask_layer(1.0f, transform, caja);
  // White at full alpha has luminance 1, so glyph coverage alone decides how much of the brush
  // shows. The runs' own colours are ignored.
  draw_runs(scene, layout, transform, [](const GlyphRun&) { return scene::Color{1, 1, 1, 1}; });
  // Closes the mask first and then the outer layer; each push needs its pop, or later drawing
  // would land inside these layers.
  scene.pop_layer();
  scene.pop_layer();
}

void draw_layout_xf(scene::Scene& scene, const Layout& layout, const scene::Color& color,
                    const scene::Affine& transform) {
  draw_runs(scene, layout, transform, [&](const GlyphRun&) { return color; });
}

void draw_layout(scene::Scene& scene, const Layout& layout, const scene::Color& color, double x,
                 double y) {
  draw_layout_xf(scene, layout, color, scene::Affine::translate(x, y));
}

void draw_layout_runs_xf(scene::Scene& scene, const Layout& layout,
                         const scene::Affine& transform) {
  draw_runs(scene, layout, transform, [](const GlyphRun& r) { return color_of(r.brush); });
}

void draw_layout_runs(scene::Scene& scene, const Layout& layout, double x, double y) {
  draw_layout_runs_xf(scene, layout, scene::Affine::translate(x, y));
}

// Both draw_block and measure go through here, so the size measured is that of the layout drawn.
Layout layout_block(TypesetterParley& ts, const TextBlock& b) {
  return ts.layout(b.text, b.size, b.max_width, b.align, b.line_height, b.italic, b.family, 400.0f,
                   false, false, 0.0f, 0.0f);
}

void draw_block(scene::Scene& scene, TypesetterParley& ts, const TextBlock& b) {
  draw_layout(scene, layout_block(ts, b), b.color, b.x, b.y);
}

Measure measure(TypesetterParley& ts, const TextBlock& b) {
  const Layout l = layout_block(ts, b);
  return {l.width(), l.height()};
}

float text_width_with(TypesetterParley& ts, std::string_view text, float size) {
  if (text.empty()) return 0.0f;
  return ts
      .layout(text, size, std::nullopt, ALIGN_START, 1.2f, false, std::nullopt, 400.0f, false,
              false, 0.0f, 0.0f)
      .width();
}

namespace {

// The thread's measuring typesetter behind an exclusive borrow.
struct ThreadMeasurer {
  // Null until the first non-empty text is measured on this thread; asking for availability does
  // not create it.
  std::unique_ptr<TypesetterParley> ts;
  // Set while a measurement runs, so that a nested call gets 0 instead of entering a typesetter in
  // the middle of a layout.
  bool lent = false;
  bool alive = true;
  ~ThreadMeasurer() { alive = false; }
};
thread_local ThreadMeasurer MEASURE_TS;

}  // namespace

// A 0 from text_width can also mean a refusal; asking here beforehand tells the two apart.
bool measure_ts_available() { return MEASURE_TS.alive && !MEASURE_TS.lent; }

float text_width(std::string_view text, float size) {
  if (text.empty()) return 0.0f;
  ThreadMeasurer& m = MEASURE_TS;
  if (!m.alive || m.lent) return 0.0f;
  // Set before the typesetter is made, so a call coming from within its construction is refused
  // too.
  m.lent = true;
  if (!m.ts) m.ts = std::make_unique<TypesetterParley>();
  const float w = text_width_with(*m.ts, text, size);
  m.lent = false;
  return w;
}

}  // namespace mirvane::text
