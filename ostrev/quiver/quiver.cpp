/*
 * Draws a vector field as arrows made of three strokes each. `paint` first finds the largest
 * finite magnitude, which scales both the lengths and the ramp colours, and then walks the cells
 * row by row, skipping vectors that have no usable direction. The two component lists may differ
 * in length, and the shorter one sets how many cells exist.
 */
#include "ostrev/quiver/quiver.hpp"

#include <algorithm>
#include <cmath>

namespace ostrev::quiver {

std::optional<CampoVectorial> CampoVectorial::nuevo(std::size_t cols, std::size_t rows) {
  const auto n = heatmap::checked_cells(cols, rows);
  if (!n) return std::nullopt;
  return CampoVectorial{std::vector<float>(*n, 0.0f), std::vector<float>(*n, 0.0f), cols, rows};
}

std::optional<CampoVectorial> CampoVectorial::desde_datos(std::vector<float> u,
                                                          std::vector<float> v, std::size_t cols,
                                                          std::size_t rows) {
  const auto n = heatmap::checked_cells(cols, rows);
  if (!n || u.size() != *n || v.size() != *n) return std::nullopt;
  return CampoVectorial{std::move(u), std::move(v), cols, rows};
}

std::vector<float> CampoVectorial::magnitudes() const {
  const std::size_t n = std::min(u.size(), v.size());
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = std::sqrt(u[i] * u[i] + v[i] * v[i]);
  return out;
}

float CampoVectorial::magnitud_maxima() const noexcept {
  const std::size_t n = std::min(u.size(), v.size());
  float best = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = std::sqrt(u[i] * u[i] + v[i] * v[i]);
    // An infinite maximum would shrink the finite arrows to nothing, so it must not win.
    if (std::isfinite(c) && c > best) best = c;
  }
  return best;
}

void paint(const CampoVectorial& campo, const QuiverStyle& style, const render::ChartRect& rect,
           render::Canvas& canvas) {
  // 1. Nothing to draw.
  if (campo.cols == 0 || campo.rows == 0 || campo.u.empty() || campo.v.empty()) return;
  const float big = campo.magnitud_maxima();
  if (!(big > 0.0f)) return;
  // 2. Cell size and the longest arrow.
  const float cw = rect.width / static_cast<float>(campo.cols);
  const float ch = rect.height / static_cast<float>(campo.rows);
  // Taking the smaller side keeps a shaft inside its cell in any direction as long as
  // `style.length` is at most 1.
  const float longest = std::min(cw, ch) * style.length;
  const std::size_t cells = std::min(campo.u.size(), campo.v.size());
  const std::size_t present = cells / campo.cols + (cells % campo.cols != 0 ? 1 : 0);
  // 3. One arrow per cell present.
  for (std::size_t m = 0; m < campo.rows && m < present; ++m) {
    for (std::size_t i = 0; i < campo.cols; ++i) {
      const std::size_t k = m * campo.cols + i;
      if (k >= cells) break;
      const float u = campo.u[k], v = campo.v[k];
      // The squared sum is tested, not the components: for u = 1e-30 and v = 0 the square
      // underflows to 0, and the division by c below would fail.
      if (!std::isfinite(u) || !std::isfinite(v) || u * u + v * v == 0.0f) continue;
      const float c = std::sqrt(u * u + v * v);
      if (!std::isfinite(c)) continue;  // u² + v² overflowed
      // With longest = 8 and big = 4, a vector of magnitude 2 gets a length of 4, or 8 when
      // uniform.
      const float len = style.uniform ? longest : longest * c / big;
      const render::StrokeStyle stroke{
          style.ramp ? heatmap::sample(*style.ramp, c / big) : style.color, style.width};
      const float cx = rect.x + (static_cast<float>(i) + 0.5f) * cw;
      const float cy = rect.y + (static_cast<float>(m) + 0.5f) * ch;
      // 4. Shaft through the centre.
      const float ex = u / c, ey = v / c;
      const float dx = ex * len, dy = ey * len;
      const float tx = cx + dx / 2, ty = cy + dy / 2;
      canvas.stroke_line(cx - dx / 2, cy - dy / 2, tx, ty, stroke);
      // 5. Head: the reversed direction turned by −30° and +30°.
      const float h = len * style.head;
      // A head share of zero or less leaves a plain shaft.
      if (!(h > 0.0f)) continue;
      constexpr float COS30 = 0.8660254f;
      // For an arrow pointing right, (1, 0), the two strokes end at h × (−0.866, 0.5) and h ×
      // (−0.866, −0.5) from the tip.
      canvas.stroke_line(tx, ty, tx + h * (-COS30 * ex - 0.5f * ey),
                         ty + h * (0.5f * ex - COS30 * ey), stroke);
      canvas.stroke_line(tx, ty, tx + h * (-COS30 * ex + 0.5f * ey),
                         ty + h * (-0.5f * ex - COS30 * ey), stroke);
    }
  }
}

}  // namespace ostrev::quiver
