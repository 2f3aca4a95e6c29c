// Vector fields: a grid of 2-D vectors drawn as one arrow per cell.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ostrev/heatmap/heatmap.hpp"
#include "ostrev/render/canvas.hpp"

namespace ostrev::quiver {

// Cell (column i, row m) is element m × cols + i; row 0 is the top row; u
// points right and v down in pixels. A plain record: `paint` skips cells the
// lists do not hold.
struct CampoVectorial {
  std::vector<float> u, v;
  std::size_t cols = 0, rows = 0;

  // Both lists zero-filled; none when cols × rows overflows.
  static std::optional<CampoVectorial> nuevo(std::size_t cols, std::size_t rows);
  // None unless both lengths are cols × rows (overflow-checked).
  static std::optional<CampoVectorial> desde_datos(std::vector<float> u, std::vector<float> v,
                                                   std::size_t cols, std::size_t rows);
  // √(u² + v²) of the first min(len u, len v) cells.
  std::vector<float> magnitudes() const;
  // The largest finite magnitude; 0 when there is none.
  float magnitud_maxima() const noexcept;
};

struct QuiverStyle {
  render::Color color;                // when there is no ramp
  float width = 1.0f;                 // of shafts and heads
  float head = 0.3f;                  // each head stroke, as a share of the arrow's length
  float length = 0.85f;               // of the longest arrow, as a share of the smaller cell side
  std::optional<heatmap::Ramp> ramp;  // colour by magnitude relative to the largest
  bool uniform = false;               // every arrow as long as the longest
};

// One centred arrow per cell with a finite, non-zero vector; nothing when the
// largest finite magnitude is not positive.
void paint(const CampoVectorial& campo, const QuiverStyle& style, const render::ChartRect& rect,
           render::Canvas& canvas);

}  // namespace ostrev::quiver
