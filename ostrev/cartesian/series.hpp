// Series of a cartesian chart: painted through the canvas as one polyline
// reduced to about three points per horizontal pixel, and hit-tested in
// pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ostrev/cartesian/coords.hpp"
#include "ostrev/core/data.hpp"
#include "ostrev/render/canvas.hpp"

namespace ostrev::cartesian {

struct SeriesContext {
  std::vector<float>& scratch;
  const CoordinateSystem& cs;
};

class Series {
 public:
  virtual ~Series() = default;
  virtual void paint(SeriesContext& ctx, render::Canvas& canvas) const = 0;
  // The index of the point under pixel (x, y), if any.
  virtual std::optional<std::size_t> hit_test(float x, float y,
                                              const CoordinateSystem& cs) const = 0;
};

class LineSeries final : public Series {
 public:
  LineSeries(const core::DataBuffer& data, render::StrokeStyle stroke,
             std::optional<std::size_t> target = std::nullopt)
      : max_points(target), buffer(&data), style(stroke) {}

  // The pixel points to stroke: all of them, or the LTTB selection of
  // `max_points` (when set, else 3 per pixel of plot width); a target of 2 or
  // less means no reduction. Empty below two points.
  void compute_projected(const CoordinateSystem& cs, std::vector<float>& out) const;

  void paint(SeriesContext& ctx, render::Canvas& canvas) const override;
  // The data point nearest in x (x ascending assumed) when its pixel lies
  // within 8 pixels of (x, y).
  std::optional<std::size_t> hit_test(float x, float y, const CoordinateSystem& cs) const override;

  std::optional<std::size_t> max_points;
  const core::DataBuffer* buffer;
  render::StrokeStyle style;
};

}  // namespace ostrev::cartesian
