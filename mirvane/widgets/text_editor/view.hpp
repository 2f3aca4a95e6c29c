// What a code-editor view needs to draw the visible rows of an editor state:
// a window of visual rows over a layout, per-row cuts of colour runs,
// highlight spans and styled spans, the effective indentation of a line, a
// colour with a scaled alpha and the default palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/scene/geometry.hpp"
#include "mirvane/widgets/text_editor/geometria.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"

namespace mirvane::widgets::text_editor::view {

using geometria::Disposicion;
using geometria::PosFila;
using scene::Color;
using text_editor_core::highlight::Span;
using text_editor_core::highlight::SpanView;

// The part of a column range on one row of a window.
struct TramoFila {
  std::size_t fila = 0;       // within the window
  std::size_t desde = 0;      // columns from the row's start
  std::size_t hasta = 0;      // exclusive
  bool fin_de_linea = false;  // the line's last row: a selection may go on past the text

  friend bool operator==(const TramoFila&, const TramoFila&) = default;
};

// A window of rows over a layout, which it must not outlive.
struct Ventana {
  const Disposicion& disposicion;
  std::size_t primera = 0;
  std::size_t filas = 0;

  // Lines of the first and last rows; (0, 0) for no rows.
  std::pair<std::size_t, std::size_t> rango_lineas() const;
  // The pieces of [desde, hasta) of the line on the window's rows; nothing
  // for an empty range or a folded-away line.
  std::vector<TramoFila> tramos(std::size_t linea, std::size_t desde, std::size_t hasta) const;
  // (row within the window, column from the row's start), if shown.
  std::optional<std::pair<std::size_t, std::size_t>> ubicar(std::size_t linea,
                                                            std::size_t column) const;
  PosFila fila_de(std::size_t fila) const;
  std::size_t linea_de(std::size_t fila) const;
};

// A colour over bytes [inicio, fin) of a line's text.
struct ColorRun {
  std::size_t inicio = 0;
  std::size_t fin = 0;
  Color color;

  friend bool operator==(const ColorRun&, const ColorRun&) = default;
};

// A styled override over columns [start, end) of a line. Only the range
// is read here; the rest is the embedding view's.
struct StyledSpan {
  std::optional<std::string> text;
  Color color;
  std::size_t start = 0;
  std::size_t end = 0;
  std::optional<Color> background;
  std::optional<Color> underline;
  std::uint8_t weight = 0;
  std::uint8_t style = 0;
  std::uint8_t decoration = 0;

  friend bool operator==(const StyledSpan&, const StyledSpan&) = default;
};

// A row's cut of a list: the list itself, lent, when the row is the whole
// line, or a list of its own.
template <class T>
class RowCut {
 public:
  static RowCut borrowed(const std::vector<T>& list) { return RowCut(&list, {}); }
  static RowCut owned(std::vector<T> list) { return RowCut(nullptr, std::move(list)); }

  const std::vector<T>& operator*() const { return borrowed_ ? *borrowed_ : owned_; }
  const std::vector<T>* operator->() const { return &**this; }
  bool is_borrowed() const { return borrowed_ != nullptr; }

 private:
  RowCut(const std::vector<T>* p, std::vector<T> own) : borrowed_(p), owned_(std::move(own)) {}
  const std::vector<T>* borrowed_;
  std::vector<T> owned_;
};

// Runs cut to the row's bytes of the line (trailing CR and LF left out),
// from the row's first byte.
RowCut<ColorRun> runs_de_fila(const std::vector<ColorRun>& runs, std::string_view linea,
                              const PosFila& fila);
// Spans cut to the row's columns, from the row's first column; a view of the
// same store, the line's own view for a whole line.
SpanView spans_de_fila(SpanView spans, const PosFila& fila);
RowCut<StyledSpan> styled_de_fila(const std::vector<StyledSpan>& spans, const PosFila& fila);

// The indentation in columns of the line, or of the nearest non-blank line
// above it within 64 lines; 0 when all are blank. A tab goes to the next
// multiple of 4.
std::size_t sangria_efectiva(const state::EditorState& state, std::size_t linea);

// The colour quantised to 8 bits with its alpha scaled by the factor,
// clamped to 0..1 (NaN counts as 0).
Color with_alpha(Color c, float factor);

struct EditorPalette {
  Color background = Color::rgba8(16, 20, 28);
  Color gutter_background = Color::rgba8(22, 26, 36);
  Color selection = Color::rgba8(58, 78, 128);
  Color current_line = Color::rgba8(18, 22, 30);
  Color text = Color::rgba8(214, 222, 232);
  Color line_number = Color::rgba8(140, 152, 170);
  Color current_line_number = Color::rgba8(214, 222, 232);
  Color caret = Color::rgba8(110, 140, 220);
  Color indent_guide = Color::rgba8(54, 64, 86);
  Color active_indent_guide = Color::rgba8(54, 64, 86);
  Color error = Color::rgba8(220, 110, 110);
  Color warning = Color::rgba8(229, 192, 123);
  Color info = Color::rgba8(97, 175, 239);
  Color plegado = Color::rgba8(140, 152, 170);

  friend bool operator==(const EditorPalette&, const EditorPalette&) = default;
};

}  // namespace mirvane::widgets::text_editor::view
