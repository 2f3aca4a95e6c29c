// Largest-Triangle-Three-Buckets downsampling: reduces a series to a given
// number of visually representative points before it is projected and
// stroked. One linear pass; inputs are interleaved x, y coordinates.
//
// Any input is accepted and only the coordinates given are read: a trailing
// odd float is ignored, NaN scores never win a bucket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ostrev::core {

// Appends the indices of the selected points. No reduction (every index) when
// the threshold is at most 2 or not below the number of points.
void lttb_indices(std::span<const float> coords, std::size_t threshold,
                  std::vector<std::size_t>& out);

// The same over the points [start, end). `end` is clamped to the number of
// points; start ≥ end appends nothing.
void lttb_in_range_indices(std::span<const float> coords, std::size_t start, std::size_t end,
                           std::size_t threshold, std::vector<std::size_t>& out);

// Appends x and y of each point `lttb_indices` selects.
void lttb_coords(std::span<const float> coords, std::size_t threshold, std::vector<float>& out);

}  // namespace ostrev::core
