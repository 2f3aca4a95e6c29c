// The multi-line area's geometry: a text wrapped into visual rows for a
// width, the row holding a caret, and the widths it is measured with.
// Measuring goes through this thread's typesetter unless one is passed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "mirvane/text/typesetter.hpp"
#include "mirvane/widgets/text_input/measure.hpp"

namespace mirvane::widgets::text_input::area {

// Characters [start, end) of logical line `line`, lines being separated by
// "\n". A wrapped line gives several consecutive rows; every line gives at
// least one row.
struct VisualRow {
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const VisualRow&, const VisualRow&) = default;
};

// The rows of `text` wrapped to `wrap_width` (at most 1, or NaN: no
// wrapping). A row holds at least one character, breaks after the last
// space that fits when there is one, and a trailing space stays on the row
// it ends. Never empty.
std::vector<VisualRow> visual_layout(std::string_view text, float wrap_width, const Metricas& m);

// The row holding a caret at (line, col): a caret on the boundary between
// two rows of a line belongs to the later row, except at the line's end; 0
// when no row of the line holds it.
std::size_t caret_vrow(std::span<const VisualRow> rows, std::size_t line, std::size_t col);

// The laid-out width of characters [start, end) of `line` (trailing white
// space not counted, as the layout does); 0 when start >= end.
float seg_width(std::string_view line, std::size_t start, std::size_t end, const Metricas& m);

// The text's width laid out by `ts` with the metrics' size and family.
float medir_con(text::TypesetterParley& ts, std::string_view texto, const Metricas& m);
// The width of the first `n` characters by `ts`, counting a trailing blank.
float measure_prefix(text::TypesetterParley& ts, std::string_view texto, std::size_t n,
                     const Metricas& m);

// Line `n` of the text (lines separated by "\n"); empty past the last.
std::string_view nth_line(std::string_view text, std::size_t n);

}  // namespace mirvane::widgets::text_input::area
