/*
 * Paints a line chart and decides at each paint whether cached pixel polylines can be shifted or
 * must be projected again. The painter cuts the plot rectangle out of the node by the margins,
 * draws background and axes, then hashes the chart into a key. The key holds the spans of the
 * ranges and not their ends, so a pan leaves it unchanged. The shift is then found from the minima
 * stored at the last rebuild, and the cache's mutex is held while its contents are used.
 */
#include "ostrev/cartesian/chart.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ostrev/cartesian/hash.hpp"
#include "ostrev/cartesian/narrow_p.hpp"

namespace ostrev::cartesian {

void ChartCache::invalidate() noexcept {
  for (auto& p : projected) p.clear();
  projected.clear();
  key = 0;
  x_min_at_build = 0.0;
  y_min_at_build = 0.0;
  blits = 0;
  // The rebuild count restarts as well, so the next cached paint brings it to 1.
  rebuilds = 0;
  valid = false;
}

SharedChartCache chart_cache() { return std::make_shared<ChartCacheCell>(); }

// Consumes the view and moves it back out, so calls chain on a temporary. Series are stroked in
// the order they were added.
ChartView ChartView::add_series(core::DataBuffer buffer, render::StrokeStyle style) && {
  series.push_back({std::move(buffer), std::nullopt, style});
  return std::move(*this);
}

ChartView ChartView::with_cache(SharedChartCache c) && {
  cache = std::move(c);
  return std::move(*this);
}

ChartView simple_chart_view(core::DataBuffer buffer, ChartViewport viewport,
                            render::StrokeStyle style) {
  ChartView v;
  v.viewport = viewport;
  v.axis_color = {0.6f, 0.6f, 0.65f, 0.8f};
  v.axis_style = {4, 1, 1, 10, 4, 8};
  v.margin_top = 8;
  v.margin_right = 8;
  v.margin_bottom = 24;
  v.margin_left = 32;
  return std::move(v).add_series(std::move(buffer), style);
}

namespace {

class Bytes {
 public:
  explicit Bytes(std::size_t reserve) { b_.reserve(reserve); }
  void u32(std::uint32_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  // The bit pattern is hashed, so 0.0 and -0.0 give different keys, while a NaN matches another
  // NaN with the same bits.
  void f32(float f) { u32(std::bit_cast<std::uint32_t>(f)); }
  void f64(double d) { u64(std::bit_cast<std::uint64_t>(d)); }
  std::span<const std::uint8_t> view() const { return b_; }

 private:
  // Shifts put the lowest byte first whatever the host's byte order: the u32 0x01020304 is stored
  // as 04 03 02 01.
  void put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> b_;
};

}  // namespace

std::uint64_t structural_hash(const ChartRect& plot, const ChartViewport& viewport,
                              std::span<const ChartSeriesItem> series) {
  // 40 bytes are four f32, two f64 and the series count; 36 are two u64 and five f32 for each
  // series.
  Bytes b(40 + 36 * series.size());
  b.f32(plot.x);
  b.f32(plot.y);
  b.f32(plot.width);
  b.f32(plot.height);
  // The ranges 0 to 10 and 5 to 15 both give 10. If a pan makes the subtraction round differently,
  // the key changes and the chart is projected again.
  b.f64(viewport.x_max - viewport.x_min);
  b.f64(viewport.y_max - viewport.y_min);
  b.u64(series.size());
  for (const auto& s : series) {
    b.u64(s.buffer.version());
    b.u64(s.buffer.len());
    b.f32(s.style.width);
    b.f32(s.style.color.r);
    b.f32(s.style.color.g);
    b.f32(s.style.color.b);
    b.f32(s.style.color.a);
  }
  return siphash13(b.view());
}

void rebuild_and_paint(render::Canvas& canvas, const CoordinateSystem& cs,
                       std::span<const ChartSeriesItem> series, ChartCache* cache,
                       std::uint64_t key) {
  if (cache == nullptr) {
    // One vector serves all the series in turn, since compute_projected clears it first.
    std::vector<float> scratch;
    for (const auto& s : series) {
      LineSeries(s.buffer, s.style).compute_projected(cs, scratch);
      if (scratch.size() >= 4) canvas.stroke_polyline(scratch, s.style);
    }
    return;
  }
  cache->valid = false;
  // Each series gets an entry, even one too short to draw, so that index i means the same series
  // in a later blit.
  cache->projected.resize(series.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    auto& out = cache->projected[i];
    LineSeries(series[i].buffer, series[i].style).compute_projected(cs, out);
    if (out.size() >= 4) canvas.stroke_polyline(out, series[i].style);
  }
  cache->key = key;
  // Blits leave these minima alone, so each shift is measured from the rebuild and rounding does
  // not pile up from pan to pan.
  cache->x_min_at_build = cs.viewport.x_min;
  cache->y_min_at_build = cs.viewport.y_min;
  cache->blits = 0;
  cache->rebuilds += 1;
  cache->valid = true;
}

void pan_blit_paint(render::Canvas& canvas, const CoordinateSystem& cs,
                    std::span<const ChartSeriesItem> series, ChartCache& cache) {
  const auto& vp = cs.viewport;
  // Going from x 0..999 to 100..1099 on a plot 200 wide gives 200 * (0 - 100) / 999, about -20.02
  // pixels: the curve moves left.
  const float dx =
      detail::to_f32(cs.plot.width * (cache.x_min_at_build - vp.x_min) / (vp.x_max - vp.x_min));
  // The sign is opposite to dx because pixel y grows downwards: raising y_min from -1 to 0 with a
  // span of 2 and a height of 100 moves the curve 50 pixels down.
  const float dy =
      detail::to_f32((vp.y_min - cache.y_min_at_build) * cs.plot.height / (vp.y_max - vp.y_min));
  std::vector<float> shifted;
  const std::size_t n = std::min(series.size(), cache.projected.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& src = cache.projected[i];
    if (src.size() < 4) continue;
    shifted.resize(src.size());
    for (std::size_t k = 0; k + 1 < src.size(); k += 2) {
      shifted[k] = src[k] + dx;
      shifted[k + 1] = src[k + 1] + dy;
    }
    canvas.stroke_polyline(shifted, series[i].style);
  }
  cache.blits += 1;
}

void ChartView::paint(mirvane::scene::Scene& scene, render::mirvane_backend::TextPainter* text,
                      const ChartRect& rect) const {
  render::mirvane_backend::SceneCanvas canvas(scene, text);
  // 1. Plot rectangle, at least one pixel each way.
  const ChartRect plot{rect.x + margin_left, rect.y + margin_top,
                       std::max(rect.width - margin_left - margin_right, 1.0f),
                       std::max(rect.height - margin_top - margin_bottom, 1.0f)};
  const CoordinateSystem cs{viewport, plot};
  // 2. Background.
  if (background) canvas.fill_rect(rect, *background);
  // 3. Axes.
  paint_axes(canvas, cs, viewport, axis_color, axis_style, 8, 6);
  // 4. Key, and 5. blit or rebuild.
  const std::uint64_t key = structural_hash(plot, viewport, series);
  if (!cache) {
    rebuild_and_paint(canvas, cs, series, nullptr, key);
    return;
  }
  // Painting is const, but the cache is reached through a shared pointer and does change here:
  // blits counts up or the projections are replaced.
  std::lock_guard lock(cache->mutex);
  ChartCache& c = cache->cache;
  if (c.valid && c.key == key && c.projected.size() == series.size()) {
    pan_blit_paint(canvas, cs, series, c);
  } else {
    rebuild_and_paint(canvas, cs, series, &c, key);
  }
}

}  // namespace ostrev::cartesian
