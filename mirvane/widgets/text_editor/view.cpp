/*
 * Translates between a layout's visual rows and positions inside a window, and cuts per-line lists
 * down to one row. The window methods ask the layout which row holds a position, then subtract the
 * window's first row and the row's first column. The cutting functions share one shortcut: a row
 * that is the whole line gets the input back uncopied, so the caller must keep that input alive.
 * Indentation and alpha scaling stand apart from the rows and keep no state.
 */
#include "mirvane/widgets/text_editor/view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirvane::widgets::text_editor::view {

namespace {

constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kIndentScan = 64;

// Comparing with kMax - a cannot itself overflow. Saturating lets a window ask for max rows to
// mean "to the end".
std::size_t add_sat(std::size_t a, std::size_t b) { return b > kMax - a ? kMax : a + b; }

// Starting at column 0 is not enough: the first row of a wrapped line does too, but it has a next
// row.
bool whole_line(const PosFila& f) { return f.inicio == 0 && !f.siguiente; }

// Columns cut to the row, in the spans' own type.
template <class T>
Cortada<T> cut_columns(const std::vector<T>& spans, const PosFila& f) {
  if (whole_line(f)) return Cortada<T>::prestada(spans);
  std::vector<T> out;
  for (const T& s : spans) {
    const std::size_t start = std::max<std::size_t>(s.start, f.inicio);
    const std::size_t end = f.siguiente ? std::min<std::size_t>(s.end, *f.siguiente) : s.end;
    // Drops spans outside the row and reversed ones; past this check neither subtraction below can
    // wrap.
    if (start >= end) continue;
    // Copies the whole span so that text, colours and style carry over; only the range changes.
    T piece = s;
    piece.start = static_cast<decltype(piece.start)>(start - f.inicio);
    piece.end = static_cast<decltype(piece.end)>(end - f.inicio);
    out.push_back(std::move(piece));
  }
  return Cortada<T>::propia(std::move(out));
}

// value × 255 + 0.5, clamped to 0..255 and truncated; NaN gives 0.
float quantise(float v) {
  const double q = static_cast<double>(v) * 255.0 + 0.5;
  // Written as a negation so that NaN, for which every comparison is false, lands here with the
  // negatives.
  if (!(q > 0.0)) return 0.0f;
  return std::trunc(static_cast<float>(std::min(q, 255.0)));
}

}  // namespace

std::pair<std::size_t, std::size_t> Ventana::rango_lineas() const {
  // Without this, filas - 1 would wrap to the largest value.
  if (filas == 0) return {0, 0};
  const std::size_t last = add_sat(primera, filas - 1);
  return {disposicion.linea_de_fila(primera).linea, disposicion.linea_de_fila(last).linea};
}

