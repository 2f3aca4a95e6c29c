/*
 * Chooses round tick values for a range, formats them, and draws the axes with labels that do not
 * crowd each other. Painting derives the step and the tick list from the same range and count, so
 * the decimals of a label suit the spacing of its ticks. Each value is then mapped to pixels and
 * dropped if it falls outside the plot. X labels are gathered first and thinned afterwards, while
 * Y labels are thinned as they are drawn.
 */
#include "ostrev/cartesian/axes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ostrev/cartesian/narrow_p.hpp"

namespace ostrev::cartesian {

double tick_step(double lo, double hi, std::size_t n) noexcept {
  // The negated test also turns away NaN bounds.
  if (!(hi > lo) || n == 0) return 0.0;
  const auto dn = static_cast<double>(n);
  double raw = (hi - lo) / dn;
  if (!std::isfinite(raw)) raw = hi / dn - lo / dn;  // [−DBL_MAX, DBL_MAX] overflows the span
  if (!std::isfinite(raw) || !(raw > 0.0)) return 0.0;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double r = raw / p;
  // For 0 to 100 with n = 8, raw is 12.5, p is 10 and r is 1.25, so the step is 10. With n = 5,
  // raw is 20, r is 2 and the step is 20.
  const double step = p * (r < 1.5 ? 1.0 : r < 3.0 ? 2.0 : r < 7.0 ? 5.0 : 10.0);
  // The rounding up can itself overflow: a raw step of 1.7e308 would become 2e308, which is
  // infinite and so gives 0.
  return std::isfinite(step) && step > 0.0 ? step : 0.0;
}

std::vector<double> ticks_nice(double lo, double hi, std::size_t n) {
  std::vector<double> out;
  const double step = tick_step(lo, hi, n);
  if (step == 0.0) return out;
  constexpr std::size_t HARD_CAP = 65'536;
  // Tests n before doubling it, so 2 * n + 2 cannot overflow; n = 32,767 gives exactly 65,536.
  const std::size_t cap = n > (HARD_CAP - 2) / 2 ? HARD_CAP : 2 * n + 2;
  double v = std::ceil(lo / step) * step;
  // Repeated addition gathers rounding error, and without this slack a last tick meant to equal hi
  // could be lost.
  const double top = hi + 1e-9 * step;
  while (std::isfinite(v) && v <= top && out.size() < cap) {
    out.push_back(v);
    const double next = v + step;
    if (next == v) break;
    v = next;
  }
  return out;
}

std::string format_tick(double value, double step) {
  char buf[512];
  std::to_chars_result r;
  if (step >= 1.0) {
    // + 0.0 turns a rounded −0 into 0.
    r = std::to_chars(buf, buf + sizeof buf, std::round(value) + 0.0, std::chars_format::fixed, 0);
  } else if (step <= 0.0) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  } else {
    // A step of 0.05 has a log10 of about −1.3, whose floor is −2, giving two decimals.
    double d = -std::floor(std::log10(step));
    if (!(d >= 1.0)) d = 1.0;  // also NaN
    if (d > 9.0) d = 9.0;
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, static_cast<int>(d));
  }
  if (r.ec != std::errc{}) return {};
  return std::string(buf, r.ptr);
}

std::vector<std::size_t> decimate_labels(std::span<const float> centres,
                                         std::span<const float> widths, float min_gap) {
  std::vector<std::size_t> kept;
  const std::size_t n = std::min(centres.size(), widths.size());
  if (n == 0) return kept;
  kept.push_back(0);
  float right = centres[0] + widths[0] / 2;
  for (std::size_t j = 1; j < n; ++j) {
    // Measures from the last kept label, not the last one seen. With widths of 20, a gap of 8 and
    // centres 0, 25 and 50, the second starts 5 after the first and is dropped; the third starts
    // 30 after it and is kept.
    if ((centres[j] - widths[j] / 2) - right >= min_gap) {
      kept.push_back(j);
      right = centres[j] + widths[j] / 2;
    }
  }
  return kept;
}

namespace {

float label_width(const std::string& text, const AxisStyle& style) {
  return static_cast<float>(text.size()) * style.font_size * 0.55f;
}

}  // namespace

void paint_axes(render::Canvas& canvas, const CoordinateSystem& cs, const ChartViewport& viewport,
                const render::Color& color, const AxisStyle& style, std::size_t nx,
                std::size_t ny) {
  const auto& p = cs.plot;
  const float bottom = p.y + p.height;
  const render::StrokeStyle axis{color, style.axis_width};
  const render::StrokeStyle tick{color, style.tick_width};

  // 1. Axis lines.
  canvas.stroke_line(p.x, bottom, p.x + p.width, bottom, axis);
  canvas.stroke_line(p.x, p.y, p.x, bottom, axis);

  // 2. X ticks, then 3. the labels that keep their gap.
  const double xspan = viewport.x_max - viewport.x_min;
  const double xstep = tick_step(viewport.x_min, viewport.x_max, nx);
  std::vector<float> centres, widths;
  std::vector<std::string> labels;
  // An empty or inverted range yields no ticks, so the division by xspan is never reached with a
  // zero span.
  for (const double v : ticks_nice(viewport.x_min, viewport.x_max, nx)) {
    const float sx = detail::to_f32(p.x + ((v - viewport.x_min) / xspan) * p.width);
    // Allows half a pixel of rounding at either end. Skipping before the three pushes keeps
    // labels, centres and widths aligned by index.
    if (!(sx >= p.x - 0.5f && sx <= p.x + p.width + 0.5f)) continue;
    canvas.stroke_line(sx, bottom, sx, bottom + style.tick_len, tick);
    labels.push_back(format_tick(v, xstep));
    centres.push_back(sx);
    widths.push_back(label_width(labels.back(), style));
  }
  for (const std::size_t i : decimate_labels(centres, widths, style.label_min_gap))
    canvas.draw_text(centres[i] - widths[i] / 2, bottom + style.tick_len + style.label_gap,
                     labels[i], color, style.font_size);

  // 4. Y ticks; a label only where it clears the last one drawn.
  const double yspan = viewport.y_max - viewport.y_min;
  const double ystep = tick_step(viewport.y_min, viewport.y_max, ny);
  bool any = false;
  float last_y = 0.0f;
  for (const double v : ticks_nice(viewport.y_min, viewport.y_max, ny)) {
    // Screen y grows downwards, so values are taken off the bottom edge: in a 200 px plot over 0
    // to 10, the value 2.5 sits 50 px above it.
    const float sy = detail::to_f32(bottom - ((v - viewport.y_min) / yspan) * p.height);
    if (!(sy >= p.y - 0.5f && sy <= bottom + 0.5f)) continue;
    canvas.stroke_line(p.x - style.tick_len, sy, p.x, sy, tick);
    // The tick mark is already drawn, so only its label is skipped. The default style needs 18 px
    // between labelled ticks.
    if (any && !(std::fabs(sy - last_y) >= style.label_min_gap + style.font_size)) continue;
    const std::string text = format_tick(v, ystep);
    canvas.draw_text(p.x - style.tick_len - style.label_gap - label_width(text, style),
                     sy - style.font_size / 2, text, color, style.font_size);
    any = true;
    last_y = sy;
  }
}

}  // namespace ostrev::cartesian
