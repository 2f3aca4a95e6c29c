/*
 * Picks the points that keep a line's shape. The whole-series entry point hands real reductions to
 * the range version, which holds the algorithm, and the coordinate version turns the chosen
 * indices back into points. The first and last points are kept, and the ones between are split
 * into threshold − 2 buckets that give one point each. Results are appended, so callers clear the
 * output themselves.
 */
#include "ostrev/core/lttb.hpp"

#include <algorithm>
#include <cmath>

namespace ostrev::core {

namespace {

void all_indices(std::size_t start, std::size_t end, std::vector<std::size_t>& out) {
  out.reserve(out.size() + (end - start));
  for (std::size_t i = start; i < end; ++i) out.push_back(i);
}

}  // namespace

void lttb_indices(std::span<const float> coords, std::size_t threshold,
                  std::vector<std::size_t>& out) {
  if (coords.size() < 2) return;
  const std::size_t points = coords.size() / 2;
  if (threshold > 2 && threshold < points) {
    lttb_in_range_indices(coords, 0, points, threshold, out);
  } else {
    all_indices(0, points, out);
  }
}

void lttb_in_range_indices(std::span<const float> coords, std::size_t start, std::size_t end,
                           std::size_t threshold, std::vector<std::size_t>& out) {
  end = std::min(end, coords.size() / 2);
  if (start >= end) return;
  const std::size_t len = end - start;
  // From here on threshold is at least 3 and below len, so `threshold - 2` is not zero and `every`
  // exceeds 1.
  if (threshold < 3 || threshold >= len) {
    all_indices(start, end, out);
    return;
  }
  const float* p = coords.data();
  out.reserve(out.size() + threshold);
  out.push_back(start);
  // 12 points to 6 give every = 10 / 4 = 2.5 and edges 1, 3, 6, 8, 11: four buckets over points 1
  // to 10.
  const double every = static_cast<double>(len - 2) / static_cast<double>(threshold - 2);
  // Bucket j starts at start + ⌊j × every⌋ + 1, capped at end.
  const auto edge = [&](std::size_t j) {
    const auto off = static_cast<std::size_t>(std::floor(static_cast<double>(j) * every));
    return std::min(start + off + 1, end);
  };
  std::size_t a = start;
  std::size_t cur_begin = edge(0);
  std::size_t cur_end = edge(1);
  for (std::size_t j = 0; j + 2 < threshold; ++j) {
    // For the last bucket this edge is capped at `end`, so the average below is taken over what
    // remains up to the final point.
    const std::size_t next_end = edge(j + 2);
    float cx, cy;
    if (next_end > cur_end) {
      float sx = 0.0f, sy = 0.0f;
      for (std::size_t k = cur_end; k < next_end; ++k) {
        sx += p[2 * k];
        sy += p[2 * k + 1];
      }
      const auto n = static_cast<float>(next_end - cur_end);
      cx = sx / n;
      cy = sy / n;
    } else {
      cx = p[2 * (end - 1)];
      cy = p[2 * (end - 1) + 1];
    }
    const float ax = p[2 * a], ay = p[2 * a + 1];
    std::size_t best = cur_begin;
    float best_score = -1.0f;  // any real score beats it; NaN never does
    for (std::size_t k = cur_begin; k < cur_end; ++k) {
      // Twice the area of the triangle formed by the last chosen point, the candidate and the next
      // bucket's average; halving would not change the order. The strict comparison below lets the
      // first of equal scores win.
      const float score = std::fabs((ax - cx) * (p[2 * k + 1] - ay) - (ax - p[2 * k]) * (cy - ay));
      if (score > best_score) {
        best_score = score;
        best = k;
      }
    }
    out.push_back(best);
    // The next bucket is judged from this choice, so buckets must be handled in order.
    a = best;
    cur_begin = cur_end;
    cur_end = next_end;
  }
  out.push_back(end - 1);
}

void lttb_coords(std::span<const float> coords, std::size_t threshold, std::vector<float>& out) {
  std::vector<std::size_t> idx;
  lttb_indices(coords, threshold, idx);
  out.reserve(out.size() + 2 * idx.size());
  for (const std::size_t i : idx) {
    out.push_back(coords[2 * i]);
    out.push_back(coords[2 * i + 1]);
  }
}

}  // namespace ostrev::core
