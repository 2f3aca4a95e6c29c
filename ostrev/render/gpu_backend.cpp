/*
 * Turns canvas calls into rectangles, lines and triangles appended to a batch that the caller
 * owns. Shapes are checked for finite coordinates first, colours are quantised on the way, and
 * outlines and polylines are broken into separate lines. Nothing is submitted here; the batch's
 * owner flushes it.
 */
#include "ostrev/render/gpu_backend.hpp"

#include "ostrev/render/finite_p.hpp"

namespace ostrev::render {

using detail::finite;
using mirvane::gpu::upload::Rgba;

namespace {

Rgba rgba(const Color& c) {
  const Color q = quantize(c);
  return {q.r, q.g, q.b, q.a};
}

}  // namespace

void GpuSceneCanvas::push_clip(const ChartRect&) {}
void GpuSceneCanvas::pop_clip() {}
void GpuSceneCanvas::draw_text(float, float, std::string_view, const Color&, float) {}

void GpuSceneCanvas::fill_rect(const ChartRect& r, const Color& color) {
  if (!finite(r.x, r.y, r.width, r.height)) return;
  batch_.add_rect(r.x, r.y, r.width, r.height, rgba(color));
}

void GpuSceneCanvas::stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) {
  if (!finite(x0, y0, x1, y1) || !detail::usable_width(style.width)) return;
  // The width is set on the batch, not passed with the line, so it has to be set before add_line.
  batch_.set_line_width(style.width);
  batch_.add_line(x0, y0, x1, y1, rgba(style.color));
}

void GpuSceneCanvas::stroke_rect(const ChartRect& r, const StrokeStyle& style) {
  if (!finite(r.x, r.y, r.width, r.height) || !detail::usable_width(style.width)) return;
  const float x1 = r.x + r.width, y1 = r.y + r.height;
  // Two finite values can still add up to infinity, for example 3e38 + 3e38, so the far corner is
  // checked again.
  if (!finite(x1, y1)) return;
  const Rgba c = rgba(style.color);
  batch_.set_line_width(style.width);
  batch_.add_line(r.x, r.y, x1, r.y, c);
  batch_.add_line(x1, r.y, x1, y1, c);
  batch_.add_line(x1, y1, r.x, y1, c);
  batch_.add_line(r.x, y1, r.x, r.y, c);
}

void GpuSceneCanvas::stroke_polyline(std::span<const float> points, const StrokeStyle& style) {
  if (points.size() < 4 || !detail::usable_width(style.width)) return;
  const Rgba c = rgba(style.color);
  batch_.set_line_width(style.width);
  detail::for_each_finite_run(points, [&](std::span<const float> run) {
    // Steps by one point and joins it to the next: a run of 4 points (8 floats) gives 3 lines.
    for (std::size_t i = 0; i + 3 < run.size(); i += 2)
      batch_.add_line(run[i], run[i + 1], run[i + 2], run[i + 3], c);
  });
}

void GpuSceneCanvas::fill_triangle_strip(std::span<const float> points,
                                         std::span<const Color> colors) {
  const std::size_t n = points.size() / 2;
  if (n < 3) return;
  const auto color_at = [&](std::size_t j) {
    // Vertices beyond the end of the colour list become transparent black, so a short list fades
    // out instead of being read past its end.
    return j < colors.size() ? rgba(colors[j]) : Rgba{0, 0, 0, 0};
  };
  for (std::size_t i = 0; i + 2 < n; ++i) {
    const float* p = points.data() + 2 * i;
    // Drops just the triangles that touch the bad point; the strip goes on after it.
    if (!finite(p[0], p[1], p[2], p[3], p[4], p[5])) continue;
    batch_.add_tri(p[0], p[1], p[2], p[3], p[4], p[5], color_at(i), color_at(i + 1),
                   color_at(i + 2));
  }
}

}  // namespace ostrev::render
