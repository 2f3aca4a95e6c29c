// The drawing interface of the chart family. Every chart painter draws
// through a `Canvas` and never sees which back end it draws on: the 2D scene
// (`SceneCanvas`), the GPU batch (`GpuSceneCanvas`) or a recorder of the
// calls (`PlanRecorder`).
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace ostrev::render {

// RGBA in 0..1, straight alpha; components outside are clamped when drawn.
struct Color {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
  friend bool operator==(const Color&, const Color&) = default;
};

struct StrokeStyle {
  Color color;
  float width = 1.0f;
  friend bool operator==(const StrokeStyle&, const StrokeStyle&) = default;
};

// In the painter's pixel coordinates, y downwards.
struct ChartRect {
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  friend bool operator==(const ChartRect&, const ChartRect&) = default;
};

// Point lists are interleaved x0, y0, x1, y1, ...; a trailing odd element is
// ignored.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void push_clip(const ChartRect& rect) = 0;
  virtual void pop_clip() = 0;
  virtual void fill_rect(const ChartRect& rect, const Color& color) = 0;
  virtual void stroke_rect(const ChartRect& rect, const StrokeStyle& style) = 0;
  virtual void stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) = 0;
  // An open polyline through the points in order.
  virtual void stroke_polyline(std::span<const float> points, const StrokeStyle& style) = 0;
  // Triangles (p0, p1, p2), (p1, p2, p3), ...; colour i belongs to point i.
  virtual void fill_triangle_strip(std::span<const float> points,
                                   std::span<const Color> colors) = 0;
  // Text whose layout box has its top-left corner at (x, y).
  virtual void draw_text(float x, float y, std::string_view text, const Color& color,
                         float size) = 0;
};

// The 8-bit colour a back end draws: each component clamped to 0..1 (NaN
// becomes 0) and rounded to a multiple of 1/255.
Color quantize(const Color& c) noexcept;
float quantize_component(float c) noexcept;

}  // namespace ostrev::render
