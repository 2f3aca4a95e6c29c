/*
 * Stores each canvas call as one command at the end of the plan, in call order. Arguments are
 * taken as they come, so non-finite values and odd point lists are kept for whoever reads the
 * plan.
 */
#include "ostrev/render/plan.hpp"

namespace ostrev::render {

namespace {

// Constructs the command in place: a temporary variant trips a false
// uninitialised-use warning of g++ 12 at -O2.
template <class T>
void record(RenderPlan& plan, T c) {
  plan.cmds.emplace_back(std::in_place_type<T>, std::move(c));
}

// The span only views the caller's buffer; the vector gives the command its own storage.
std::vector<float> copy(std::span<const float> s) { return {s.begin(), s.end()}; }

}  // namespace

// Clips are recorded here although the scene and GPU canvases ignore them.
void PlanRecorder::push_clip(const ChartRect& rect) { record(plan_, cmd::PushClip{rect}); }
void PlanRecorder::pop_clip() { record(plan_, cmd::PopClip{}); }
void PlanRecorder::fill_rect(const ChartRect& rect, const Color& color) {
  record(plan_, cmd::FillRect{rect, color});
}
void PlanRecorder::stroke_rect(const ChartRect& rect, const StrokeStyle& style) {
  record(plan_, cmd::StrokeRect{rect, style});
}
void PlanRecorder::stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) {
  record(plan_, cmd::StrokeLine{x0, y0, x1, y1, style});
}
void PlanRecorder::stroke_polyline(std::span<const float> points, const StrokeStyle& style) {
  record(plan_, cmd::StrokePolyline{copy(points), style});
}
void PlanRecorder::fill_triangle_strip(std::span<const float> points,
                                       std::span<const Color> colors) {
  // Points and colours are copied separately, and their counts need not match.
  record(plan_, cmd::FillTriangleStrip{copy(points), {colors.begin(), colors.end()}});
}
void PlanRecorder::draw_text(float x, float y, std::string_view text, const Color& color,
                             float size) {
  record(plan_, cmd::DrawText{x, y, std::string(text), color, size});
}

}  // namespace ostrev::render
