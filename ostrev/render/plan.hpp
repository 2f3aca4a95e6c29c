// A canvas that records its calls, for tests and for replaying a chart later:
// each call becomes a `RenderCmd` that owns copies of its arguments, so a plan
// outlives the slices it was recorded from.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ostrev/render/canvas.hpp"

namespace ostrev::render {

namespace cmd {
struct PushClip {
  ChartRect rect;
  friend bool operator==(const PushClip&, const PushClip&) = default;
};
struct PopClip {
  friend bool operator==(const PopClip&, const PopClip&) = default;
};
struct FillRect {
  ChartRect rect;
  Color color;
  friend bool operator==(const FillRect&, const FillRect&) = default;
};
struct StrokeRect {
  ChartRect rect;
  StrokeStyle style;
  friend bool operator==(const StrokeRect&, const StrokeRect&) = default;
};
struct StrokeLine {
  float x0, y0, x1, y1;
  StrokeStyle style;
  friend bool operator==(const StrokeLine&, const StrokeLine&) = default;
};
struct StrokePolyline {
  std::vector<float> points;
  StrokeStyle style;
  friend bool operator==(const StrokePolyline&, const StrokePolyline&) = default;
};
struct FillTriangleStrip {
  std::vector<float> points;
  std::vector<Color> colors;
  friend bool operator==(const FillTriangleStrip&, const FillTriangleStrip&) = default;
};
struct DrawText {
  float x, y;
  std::string text;
  Color color;
  float size;
  friend bool operator==(const DrawText&, const DrawText&) = default;
};
}  // namespace cmd

using RenderCmd =
    std::variant<cmd::PushClip, cmd::PopClip, cmd::FillRect, cmd::StrokeRect, cmd::StrokeLine,
                 cmd::StrokePolyline, cmd::FillTriangleStrip, cmd::DrawText>;

struct RenderPlan {
  std::vector<RenderCmd> cmds;
  void push(RenderCmd c) { cmds.push_back(std::move(c)); }
};

// Records every call as given (no quantisation, no filtering) and draws
// nothing.
class PlanRecorder final : public Canvas {
 public:
  const RenderPlan& plan() const noexcept { return plan_; }
  RenderPlan take() noexcept { return std::move(plan_); }

  void push_clip(const ChartRect& rect) override;
  void pop_clip() override;
  void fill_rect(const ChartRect& rect, const Color& color) override;
  void stroke_rect(const ChartRect& rect, const StrokeStyle& style) override;
  void stroke_line(float x0, float y0, float x1, float y1, const StrokeStyle& style) override;
  void stroke_polyline(std::span<const float> points, const StrokeStyle& style) override;
  void fill_triangle_strip(std::span<const float> points, std::span<const Color> colors) override;
  void draw_text(float x, float y, std::string_view text, const Color& color, float size) override;

 private:
  RenderPlan plan_;
};

}  // namespace ostrev::render
