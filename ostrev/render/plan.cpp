#include "ostrev/render/plan.hpp"

namespace ostrev::render {

void PlanRecorder::push_clip(const ChartRect& rect) { plan_.push(cmd::PushClip{rect}); }
void PlanRecorder::pop_clip() { plan_.push(cmd::PopClip{}); }
void PlanRecorder::fill_rect(const ChartRect& rect, const Color& color) {
  plan_.push(cmd::FillRect{rect, color});
}
void PlanRecorder::stroke_rect(const ChartRect& rect, const StrokeStyle& style) {
  plan_.push(cmd::StrokeRect{rect, style});
}
void PlanRecorder::stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) {
  plan_.push(cmd::StrokeLine{x0, y0, x1, y1, style});
}
void PlanRecorder::stroke_polyline(std::span<const float> points, const StrokeStyle& style) {
  plan_.push(cmd::StrokePolyline{{points.begin(), points.end()}, style});
}
void PlanRecorder::fill_triangle_strip(std::span<const float> points,
                                       std::span<const Color> colors) {
  plan_.push(
      cmd::FillTriangleStrip{{points.begin(), points.end()}, {colors.begin(), colors.end()}});
}
void PlanRecorder::draw_text(float x, float y, std::string_view text, const Color& color,
                             float size) {
  plan_.push(cmd::DrawText{x, y, std::string(text), color, size});
}

}  // namespace ostrev::render
