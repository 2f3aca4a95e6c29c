/*
 * Turns a matrix of floats into colours, either as rectangles on a canvas or as packed pixels.
 * Both routes take the range from `min_max`, scale each value to a position in it and let `sample`
 * pick the colour. The factories and `replace_data` check the size, but the fields are public, so
 * painting relies on the length of `data` rather than on cols × rows.
 */
#include "ostrev/heatmap/heatmap.hpp"

#include <cmath>

namespace ostrev::heatmap {

std::optional<std::size_t> checked_cells(std::size_t cols, std::size_t rows) noexcept {
  std::size_t n = 0;
  if (__builtin_mul_overflow(cols, rows, &n)) return std::nullopt;
  return n;
}

std::optional<HeatmapMatrix> HeatmapMatrix::new_(std::size_t cols, std::size_t rows) {
  const auto n = checked_cells(cols, rows);
  if (!n) return std::nullopt;
  return HeatmapMatrix{std::vector<float>(*n, 0.0f), cols, rows, 0};
}

std::optional<HeatmapMatrix> HeatmapMatrix::from_data(std::vector<float> data, std::size_t cols,
                                                      std::size_t rows) {
  const auto n = checked_cells(cols, rows);
  if (!n || *n != data.size()) return std::nullopt;
  return HeatmapMatrix{std::move(data), cols, rows, 0};
}

bool HeatmapMatrix::replace_data(std::vector<float> values) {
  // The fields may have been changed since construction, so the product is checked again here.
  const auto n = checked_cells(cols, rows);
  if (!n || *n != values.size()) return false;
  data = std::move(values);
  ++version;
  return true;
}

std::pair<float, float> HeatmapMatrix::min_max() const noexcept {
  bool any = false;
  float lo = 0.0f, hi = 0.0f;
  for (const float v : data) {
    if (std::isnan(v)) continue;
    if (!any) {
      // The first number seeds both ends; starting from 0 would report (0, 5) for the values 3 and
      // 5 instead of (3, 5).
      lo = hi = v;
      any = true;
    } else {
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
  }
  return {lo, hi};
}

render::Color sample(Ramp ramp, float t) noexcept {
  // NaN fails both comparisons and passes through unclamped.
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  switch (ramp) {
    case Ramp::Grayscale:
      return {t, t, t, 1.0f};
    case Ramp::Viridis: {
      static constexpr float STOPS[5][3] = {
          {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};
      const auto stop = [](int i) {
        return render::Color{STOPS[i][0] / 255.0f, STOPS[i][1] / 255.0f, STOPS[i][2] / 255.0f, 1};
      };
      if (t <= 0.0f) return stop(0);
      // At t = 1 the index below would be 4 and `STOPS[i + 1]` would lie past the table.
      if (!(t < 1.0f)) return stop(4);  // also NaN
      // t = 0.625 gives s = 2.5, i = 2 and f = 0.5: halfway between the third and fourth stops,
      // (63.5, 173, 119) before the division by 255.
      const float s = t * 4.0f;
      const int i = static_cast<int>(s);  // 0..3: t is in (0, 1)
      const float f = s - static_cast<float>(i);
      const auto lerp = [f](float a, float b) { return (a + (b - a) * f) / 255.0f; };
      return {lerp(STOPS[i][0], STOPS[i + 1][0]), lerp(STOPS[i][1], STOPS[i + 1][1]),
              lerp(STOPS[i][2], STOPS[i + 1][2]), 1.0f};
    }
  }
  return {0, 0, 0, 1};
}

namespace {

// The position of v on the ramp; 0 when the span is not positive.
float position(float v, float lo, float span) {
  if (!(span > 0.0f)) return 0.0f;
  float t = (v - lo) / span;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  return t;
}

// 0.5 becomes 127.5, then 128 after adding the half and truncating.
std::uint32_t channel(float c) {
  if (!(c > 0.0f)) return 0;  // also NaN
  if (c > 1.0f) return 255;
  // Round half up, exactly: the float product widened before adding the half.
  return static_cast<std::uint32_t>(static_cast<double>(c * 255.0f) + 0.5);
}

}  // namespace

void paint(const HeatmapMatrix& m, Ramp ramp, const render::ChartRect& rect,
           render::Canvas& canvas) {
  // Also keeps the divisions by `m.cols` below from dividing by zero.
  if (m.cols == 0 || m.rows == 0) return;
  const auto [lo, hi] = m.min_max();
  const float span = hi - lo;
  const float cw = rect.width / static_cast<float>(m.cols);
  const float ch = rect.height / static_cast<float>(m.rows);
  // Rows stop where the data does, however large cols × rows claims to be.
  const std::size_t present = m.data.size() / m.cols + (m.data.size() % m.cols != 0 ? 1 : 0);
  // Three values in 2 columns give present = 2. The bound also keeps r × cols below the data's
  // length, so the index cannot wrap even for huge dimensions.
  for (std::size_t r = 0; r < m.rows && r < present; ++r) {
    for (std::size_t c = 0; c < m.cols; ++c) {
      const std::size_t i = r * m.cols + c;
      if (i >= m.data.size()) break;
      const float t = position(m.data[i], lo, span);
      const render::Color color =
          ramp == Ramp::Grayscale && !(span > 0.0f) ? render::Color{0, 0, 0, 1} : sample(ramp, t);
      canvas.fill_rect(
          {rect.x + static_cast<float>(c) * cw, rect.y + static_cast<float>(r) * ch, cw, ch},
          color);
    }
  }
}

std::vector<std::uint32_t> encode_argb(const HeatmapMatrix& m, Ramp ramp) {
  const auto [lo, hi] = m.min_max();
  const float span = hi - lo;
  std::vector<std::uint32_t> out;
  out.reserve(m.data.size());
  for (const float v : m.data) {
    // A NaN value among differing numbers stays NaN here: Grayscale then packs opaque black,
    // Viridis its last stop. With no positive span it takes position 0 like the others.
    const float t = span > 0.0f ? (v - lo) / span : 0.0f;
    const render::Color c = sample(ramp, t);
    out.push_back(channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b));
  }
  return out;
}

}  // namespace ostrev::heatmap
