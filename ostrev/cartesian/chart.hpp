// A line chart: series over visible ranges, axes with nice ticks, and an
// optional cache of projected pixels shared between the descriptions of
// successive frames, so that a pure pan shifts the cached polylines instead of
// projecting again.
//
// The cache key sees the data only through each buffer's `version` and point
// count, and the ranges only through their spans: a buffer rebuilt from
// scratch with the same number of points (version back to 0) can show a stale
// curve. Callers that rebuild their buffers every frame attach no cache.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mirvane/scene/scene.hpp"
#include "mirvane/view/view.hpp"
#include "ostrev/cartesian/axes.hpp"
#include "ostrev/cartesian/coords.hpp"
#include "ostrev/cartesian/series.hpp"
#include "ostrev/core/data.hpp"
#include "ostrev/render/canvas.hpp"
#include "ostrev/render/mirvane_backend.hpp"

namespace ostrev::cartesian {

struct ChartSeriesItem {
  core::DataBuffer buffer;
  std::optional<std::string> name;  // never drawn
  render::StrokeStyle style;
};

struct ChartCache {
  std::vector<std::vector<float>> projected;  // pixels of each series at the last rebuild
  std::uint64_t key = 0;
  double x_min_at_build = 0.0, y_min_at_build = 0.0;
  std::uint64_t blits = 0;     // pan repaints since the last rebuild
  std::uint64_t rebuilds = 0;  // since creation
  // Cleared while a rebuild runs, so a rebuild cut short is redone.
  bool valid = false;

  // Empties `projected` and zeroes everything else: the next paint rebuilds.
  void invalidate() noexcept;
};

// The mutex is taken only inside the painter, on the UI thread.
struct ChartCacheCell {
  std::mutex mutex;
  ChartCache cache;
};
using SharedChartCache = std::shared_ptr<ChartCacheCell>;

SharedChartCache chart_cache();

struct ChartView {
  std::vector<ChartSeriesItem> series;
  ChartViewport viewport;
  render::Color axis_color;
  AxisStyle axis_style;
  SharedChartCache cache;  // none when null
  std::optional<render::Color> background;
  float margin_top = 0.0f, margin_right = 0.0f, margin_bottom = 0.0f, margin_left = 0.0f;

  ChartView add_series(core::DataBuffer buffer, render::StrokeStyle style) &&;
  ChartView with_cache(SharedChartCache c) &&;

  // The painter: draws the chart into the node rectangle `rect`.
  void paint(mirvane::scene::Scene& scene, render::mirvane_backend::TextPainter* text,
             const ChartRect& rect) const;

  // A node of 100 % width and height of its parent whose painter draws the
  // chart (labels through the typesetter); nothing else.
  template <mirvane::view::Message Msg>
  mirvane::view::View<Msg> view() &&;
};

template <mirvane::view::Message Msg>
mirvane::view::View<Msg> ChartView::view() && {
  using platform::flexlayout::Length;
  auto chart = std::make_shared<const ChartView>(std::move(*this));
  mirvane::view::View<Msg> v;
  v.fields.style.size = {Length::percent(100), Length::percent(100)};
  return std::move(v).paint_with([chart](mirvane::scene::Scene& scene,
                                         mirvane::text::TypesetterParley& ts,
                                         mirvane::view::PaintRect r) {
    render::mirvane_backend::TypesetterText text(ts);
    chart->paint(scene, &text, {r.x, r.y, r.w, r.h});
  });
}

// Axis colour (0.6, 0.6, 0.65, 0.8), default axis sizes, no background or
// cache, margins 8, 8, 24, 32 (top, right, bottom, left).
ChartView simple_chart_view(core::DataBuffer buffer, ChartViewport viewport,
                            render::StrokeStyle style);

// The cache key: SipHash-1-3 of the plot rectangle, the two spans, and each
// series' version, point count, line width and colour.
std::uint64_t structural_hash(const ChartRect& plot, const ChartViewport& viewport,
                              std::span<const ChartSeriesItem> series);

// Projects and strokes every series. With a cache (whose lock the caller
// holds) the projections are kept under `key`.
void rebuild_and_paint(render::Canvas& canvas, const CoordinateSystem& cs,
                       std::span<const ChartSeriesItem> series, ChartCache* cache,
                       std::uint64_t key);

// Strokes the cached projections shifted by the pan since the last rebuild
// (the caller holds the cache's lock).
void pan_blit_paint(render::Canvas& canvas, const CoordinateSystem& cs,
                    std::span<const ChartSeriesItem> series, ChartCache& cache);

}  // namespace ostrev::cartesian
