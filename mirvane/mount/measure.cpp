/*
 * Sizes leaves while the layout engine runs. LeafMeasure turns a node id into a table entry, and
 * the entry picks the path: text is shaped by the typesetter, while an intrinsic size needs only
 * arithmetic. An id in both tables is measured as text.
 */
#include "mirvane/mount/measure.hpp"

#include <algorithm>

namespace mirvane::mount::measure {

Size<float> measure_text_node(text::TypesetterParley& ts, const view::TextMeasure& m,
                              std::optional<float> known_width, AvailableSpace available_width) {
  // 1. The maximum line width.
  std::optional<float> max_width;
  // no_wrap wins even over a known width. Max-content matches no branch below, so it leaves the
  // width unset too.
  if (m.no_wrap) {
    max_width = std::nullopt;
  } else if (known_width) {
    max_width = *known_width + 1.0f;
  } else if (available_width.kind == AvailableSpace::Kind::Definite) {
    max_width = available_width.value;
  } else if (available_width.kind == AvailableSpace::Kind::MinContent) {
    max_width = 0.0f;
  }
  text::Layout l;
  if (m.spans && !m.spans->empty()) {
    // 2. Spans: shaped every time, without line limit, spacing or width.
    l = ts.layout_spans(m.text, m.size, text::RunBrush{0, 0, 0, 1}, m.weight, m.line_height,
                        m.italic, m.family, m.underline, m.strikethrough, *m.spans, max_width,
                        m.align);
  } else {
    // 3. Everything else through the shape cache.
    const std::optional<std::size_t> max_lines =
        m.max_lines ? std::optional<std::size_t>(*m.max_lines) : std::nullopt;
    l = ts.layout_clamped(m.text, m.size, max_width, m.align, m.line_height, m.italic, m.family,
                          m.weight, max_lines, m.ellipsis, m.underline, m.strikethrough,
                          m.letter_spacing, m.word_spacing, m.break_anywhere, m.features,
                          m.variations, m.font_width);
  }
  // 4. Trailing whitespace counts only on a line that had no width.
  return {max_width ? l.width() : l.full_width(), l.height()};
}

Size<float> measure_intrinsic(const IntrinsicSize& s, const Size<std::optional<float>>& known,
                              const Size<AvailableSpace>& available) {
  // Negative sizes count as zero, so the ratio below never sees them.
  const float iw = std::max(s.width, 0.0f);
  const float ih = std::max(s.height, 0.0f);
  float w = 0.0f;
  if (known.width) {
    w = *known.width;
  } else if (available.width.kind == AvailableSpace::Kind::MaxContent) {
    w = iw;
  } else if (available.width.kind == AvailableSpace::Kind::Definite) {
    // Shrinks to the available width but never grows past its own: 200 by 100 in a width of 50
    // gives w = 50, then a height of 100 / 200 * 50 = 25.
    w = std::max(std::min(available.width.value, iw), 0.0f);
  }
  // A known height is taken as it is, even against the ratio, and does not change w. Under
  // min-content w is still 0, so the ratio makes the height 0 as well. If iw or ih is 0 the height
  // stays ih, which avoids dividing by zero.
  float h = ih;
  if (known.height)
    h = *known.height;
  else if (iw > 0.0f && ih > 0.0f)
    h = ih / iw * w;
  return {w, h};
}

Size<float> LeafMeasure::operator()(const Size<std::optional<float>>& known,
                                    const Size<AvailableSpace>& available, std::uint64_t id) const {
  if (const view::TextMeasure* t = texts_.find(id))
    return measure_text_node(ts_, *t, known.width, available.width);
  if (intrinsic_) {
    if (const IntrinsicSize* s = intrinsic_->find(id))
      return measure_intrinsic(*s, known, available);
  }
  return {0.0f, 0.0f};
}

}  // namespace mirvane::mount::measure
