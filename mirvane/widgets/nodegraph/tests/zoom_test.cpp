/*
 * Checks the node graph's zoom arithmetic: a step by a delta, a zoom about the canvas centre, and
 * a fit of all nodes into the canvas. Ordinary results are held between 0.25 and 4, while a NaN
 * delta or target zoom hands back what came in. The tests share only two constants and the `node`
 * helper, so they can run in any order.
 */
#include "mirvane/widgets/nodegraph/zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace mirvane::widgets::nodegraph {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST(ZoomStep, TableOfSteps) {
  struct Case {
    float zoom, delta, want;
  } cases[] = {
      {1.0f, 0.0f, 1.0f},
      {4.0f, -10.0f, 4.0f},   // already at the top
      {0.3f, 100.0f, 0.25f},  // out past the bottom
      {1.0f, 1.0f, std::exp(-0.1f)},
      {1.0f, -1.0f, std::exp(0.1f)},
      {1.0f, 1e30f, 0.25f},
      {1.0f, -1e30f, 4.0f},
      {1.0f, inf, 0.25f},
      {1.0f, -inf, 4.0f},
      {0.0f, -inf, 0.25f},  // 0 × ∞ is no number: the bottom
      {nan, 1.0f, 0.25f},
  };
  // The factor is exp(-delta / 10), so a positive delta zooms out: from 1, a delta of 1 gives
  // about 0.905. The streamed delta tells which row failed.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(zoom_step(c.zoom, c.delta), c.want) << c.delta;
}

TEST(ZoomStep, NaNDeltaLeavesTheZoom) {
  EXPECT_EQ(zoom_step(1.7f, nan), 1.7f);
  // 9 lies above the top of 4 and still comes back unchanged: a NaN delta brings no clamp.
  EXPECT_EQ(zoom_step(9.0f, nan), 9.0f);
}

TEST(ZoomAtCenter, KeepsTheCentredPoint) {
  const ViewState v{{100.0f, -40.0f}, 1.5f};
  // The same zoom: the same pan.
  const ViewState same = zoom_at_center(v, 1.5f, 1200, 800);
  EXPECT_FLOAT_EQ(same.pan.x, 100.0f);
  EXPECT_FLOAT_EQ(same.pan.y, -40.0f);
  EXPECT_EQ(same.zoom, 1.5f);
  // The graph point under (600, 400) stays there.
  const ViewState z = zoom_at_center(v, 3.0f, 1200, 800);
  // Undoing the pan, then the zoom, gives the graph point: (600 - 100) / 1.5 ≈ 333.3, which at
  // zoom 3 needs a pan of 600 - 1000 = -400.
  const float gx = (600.0f - v.pan.x) / v.zoom;
  const float gy = (400.0f - v.pan.y) / v.zoom;
  EXPECT_NEAR(gx * z.zoom + z.pan.x, 600.0f, 1e-3f);
  EXPECT_NEAR(gy * z.zoom + z.pan.y, 400.0f, 1e-3f);
  // Clamped.
  EXPECT_EQ(zoom_at_center(v, 10.0f, 1200, 800).zoom, 4.0f);
  EXPECT_EQ(zoom_at_center(v, 0.0f, 1200, 800).zoom, 0.25f);
}

TEST(ZoomAtCenter, ZeroZoomDividesByTheSmallest) {
  const ViewState v{{0.0f, 0.0f}, 0.0f};
  const ViewState z = zoom_at_center(v, 1.0f, 1200, 800);
  // The divisor has the value of `MIN_ZOOM`, so the pan becomes huge, about -5e9, yet stays
  // finite.
  EXPECT_FLOAT_EQ(z.pan.x, 600.0f - 600.0f / 1.1920929e-7f);
  EXPECT_TRUE(std::isfinite(z.pan.y));
  // A pan on the centre stays there at any zoom.
  const ViewState c = zoom_at_center({{600.0f, 400.0f}, 0.0f}, 2.0f, 1200, 800);
  EXPECT_EQ(c.pan, (Vec2f{600.0f, 400.0f}));
}

