// Input-method events and pointer input of the editor state.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <variant>

#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor/teclas_p.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor::state {

namespace ops = text_editor_core::ops;
using input::ImeEvent;

namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

constexpr auto kRepeatWindow = std::chrono::milliseconds(450);
constexpr double kInsetX = 10.0;
constexpr double kInsetY = 7.0;

std::size_t add_sat(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

// Pixels past an inset as a count of units: floored for rows, rounded half
// away from zero for columns. NaN, negative and zero give 0; past the range,
// the largest size.
std::size_t units(double px, double inset, float unit, bool round) {
  const double v = px - inset;
  if (!(v > 0.0)) return 0;
  const double q = v / static_cast<double>(unit);
  return geometria::saturar(round ? q + 0.5 : q);
}

}  // namespace

std::uint8_t EditorState::apply_ime_event(const ImeEvent& event) {
  return std::visit(Overload{
                        [](const ImeEvent::Enabled&) { return kSinManejar; },
                        [this](const ImeEvent::Preedit& p) {
                          if (p.text.empty()) {
                            if (!preedit) return kSinManejar;
                            preedit.reset();
                            return kManejado;
                          }
                          // The cursor pair stays as the input method gave it; whoever
                          // draws the composition bounds it by the text.
                          preedit = Preedit{p.cursor, platform::utf8::repair(p.text)};
                          return kManejado;
                        },
                        [this](const ImeEvent::Commit& c) {
                          const bool had = preedit.has_value();
                          preedit.reset();
                          if (c.text.empty()) return had ? kManejado : kSinManejar;
                          // A one-line field takes no line break from a commit either.
                          const std::string t = options.single_line
                                                    ? detail::sin_saltos(c.text)
                                                    : platform::utf8::repair(c.text);
                          const bool changed = editar_cursores(
                              [&t](Buffer& b, Cursor& cur) -> std::optional<EditDelta> {
                                return ops::replace_selection(b, cur, t);
                              },
                              false);
                          return changed ? kTextoCambiado : kSinManejar;
                        },
                        [this](const ImeEvent::Disabled&) {
                          if (!preedit) return kSinManejar;
                          preedit.reset();
                          return kManejado;
                        },
                    },
                    event.variant());
}

void EditorState::register_click_at(std::size_t line, std::size_t col,
                                    std::chrono::steady_clock::time_point at) {
  // A repeat is within the repeat window, on the same line and a column away at most; a clock that
  // went backwards counts as no time.
  bool repeats = false;
  if (last_click) {
    const auto since = at < last_click->instante ? std::chrono::steady_clock::duration::zero()
                                                 : at - last_click->instante;
    const std::size_t dc =
        col > last_click->columna ? col - last_click->columna : last_click->columna - col;
    repeats = since <= kRepeatWindow && line == last_click->linea && dc <= 1;
  }
  // Single, double, triple, then single again.
  click_count = repeats ? (click_count % 3) + 1 : 1;
  // The click is remembered; a drag starts afresh.
  last_click = UltimoClic{at, line, col};
  drag_active = false;
  caret_moved = true;
  // A double click selects the word, a triple one the paragraph, else the caret goes there.
  switch (click_count) {
    case 2:
      select_word_at(line, col);
      break;
    case 3:
      select_paragraph_at(line, col);
      break;
    default:
      cursor.set_caret(buffer, line, col);
      if (!guard_lines.empty()) snap_cursor_off_guard(cursor, buffer, guard_lines, 0);
      break;
  }
}

void EditorState::register_click(std::size_t line, std::size_t col) {
  register_click_at(line, col, std::chrono::steady_clock::now());
}

void EditorState::click_en_at(const Viewport& viewport, float x, float y,
                              std::chrono::steady_clock::time_point at) {
  preparar_ajuste(viewport.ancho, viewport.metricas);
  const Pos p = pos_en(viewport, x, y);
  register_click_at(p.line, p.col, at);
  caret_moved = true;
}

void EditorState::click_en(const Viewport& viewport, float x, float y) {
  click_en_at(viewport, x, y, std::chrono::steady_clock::now());
}

void EditorState::arrastrar_a(const Viewport& viewport, float x, float y) {
  preparar_ajuste(viewport.ancho, viewport.metricas);
  const Pos p = pos_en(viewport, x, y);
  extend_selection_to(p.line, p.col);
  caret_moved = true;
}

void EditorState::pointer_drag(const EditorMetrics& m, float start_x, float start_y, float dx,
                               float dy) {
  // A new drag puts the caret where it started, off guard lines; the same drag goes on from its
  // delta.
  std::array<float, 2> moved{};
  const std::array<float, 2> start{start_x, start_y};
  if (drag_active && drag_start == start) {
    moved = drag_delta;
  } else {
    const std::size_t row = units(start_y, kInsetY, m.line_height, false);
    const std::size_t col = units(start_x, kInsetX, m.char_width, true);
    cursor.set_caret(buffer, add_sat(scroll_row, row), col);
    if (!guard_lines.empty()) snap_cursor_off_guard(cursor, buffer, guard_lines, 0);
    drag_active = true;
    drag_start = start;
  }
  // The delta so far.
  moved[0] += dx;
  moved[1] += dy;
  drag_delta = moved;
  // The line and column under the dragged point.
  const std::size_t line = std::min(
      add_sat(scroll_row,
              units(static_cast<double>(start_y) + moved[1], kInsetY, m.line_height, false)),
      buffer.len_lines() - 1);
  const std::size_t col =
      std::min(units(static_cast<double>(start_x) + moved[0], kInsetX, m.char_width, true),
               buffer.line_len_chars(line));
  // The selection runs from its anchor to there.
  if (!cursor.anchor) cursor.anchor = cursor.caret;
  cursor.caret = Pos{line, col};
  cursor.preferred_col = col;
  caret_moved = true;
}

void EditorState::extend_selection_to(std::size_t line, std::size_t col) {
  const std::size_t l = std::min(line, buffer.len_lines() - 1);
  const std::size_t c = std::min(col, buffer.line_len_chars(l));
  if (!cursor.anchor) cursor.anchor = cursor.caret;
  cursor.caret = Pos{l, c};
  cursor.preferred_col = c;
}

void EditorState::select_word_at(std::size_t line, std::size_t col) {
  cursor = Cursor::select_word(buffer, line, col);
}

void EditorState::select_paragraph_at(std::size_t line, std::size_t) {
  cursor = Cursor::select_paragraph(buffer, line);
}

}  // namespace mirvane::widgets::text_editor::state
