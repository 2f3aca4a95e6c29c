// The canvas over the GPU batch of simple primitives. Colours are quantised to
// 8 bits like on the scene canvas, but a triangle's colours are interpolated
// between its vertices.
//
// Clips do nothing, as on the scene canvas: the batch has no clip stack, and
// the chart painters keep inside their rectangle anyway. Text is not drawn:
// the batch draws glyphs only from an atlas its owner fills, which this canvas
// does not own; a chart that needs labels on the GPU path draws them into the
// scene beside it. Coordinates that are not finite never reach the batch.
#pragma once

#include "mirvane/gpu/upload/batch.hpp"
#include "ostrev/render/canvas.hpp"

namespace ostrev::render {

class GpuSceneCanvas final : public Canvas {
 public:
  explicit GpuSceneCanvas(mirvane::gpu::upload::GpuBatch& batch) : batch_(batch) {}

  void push_clip(const ChartRect& rect) override;
  void pop_clip() override;
  void fill_rect(const ChartRect& rect, const Color& color) override;
  // Four lines: top left to right, right downwards, bottom right to left,
  // left upwards.
  void stroke_rect(const ChartRect& rect, const StrokeStyle& style) override;
  void stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) override;
  void stroke_polyline(std::span<const float> points, const StrokeStyle& style) override;
  void fill_triangle_strip(std::span<const float> points, std::span<const Color> colors) override;
  void draw_text(float x, float y, std::string_view text, const Color& color, float size) override;

 private:
  mirvane::gpu::upload::GpuBatch& batch_;
};

}  // namespace ostrev::render
