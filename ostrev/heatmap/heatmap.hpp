// Heat maps: a matrix of values painted as coloured cells, the colour ramps
// (shared with the vector-field painter) and an encoder to packed pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "ostrev/render/canvas.hpp"

namespace ostrev::heatmap {

// Row-major, row 0 at the top. A plain record: `paint` skips cells that
// `data` does not hold.
struct HeatmapMatrix {
  std::vector<float> data;
  std::size_t cols = 0, rows = 0;
  std::uint64_t version = 0;

  // Zero-filled; none when cols × rows overflows.
  static std::optional<HeatmapMatrix> new_(std::size_t cols, std::size_t rows);
  // None unless the length is cols × rows (overflow-checked).
  static std::optional<HeatmapMatrix> from_data(std::vector<float> data, std::size_t cols,
                                                std::size_t rows);
  // Replaces the data and bumps `version` when the length is cols × rows;
  // otherwise changes nothing. True when replaced.
  bool replace_data(std::vector<float> values);
  // (smallest, largest) ignoring NaN; (0, 0) when no value is a number.
  std::pair<float, float> min_max() const noexcept;
};

enum class Ramp : std::uint8_t { Viridis, Grayscale };

// t clamped to [0, 1]. Grayscale is (t, t, t, 1), so a NaN t stays NaN;
// Viridis is piecewise linear between five stops, and NaN gives the last.
render::Color sample(Ramp ramp, float t) noexcept;

// One `fill_rect` per cell present, coloured by (v − lo) / (hi − lo); when all
// values are equal, the first Viridis stop or opaque black.
void paint(const HeatmapMatrix& m, Ramp ramp, const render::ChartRect& rect,
           render::Canvas& canvas);

// One pixel A·2^24 + R·2^16 + G·2^8 + B per value; channels of NaN are 0.
std::vector<std::uint32_t> encode_argb(const HeatmapMatrix& m, Ramp ramp);

// The product, or none when it overflows.
std::optional<std::size_t> checked_cells(std::size_t cols, std::size_t rows) noexcept;

}  // namespace ostrev::heatmap
