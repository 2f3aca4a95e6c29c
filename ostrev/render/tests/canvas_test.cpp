/*
 * Checks colour quantisation at its edges and the recorder's promise to keep every call unchanged
 * and in order. The recorder test makes one call of each kind and compares the whole plan with a
 * list written by hand.
 */
#include "ostrev/render/canvas.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "ostrev/render/plan.hpp"

namespace ostrev::render {
namespace {

TEST(Quantize, OchoBits) {
  struct Case {
    float in, out;
  };
  // Covers both sides of the range, its two ends, a rounded half and the non-finite inputs: NaN
  // goes to 0, while the infinities clamp like other values out of range.
  const Case cases[] = {{1.2f, 1.0f},
                        {-0.1f, 0.0f},
                        {0.5f, 128.0f / 255.0f},
                        {1.0f, 1.0f},
                        {0.0f, 0.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                        {std::numeric_limits<float>::infinity(), 1.0f},
                        {-std::numeric_limits<float>::infinity(), 0.0f}};
  for (const auto& c : cases) EXPECT_EQ(quantize_component(c.in), c.out) << c.in;
  EXPECT_EQ(quantize({1.2f, -0.1f, 0.5f, 1}), (Color{1, 0, 128.0f / 255.0f, 1}));
}

TEST(PlanRecorder, GrabaCadaLlamadaConCopias) {
  PlanRecorder rec;
  {
    // These buffers die with the inner block, before the plan is compared, so a command that
    // merely pointed at them would be left dangling.
    std::vector<float> pts{1, 2, 3};  // trailing odd element kept as given
    std::vector<Color> cols{{1, 0, 0, 1}};
    std::string texto = "";
    rec.push_clip({0, 0, 5, 5});
    rec.fill_rect({1, 2, 3, 4}, {0.1f, 0.2f, 0.3f, 0.4f});
    rec.stroke_rect({1, 2, 3, 4}, {{1, 1, 1, 1}, 2});
    rec.stroke_line(0, 1, 2, 3, {{0, 0, 0, 1}, 1});
    rec.stroke_polyline(pts, {{0, 0, 0, 1}, 1.5f});
    rec.fill_triangle_strip(pts, cols);
    rec.draw_text(4, 5, texto, {0, 0, 0, 1}, 10);
    rec.pop_clip();
  }
  const std::vector<RenderCmd> expected{
      cmd::PushClip{{0, 0, 5, 5}},
      cmd::FillRect{{1, 2, 3, 4}, {0.1f, 0.2f, 0.3f, 0.4f}},
      cmd::StrokeRect{{1, 2, 3, 4}, {{1, 1, 1, 1}, 2}},
      cmd::StrokeLine{0, 1, 2, 3, {{0, 0, 0, 1}, 1}},
      cmd::StrokePolyline{{1, 2, 3}, {{0, 0, 0, 1}, 1.5f}},
      cmd::FillTriangleStrip{{1, 2, 3}, {{1, 0, 0, 1}}},
      cmd::DrawText{4, 5, "", {0, 0, 0, 1}, 10},
      cmd::PopClip{},
  };
  EXPECT_EQ(rec.plan().cmds, expected);
  // take() moves the plan out of the recorder, so it comes after the last look at plan().
  EXPECT_EQ(rec.take().cmds.size(), 8u);
}

}  // namespace
}  // namespace ostrev::render
