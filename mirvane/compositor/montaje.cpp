/*
 * Copies a text's settings into the record used for measuring it, and turns layout errors into one
 * message for `ui::fatal::error`.
 */
#include "mirvane/compositor/montaje.hpp"

#include "mirvane/ui/fatal/fatal.hpp"

namespace mirvane::compositor {

// A `TextMeasure` field not copied here keeps its default, so a new setting that affects measuring
// must be added to this list.
TextMeasure text_measure_of(const TextSpec& t) {
  TextMeasure m;
  m.text = t.text;
  m.max_lines = t.max_lines;
  m.ellipsis = t.ellipsis;
  m.spans = t.spans;
  m.family = t.family;
  m.features = t.features;
  m.variations = t.variations;
  m.size = t.size;
  m.line_height = t.line_height;
  m.weight = t.weight;
  m.letter_spacing = t.letter_spacing;
  m.word_spacing = t.word_spacing;
  m.font_width = t.font_width;
  m.italic = t.italic;
  m.underline = t.underline;
  m.strikethrough = t.strikethrough;
  m.no_wrap = t.no_wrap;
  m.break_anywhere = t.break_anywhere;
  m.align = t.align;
  return m;
}

namespace detail {

void layout_failure(std::string_view what, const layout::LayoutError& e) {
  std::string text(what);
  text += ": ";
  text += e.display();
  ui::fatal::error(text);
}

// Wrapped first, so both error types end up in the same message format.
void layout_failure(std::string_view what, platform::flexlayout::Error e) {
  layout_failure(what, layout::LayoutError::from(e));
}

}  // namespace detail
}  // namespace mirvane::compositor