std::vector<TramoFila> Ventana::tramos(std::size_t linea, std::size_t desde,
                                       std::size_t hasta) const {
  std::vector<TramoFila> out;
  // An empty span, or one on a folded line, has no rows.
  if (desde >= hasta || disposicion.pliegue_que_oculta(linea)) return out;
  // Each window row of the line that the span reaches, cut to the span.
  const std::size_t first = disposicion.fila_de_pos(linea, desde);
  // The end is exclusive, so the last column is hasta - 1: with a break at 5, [0, 5) stays on the
  // first row. The check above guarantees hasta is at least 1.
  const std::size_t last = disposicion.fila_de_pos(linea, hasta - 1);
  const std::size_t end = add_sat(primera, filas);
  for (std::size_t r = std::max(first, primera); r <= last && r < end; ++r) {
    const PosFila f = disposicion.linea_de_fila(r);
    if (f.linea != linea) break;
    const std::size_t start = std::max(desde, f.inicio);
    const std::size_t stop = f.siguiente && *f.siguiente < hasta ? *f.siguiente : hasta;
    // Without a next row the piece keeps the caller's end, even past the text, and is flagged as
    // the line's last.
    if (start < stop) out.push_back({r - primera, start - f.inicio, stop - f.inicio, !f.siguiente});
    if (r == kMax) break;
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> Ventana::ubicar(std::size_t linea,
                                                                   std::size_t columna) const {
  if (disposicion.pliegue_que_oculta(linea)) return std::nullopt;
  const std::size_t r = disposicion.fila_de_pos(linea, columna);
  // Testing r < primera first keeps the subtraction from wrapping, and comparing the difference
  // avoids an overflowing primera + filas.
  if (r < primera || r - primera >= filas) return std::nullopt;
  const PosFila f = disposicion.linea_de_fila(r);
  return std::pair{r - primera, columna > f.inicio ? columna - f.inicio : 0};
}

PosFila Ventana::fila_de(std::size_t fila) const {
  return disposicion.linea_de_fila(add_sat(primera, fila));
}

std::size_t Ventana::linea_de(std::size_t fila) const { return fila_de(fila).linea; }

Cortada<ColorRun> runs_de_fila(const std::vector<ColorRun>& runs, std::string_view linea,
                               const PosFila& fila) {
  if (whole_line(fila)) return Cortada<ColorRun>::prestada(runs);
  while (!linea.empty() && (linea.back() == '\n' || linea.back() == '\r')) linea.remove_suffix(1);
  // Rows are given in columns but runs in bytes, so the row's limits are converted first; a
  // two-byte character before the row shifts them by one.
  const std::size_t start = geometria::byte_de_columna(linea, fila.inicio);
  const std::size_t end =
      fila.siguiente ? geometria::byte_de_columna(linea, *fila.siguiente) : linea.size();
  std::vector<ColorRun> out;
  for (const ColorRun& run : runs) {
    const std::size_t a = std::max(run.inicio, start);
    const std::size_t b = std::min(run.fin, end);
    if (a < b) out.push_back({a - start, b - start, run.color});
  }
  return Cortada<ColorRun>::propia(std::move(out));
}

SpanView spans_de_fila(SpanView spans, const PosFila& fila) {
  if (whole_line(fila)) return spans;
  return spans.cut(fila.inicio, fila.siguiente);
}

Cortada<StyledSpan> styled_de_fila(const std::vector<StyledSpan>& spans, const PosFila& fila) {
  return cut_columns(spans, fila);
}

std::size_t sangria_efectiva(const state::EditorState& state, std::size_t linea) {
  const std::size_t lines = state.buffer.len_lines();
  if (linea >= lines) linea = lines - 1;
  const std::size_t floor = linea > kIndentScan ? linea - kIndentScan : 0;
  // Walks up from the line to floor inclusive; testing before decrementing lets the unsigned index
  // reach 0 and stop.
  for (std::size_t l = linea + 1; l-- > floor;) {
    const std::string text = state.buffer.line(l);
    std::size_t width = 0;
    for (const char c : text) {
      if (c == '\t') {
        // From width 0 or 3 a tab gives 4; from 4 it gives 8.
        width = (width / 4 + 1) * 4;
      } else if (c == ' ') {
        ++width;
      } else if (c == '\n' || c == '\r') {
        break;  // blank: look further up
      } else {
        // The first other character ends the search, so the nearest non-blank line decides.
        return width;
      }
    }
  }
  return 0;
}

Color with_alpha(Color c, float factor) {
  // NaN is handled before the clamp, which would pass it through.
  const float f = std::isnan(factor) ? 0.0f : std::clamp(factor, 0.0f, 1.0f);
  // The alpha is rounded to 8 bits first, then scaled and truncated, so the result is again a
  // whole step of 1/255.
  const float a = std::trunc(std::clamp(quantise(c.a) * f, 0.0f, 255.0f));
  return {quantise(c.r) / 255.0f, quantise(c.g) / 255.0f, quantise(c.b) / 255.0f, a / 255.0f};
}

}  // namespace mirvane::widgets::text_editor::view
