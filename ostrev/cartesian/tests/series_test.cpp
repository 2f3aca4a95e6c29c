/*
 * Checks how data coordinates become pixels and what a line series makes of them. The first two
 * tests pin the building blocks, projection and zoom. The rest build a DataBuffer, wrap it in a
 * LineSeries and look at the projected floats, the recorded draw commands or the point found under
 * a pixel. Expected values are pixel positions worked out from the small ranges given, with y
 * growing downwards.
 */
#include "ostrev/cartesian/series.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrev/render/plan.hpp"

namespace ostrev::cartesian {
namespace {

namespace cmd = render::cmd;
const render::StrokeStyle STYLE{{0, 0, 1, 1}, 1.5f};

core::DataBuffer ramp(std::size_t n) {
  auto b = core::DataBuffer::with_capacity(n);
  for (std::size_t i = 0; i < n; ++i)
    b.push(static_cast<float>(i), std::sin(static_cast<float>(i) * 0.01f));
  return b;
}

// With x range 0..10 on 100 pixels from 10, x = 5 lands at 60; y = 0.5 lands at 45, the middle of
// 20..70. The leading -1 shows that output is appended, and the unpaired 99 is dropped.
TEST(CoordinateSystem, ProyectaYInvierteY) {
  const CoordinateSystem cs{{0, 10, 0, 1}, {10, 20, 100, 50}};
  std::vector<float> out{-1};
  const float data[] = {0, 0, 10, 1, 5, 0.5f, 99};
  cs.project_buffer(data, out);
  EXPECT_EQ(out, (std::vector<float>{-1, 10, 70, 110, 20, 60, 45}));
}

TEST(ChartViewport, ZoomUniformeConservaElAncla) {
  ChartViewport vp{0, 10, -1, 1};
  vp.zoom_uniform(0.5, 0.2, 1.0);
  EXPECT_EQ(vp, (ChartViewport{1, 6, 0, 1}));
}

TEST(LineSeries, TresPuntosPorPixel) {
  const auto b = ramp(10'000);
  const CoordinateSystem cs{{0, 9999, -1, 1}, {0, 0, 200, 100}};
  std::vector<float> out;
  LineSeries(b, STYLE).compute_projected(cs, out);
  // 200 pixels × 3 points × 2 floats. The later sizes also show that each call replaces what `out`
  // held.
  EXPECT_EQ(out.size(), 1200u);
  LineSeries(b, STYLE, 50).compute_projected(cs, out);
  EXPECT_EQ(out.size(), 100u);
  for (const std::size_t no_reduction : {0u, 2u, 10'000u}) {
    LineSeries(b, STYLE, no_reduction).compute_projected(cs, out);
    EXPECT_EQ(out.size(), 20'000u) << no_reduction;
  }
  // Three points per pixel of this width exceeds the float range, and the series must then keep
  // its 10'000 points.
  const CoordinateSystem ancho{{0, 9999, -1, 1}, {0, 0, std::numeric_limits<float>::max(), 100}};
  LineSeries(b, STYLE).compute_projected(ancho, out);
  EXPECT_EQ(out.size(), 20'000u);
}

TEST(LineSeries, UnPuntoNoDibujaNada) {
  core::DataBuffer b;
  b.push(1, 1);
  render::PlanRecorder rec;
  std::vector<float> scratch;
  const CoordinateSystem cs{{0, 2, 0, 2}, {0, 0, 10, 10}};
  SeriesContext ctx{scratch, cs};
  LineSeries(b, STYLE).paint(ctx, rec);
  EXPECT_TRUE(rec.plan().cmds.empty());
  b.push(2, 2);
  LineSeries(b, STYLE).paint(ctx, rec);
  EXPECT_EQ(rec.plan().cmds,
            (std::vector<render::RenderCmd>{cmd::StrokePolyline{{5, 5, 10, 0}, STYLE}}));
}

TEST(LineSeries, HitTest) {
  // The points project to (0, 100), (100, 0), (200, 100) and (300, 0). A hit needs a nearby point,
  // not the line: (150, 50) lies on a segment and misses. (104, 5), about 6.4 pixels off, hits,
  // while (100, 9) does not.
  const auto b = core::DataBuffer::from_interleaved({0, 0, 1, 1, 2, 0, 3, 1});
  const CoordinateSystem cs{{0, 3, 0, 1}, {0, 0, 300, 100}};
  const LineSeries s(b, STYLE);
  struct Case {
    float x, y;
    std::optional<std::size_t> hit;
  };
  const Case cases[] = {{100, 0, 1},
                        {104, 5, 1},
                        {150, 50, std::nullopt},
                        {-50, 100, std::nullopt},
                        {-5, 100, 0},
                        {2, 98, 0},
                        {400, 0, std::nullopt},
                        {300, 0, 3},
                        {201, 97, 2},
                        {100, 9, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(s.hit_test(c.x, c.y, cs), c.hit) << c.x << "," << c.y;
  // A single point draws no line, so it cannot be hit even at its exact pixel.
  const auto uno = core::DataBuffer::from_interleaved({0, 0});
  EXPECT_EQ(LineSeries(uno, STYLE).hit_test(0, 100, cs), std::nullopt);
}

}  // namespace
}  // namespace ostrev::cartesian