TEST(ZoomAtCenter, NaNZoomLeavesTheView) {
  const ViewState v{{3.0f, 4.0f}, 2.0f};
  EXPECT_EQ(zoom_at_center(v, nan, 1200, 800), v);
}

// Pin labels are fillers, since a box's height depends only on their number.
NodeSpec node(float x, float y, std::size_t ins = 0, std::size_t outs = 0) {
  NodeSpec n;
  n.x = x;
  n.y = y;
  n.inputs.assign(ins, "i");
  n.outputs.assign(outs, "o");
  return n;
}

TEST(FitToView, PinlessBoxFitsAtTheTopZoomCentred) {
  const std::vector<NodeSpec> one{node(0, 0)};
  const ViewState v = fit_to_view(one, NodegraphMetrics{}, 1200, 800);
  // The box alone would allow min(1200 / 190, 800 / 46) × 0.9 ≈ 5.7, so the clamp to 4 decides.
  EXPECT_EQ(v.zoom, 4.0f);
  // The 190 × 46 box's centre lands on (600, 400).
  EXPECT_FLOAT_EQ(95.0f * v.zoom + v.pan.x, 600.0f);
  EXPECT_FLOAT_EQ(23.0f * v.zoom + v.pan.y, 400.0f);
}

TEST(FitToView, FramesAllNodes) {
  const std::vector<NodeSpec> nodes{node(0, 0), node(1000, 500, 2, 1)};
  const NodegraphMetrics m;
  const ViewState v = fit_to_view(nodes, m, 1200, 800);
  // Extent 1190 × 564: the second node is 22 + 2 × 18 + 6 tall.
  EXPECT_FLOAT_EQ(v.zoom, std::min(1200.0f / 1190.0f, 800.0f / 564.0f) * 0.9f);
  // 595 and 282 are half the extent, whose middle must land on the canvas centre.
  EXPECT_NEAR(595.0f * v.zoom + v.pan.x, 600.0f, 1e-3f);
  EXPECT_NEAR(282.0f * v.zoom + v.pan.y, 400.0f, 1e-3f);
}

TEST(FitToView, ZeroWidthNodesStayFinite) {
  NodegraphMetrics m;
  m.node_width = 0;
  const std::vector<NodeSpec> nodes{node(5, 0), node(5, 300)};
  const ViewState v = fit_to_view(nodes, m, 1200, 800);
  EXPECT_TRUE(std::isfinite(v.zoom));
  EXPECT_TRUE(std::isfinite(v.pan.x));
  // A zero-width extent counts as 1, which keeps the division finite; the height, 300 + 46 = 346,
  // then decides, for about 2.08.
  EXPECT_FLOAT_EQ(v.zoom, std::min(1200.0f / 1.0f, 800.0f / 346.0f) * 0.9f);
}

TEST(FitToView, NoNodesOrNoViewport) {
  const ViewState none{{0, 0}, 1};
  const std::vector<NodeSpec> one{node(10, 10)};
  EXPECT_EQ(fit_to_view({}, NodegraphMetrics{}, 1200, 800), none);
  for (auto [w, h] : {std::pair{0.0f, 800.0f}, {1200.0f, -1.0f}, {nan, 800.0f}})
    EXPECT_EQ(fit_to_view(one, NodegraphMetrics{}, w, h), none) << w << " " << h;
  // Nodes that are not anywhere are not framed.
  const std::vector<NodeSpec> lost{node(nan, 0), node(inf, 3)};
  EXPECT_EQ(fit_to_view(lost, NodegraphMetrics{}, 1200, 800), none);
  const std::vector<NodeSpec> mixed{node(nan, 0), node(0, 0)};
  EXPECT_EQ(fit_to_view(mixed, NodegraphMetrics{}, 1200, 800),
            fit_to_view(std::vector<NodeSpec>{node(0, 0)}, NodegraphMetrics{}, 1200, 800));
}

}  // namespace
}  // namespace mirvane::widgets::nodegraph
