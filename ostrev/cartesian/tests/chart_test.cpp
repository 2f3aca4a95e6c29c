/*
 * Checks whole charts through the scene they paint, by counting path coordinates, reading replayed
 * pixels and looking at the cache counters. Paths of the axes and the curve end up in one list, so
 * the tests subtract the count from axes_coords to get the curve alone. Where both cached paths
 * matter, a chart is painted twice unchanged: the first pass rebuilds and the second shifts.
 */
#include "ostrev/cartesian/chart.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "mirvane/scene/fingerprint.hpp"
#include "mirvane/scene/replay.hpp"
#include "ostrev/render/mirvane_backend.hpp"

namespace ostrev::cartesian {
namespace {

namespace scene = mirvane::scene;
using render::mirvane_backend::SceneCanvas;

// The x of each point is its index, so a range of 0 to n - 1 shows the whole curve.
core::DataBuffer sine(std::size_t n) {
  auto b = core::DataBuffer::with_capacity(n);
  for (std::size_t i = 0; i < n; ++i)
    b.push(static_cast<float>(i), std::sin(static_cast<float>(i) * 0.003f));
  return b;
}

const render::StrokeStyle BLUE{{0, 0, 1, 1}, 2};

// The path coordinates that the axes alone add for this chart.
std::size_t axes_coords(const ChartView& v, const ChartRect& r) {
  scene::Scene s;
  SceneCanvas c(s);
  // This repeats the plot computation of ChartView::paint, and the tick counts 8 and 6 below do
  // the same; if they drift apart, the subtraction no longer isolates the curve.
  const ChartRect plot{r.x + v.margin_left, r.y + v.margin_top,
                       std::max(r.width - v.margin_left - v.margin_right, 1.0f),
                       std::max(r.height - v.margin_top - v.margin_bottom, 1.0f)};
  paint_axes(c, {v.viewport, plot}, v.viewport, v.axis_color, v.axis_style, 8, 6);
  return scene::coords_de_paths(s).size();
}

TEST(ChartView, DiezMilPuntosEnDoscientosPixelesSonSeiscientos) {
  const auto v = simple_chart_view(sine(10'000), {0, 9999, -1, 1}, BLUE);
  const ChartRect r{0, 0, 240, 140};  // plot 200 wide
  scene::Scene s;
  v.paint(s, nullptr, r);
  const auto coords = scene::coords_de_paths(s);
  // The plot is 240 - 32 - 8 = 200 pixels wide, so the target is 600 points, or 1200 coordinates.
  EXPECT_EQ(coords.size() - axes_coords(v, r), 1200u);
  for (const float f : coords) ASSERT_TRUE(std::isfinite(f));
}

TEST(ChartView, PixelesDeLaCurvaYDelFondo) {
  auto b = core::DataBuffer::from_interleaved({0, 0.5f, 1, 0.5f});
  auto v = simple_chart_view(std::move(b), {0, 1, 0, 1}, BLUE);
  v.background = render::Color{1, 1, 0, 1};
  scene::Scene s;
  v.paint(s, nullptr, {0, 0, 140, 132});  // plot (32, 8, 100, 100)
  scene::Replayer rep;
  ASSERT_TRUE(rep.render(s, 140, 132, {1, 1, 1, 1}));
  // The value 0.5 lies halfway up the plot, at 8 + 100 - 50 = 58, so this pixel is on the blue
  // line; the next one, 28 pixels higher, shows the background.
  EXPECT_EQ(rep.rgba(80, 58), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(rep.rgba(80, 30), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
}

TEST(ChartView, PanSoloDesplazaYNuevoYMaxReconstruye) {
  auto cache = chart_cache();
  const auto draw = [&](ChartViewport vp) {
    // Each call builds a new buffer, but the same pushes give it the same version and length, so
    // the key still matches.
    auto v = simple_chart_view(sine(1000), vp, BLUE).with_cache(cache);
    scene::Scene s;
    v.paint(s, nullptr, {0, 0, 240, 140});
    return scene::coords_de_paths(s);
  };
  const auto a = draw({0, 999, -1, 1});
  EXPECT_EQ(cache->cache.rebuilds, 1u);
  EXPECT_EQ(cache->cache.blits, 0u);
  const auto b = draw({100, 1099, -1, 1});  // pan x by 100 data = 20.02 px
  EXPECT_EQ(cache->cache.rebuilds, 1u);
  EXPECT_EQ(cache->cache.blits, 1u);
  // The curve is the last path: its points moved left, y unchanged.
  ASSERT_GE(a.size(), 4u);
  EXPECT_NEAR(b[b.size() - 2], a[a.size() - 2] - 200.0f * 100 / 999, 1e-3);
  EXPECT_FLOAT_EQ(b.back(), a.back());
  // The y span grows from 2 to 3, which changes the key and forces a rebuild; that also sets blits
  // back to 0.
  draw({0, 999, -1, 2});
  EXPECT_EQ(cache->cache.rebuilds, 2u);
  EXPECT_EQ(cache->cache.blits, 0u);
  cache->cache.invalidate();
  EXPECT_FALSE(cache->cache.valid);
  EXPECT_TRUE(cache->cache.projected.empty());
  draw({0, 999, -1, 2});
  // Invalidating reset the counter, so this reads 1 and not 3.
  EXPECT_EQ(cache->cache.rebuilds, 1u);
}

TEST(ChartView, VentanaMasEstrechaQueLosMargenes) {
  auto v = simple_chart_view(sine(10), {0, 9, -1, 1}, BLUE);
  scene::Scene s;
  // The margins exceed the 10-pixel window, so both plot sides are raised to 1 pixel.
  v.paint(s, nullptr, {0, 0, 10, 10});
  for (const float f : scene::coords_de_paths(s)) ASSERT_TRUE(std::isfinite(f));
  std::vector<float> out;
  LineSeries(v.series[0].buffer, BLUE).compute_projected({v.viewport, {32, 8, 1, 1}}, out);
  // One pixel of width gives a target of three, fewer than the ten points, so the reduction runs.
  EXPECT_EQ(out.size(), 2u * 3);  // three points for the 1-pixel plot
}

TEST(ChartView, SpanCeroDibujaSoloLosEjes) {
  // A knob whose minimum equals its maximum: x span 0.
  auto v = simple_chart_view(core::DataBuffer::from_interleaved({2, 0, 2, 1}), {2, 2, 0, 1}, BLUE);
  v = std::move(v).with_cache(chart_cache());
  const ChartRect r{0, 0, 240, 140};
  // In the rebuild the x scale is 200 / 0, infinite, and multiplying it by 2 - 2 gives NaN; in the
  // blit the offset is 0 / 0. Neither may reach the scene.
  for (int i = 0; i < 2; ++i) {  // rebuild, then blit
    scene::Scene s;
    v.paint(s, nullptr, r);
    const auto coords = scene::coords_de_paths(s);
    for (const float f : coords) ASSERT_TRUE(std::isfinite(f));
    EXPECT_EQ(coords.size(), axes_coords(v, r));
  }
}

TEST(ChartView, SinSeriesNiFondoNoDibujaMasQueEjes) {
  ChartView v;
  v.viewport = {0, 1, 0, 1};
  v.margin_left = 0;
  scene::Scene s;
  // Even an empty rectangle leaves a plot of 1 by 1 pixel, so the axes are still painted.
  v.paint(s, nullptr, {0, 0, 0, 0});
  EXPECT_EQ(scene::coords_de_paths(s).size(), axes_coords(v, {0, 0, 0, 0}));
}

TEST(ChartView, RangosYRectangulosHostilesNoMetenNoFinitos) {
  constexpr double NaNd = std::numeric_limits<double>::quiet_NaN();
  constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
  // The cases are NaN ends, a span that overflows to infinity, ends beyond the float range,
  // reversed ranges, and a span of 1e-300 that becomes 0 when narrowed to f32.
  const ChartViewport rangos[] = {{NaNd, 1, 0, 1},
                                  {0, 1, NaNd, NaNd},
                                  {-DBL_MAX, DBL_MAX, 0, 1},
                                  {1e300, 2e300, -DBL_MAX, DBL_MAX},
                                  {1, 0, 1, 0},
                                  {0, 1e-300, 0, 1}};
  for (const auto& vp : rangos) {
    for (const ChartRect r : {ChartRect{0, 0, 240, 140}, ChartRect{NaNf, 0, 240, 140},
                              ChartRect{0, 0, std::numeric_limits<float>::infinity(), 140}}) {
      // The second point has a NaN y and the last a NaN x, so bad data meets each bad range and
      // rectangle.
      auto b = core::DataBuffer::from_interleaved({0, 0, 1, NaNf, 2, 1, NaNf, 3});
      // A fresh cache for each combination makes the first pass a rebuild. Keys are hashed from
      // bit patterns, so even one built from NaN can match on the second pass.
      auto v = simple_chart_view(std::move(b), vp, BLUE).with_cache(chart_cache());
      for (int i = 0; i < 2; ++i) {
        scene::Scene s;
        v.paint(s, nullptr, r);
        for (const float f : scene::coords_de_paths(s))
          ASSERT_TRUE(std::isfinite(f)) << vp.x_min << " " << vp.y_min << " " << r.x;
      }
    }
  }
}

}  // namespace
}  // namespace ostrev::cartesian

namespace ostrev::cartesian {
namespace {

// Serves only as the message type that view() needs as its template argument.
struct TestMsg {
  int n = 0;
};

TEST(ChartView, VistaDeTodoElPadreConSuPintor) {
  auto v = simple_chart_view(sine(10), {0, 9, -1, 1}, BLUE).view<TestMsg>();
  using platform::flexlayout::Length;
  EXPECT_EQ(v.fields.style.size.width, Length::percent(100));
  EXPECT_EQ(v.fields.style.size.height, Length::percent(100));
  EXPECT_TRUE(v.fields.paint_with);
  EXPECT_TRUE(v.fields.children.empty());
  // The node's own background stays unset, since a chart background is drawn by the painter.
  EXPECT_FALSE(v.fields.background);
}

}  // namespace
}  // namespace ostrev::cartesian
