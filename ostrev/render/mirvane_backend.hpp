// The canvas over the 2D scene: what the chart family draws in the
// application. Shapes are recorded with identity transforms and non-zero
// fills; strokes have round joins and caps and miter limit 4.
#pragma once

#include <string_view>

#include "mirvane/scene/scene.hpp"
#include "mirvane/text/typesetter.hpp"
#include "ostrev/render/canvas.hpp"

namespace ostrev::render::mirvane_backend {

// Lays a text block out and draws it into the scene: top-left corner at
// (x, y), default family, weight 400. The text layer supplies it; a canvas
// without one draws no text.
class TextPainter {
 public:
  virtual ~TextPainter() = default;
  virtual void draw_block(mirvane::scene::Scene& scene, std::string_view text, const Color& color,
                          float x, float y, float size, float line_height) = 0;
};

// Text blocks through the typesetter: line height as given, weight 400,
// default family.
class TypesetterText final : public TextPainter {
 public:
  explicit TypesetterText(mirvane::text::TypesetterParley& ts) : ts_(ts) {}
  void draw_block(mirvane::scene::Scene& scene, std::string_view text, const Color& color, float x,
                  float y, float size, float line_height) override;

 private:
  mirvane::text::TypesetterParley& ts_;
};

// Holds the scene and the text painter for one paint call. Colours are
// quantised to 8 bits; clips do nothing; a triangle is filled with the mean
// of its vertices' colours; coordinates that are not finite never reach the
// scene (polylines are cut there, other shapes skipped).
class SceneCanvas final : public Canvas {
 public:
  explicit SceneCanvas(mirvane::scene::Scene& scene, TextPainter* text = nullptr);

  void push_clip(const ChartRect& rect) override;
  void pop_clip() override;
  void fill_rect(const ChartRect& rect, const Color& color) override;
  void stroke_rect(const ChartRect& rect, const StrokeStyle& style) override;
  void stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) override;
  void stroke_polyline(std::span<const float> points, const StrokeStyle& style) override;
  void fill_triangle_strip(std::span<const float> points, std::span<const Color> colors) override;
  // Nothing for an empty text or a size that is not finite and positive.
  void draw_text(float x, float y, std::string_view text, const Color& color, float size) override;

 private:
  void stroke_shape(const mirvane::scene::Shape& shape, const StrokeStyle& style);
  mirvane::scene::Scene& scene_;
  TextPainter* text_;
  mirvane::scene::Shape path_ = mirvane::scene::BezPath{};  // reused between calls
};

}  // namespace ostrev::render::mirvane_backend
