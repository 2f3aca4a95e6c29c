/*
 * Turns canvas calls into fills and strokes recorded in a 2D scene, and hands text to an optional
 * painter. The stroke calls meet in one helper that checks the width and sets joins and caps.
 * Polylines and triangle strips build their outline in a shared path buffer, which is why it is
 * cleared before each use.
 */
#include "ostrev/render/mirvane_backend.hpp"

#include "mirvane/text/draw.hpp"
#include "ostrev/render/finite_p.hpp"

namespace ostrev::render::mirvane_backend {

namespace scene = mirvane::scene;
using detail::finite;

namespace {

scene::Color scene_color(const Color& c) {
  const Color q = quantize(c);
  return {q.r, q.g, q.b, q.a};
}

}  // namespace

void TypesetterText::draw_block(scene::Scene& scene, std::string_view text, const Color& color,
                                float x, float y, float size, float line_height) {
  mirvane::text::TextBlock b;
  b.text = text;
  b.color = {color.r, color.g, color.b, color.a};
  b.x = x;
  b.y = y;
  b.size = size;
  b.line_height = line_height;
  // Family and weight are not set above, so the block keeps its own defaults for them.
  mirvane::text::draw_block(scene, ts_, b);
}

// The scene is held by reference and the painter by bare pointer; both must outlive the canvas.
SceneCanvas::SceneCanvas(scene::Scene& scene, TextPainter* text) : scene_(scene), text_(text) {}

void SceneCanvas::push_clip(const ChartRect&) {}
void SceneCanvas::pop_clip() {}

void SceneCanvas::fill_rect(const ChartRect& r, const Color& color) {
  if (!finite(r.x, r.y, r.width, r.height)) return;
  scene_.fill(scene::Fill::NonZero, scene::Affine::identity(), scene_color(color), std::nullopt,
              scene::Rect::xywh(r.x, r.y, r.width, r.height));
}

void SceneCanvas::stroke_shape(const scene::Shape& shape, const StrokeStyle& style) {
  // The one width check for rectangles, lines and polylines; a NaN, infinite or negative width
  // records nothing.
  if (!detail::usable_width(style.width)) return;
  scene::Stroke s;
  s.width = style.width;
  s.join = scene::Join::Round;
  s.miter_limit = 4.0;
  s.start_cap = scene::Cap::Round;
  s.end_cap = scene::Cap::Round;
  scene_.stroke(s, scene::Affine::identity(), scene_color(style.color), std::nullopt, shape);
}

void SceneCanvas::stroke_rect(const ChartRect& r, const StrokeStyle& style) {
  if (!finite(r.x, r.y, r.width, r.height)) return;
  stroke_shape(scene::Rect::xywh(r.x, r.y, r.width, r.height), style);
}

void SceneCanvas::stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) {
  if (!finite(x0, y0, x1, y1)) return;
  stroke_shape(scene::Line{{x0, y0}, {x1, y1}}, style);
}

void SceneCanvas::stroke_polyline(std::span<const float> points, const StrokeStyle& style) {
  // path_ is a variant that must keep holding a BezPath, or this get throws. The reference edits
  // path_ itself, so stroking path_ below sees the new points.
  auto& path = std::get<scene::BezPath>(path_);
  path.clear();
  // One path for the whole series; a non-finite point starts a new subpath.
  detail::for_each_finite_run(points, [&](std::span<const float> run) {
    path.move_to(run[0], run[1]);
    for (std::size_t i = 2; i + 1 < run.size(); i += 2) path.line_to(run[i], run[i + 1]);
  });
  // With no run of two finite points the path stays empty, and no stroke is recorded.
  if (!path.empty()) stroke_shape(path_, style);
}

void SceneCanvas::fill_triangle_strip(std::span<const float> points,
                                      std::span<const Color> colors) {
  const std::size_t n = points.size() / 2;
  if (n < 3) return;
  auto& path = std::get<scene::BezPath>(path_);
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const float* p = points.data() + 2 * i;
    if (!finite(p[0], p[1], p[2], p[3], p[4], p[5])) continue;
    Color mean{0, 0, 0, 0};
    std::size_t k = 0;
    // Averages the colours that exist for the three vertices. With 4 points and 2 colours,
    // triangle 0 takes the mean of colours 0 and 1, and triangle 1 takes colour 1 alone.
    for (std::size_t j = i; j < i + 3 && j < colors.size(); ++j, ++k) {
      mean.r += colors[j].r;
      mean.g += colors[j].g;
      mean.b += colors[j].b;
      mean.a += colors[j].a;
    }
    // Guards the division: when no vertex has a colour, the mean stays transparent black.
    if (k > 0) {
      const auto d = static_cast<float>(k);
      mean = {mean.r / d, mean.g / d, mean.b / d, mean.a / d};
    }
    path.clear();
    path.move_to(p[0], p[1]);
    path.line_to(p[2], p[3]);
    path.line_to(p[4], p[5]);
    path.close_path();
    // The mean is quantised after averaging, so 1 and 0 give 0.5 and then 128/255.
    scene_.fill(scene::Fill::NonZero, scene::Affine::identity(), scene_color(mean), std::nullopt,
                path_);
  }
}

void SceneCanvas::draw_text(float x, float y, std::string_view text, const Color& color,
                            float size) {
  if (text.empty() || text_ == nullptr || !finite(x, y, size) || !(size > 0.0f)) return;
  // The colour is quantised here because the text painter passes it on unchanged.
  text_->draw_block(scene_, text, quantize(color), x, y, size, 1.0f);
}

}  // namespace ostrev::render::mirvane_backend
