// The text field's multi-line area and the operations that bypass the
// event path.
#include <algorithm>
#include <cmath>

#include "mirvane/widgets/text_input/state.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_input {

namespace {

namespace ops = text_editor_core::ops;

// Characters [start, end) of a line.
std::string_view tramo(std::string_view linea, std::size_t start, std::size_t end) {
  // Columns count characters, so both ends are turned into byte offsets before slicing: in "áb",
  // column 1 is byte 2.
  const std::size_t a = platform::utf8::advance(linea, 0, start);
  const std::size_t b = platform::utf8::advance(linea, 0, end);
  return linea.substr(a, b - a);
}

// The row index of `v` pixels below the first row's top, clamped into the
// rows before any conversion; NaN, and a line height that is not positive,
// give the first row.
std::size_t fila_en(float v, float alto, std::size_t filas) {
  // The negated comparisons are what catch NaN. For example, v = 45 with height 19 gives q = 2,
  // the third row.
  if (!(alto > 0.0f) || !(v > 0.0f) || filas == 0) return 0;
  const double q = std::floor(static_cast<double>(v) / static_cast<double>(alto));
  const auto ultima = static_cast<double>(filas - 1);
  if (!(q < ultima)) return filas - 1;
  return static_cast<std::size_t>(q);
}

// The column of a row under `x`, with the left margin as inset.
std::size_t columna_en_fila(std::string_view texto, const area::VisualRow& fila, float x,
                            const Metricas& m) {
  const std::string_view t = tramo(area::nth_line(texto, fila.line), fila.start, fila.end);
  // The lookup sees only the row's own text, so its result is relative to the row: column 5 in a
  // row starting at 40 is line column 45.
  return std::min(fila.end, fila.start + col_from_x_pad_m(t, x, m.margen_izq, m));
}

// The caret to (l, c), or the selection extended there.
void llevar(text_editor::state::EditorState& editor, std::size_t l, std::size_t c, bool extend) {
  if (extend) {
    editor.extend_selection_to(l, c);
  } else {
    editor.set_caret_at(l, c);
  }
  editor.caret_moved = true;
}

}  // namespace

// The width left for text between the side margins: a 414 px box with margins 8 and 6 wraps at
// 400. A result of 0 makes visual_layout keep each line on one row, which is also what a box not
// wider than 1 gets.
float TextInputState::ancho_ajuste() const {
  const float caja = *box_width;
  if (!(caja > 1.0f)) return 0.0f;
  const Metricas m = metricas();
  const float w = caja - m.margen_izq - m.margen_der;
  return w > 0.0f ? w : 0.0f;  // NaN margins: no wrapping
}

// The rows are laid out afresh on each call, so code needing them more than once should keep the
// result, as en_ultimo_renglon_visual does.
std::vector<area::VisualRow> TextInputState::renglones() const {
  return area::visual_layout(text(), ancho_ajuste(), metricas());
}

std::pair<std::size_t, std::size_t> TextInputState::line_col_at(float x, float y) const {
  const Metricas m = metricas();
  const std::string t = text();
  const auto filas = area::visual_layout(t, ancho_ajuste(), m);
  const area::VisualRow& fila =
      filas[fila_en(y + *scroll_y - m.margen_sup, m.alto_linea, filas.size())];
  return {fila.line, columna_en_fila(t, fila, x, m)};
}

void TextInputState::set_caret_2d(float x, float y) {
  const auto [l, c] = line_col_at(x, y);
  editor.set_caret_at(l, c);
  editor.caret_moved = true;
  // Dropping the goal makes the next vertical move start from the column just set, not from the x
  // of an earlier run.
  goal_x.reset();
}

void TextInputState::extend_sel_2d(float x, float y) {
  const auto [l, c] = line_col_at(x, y);
  editor.extend_selection_to(l, c);
  editor.caret_moved = true;
  goal_x.reset();
}

void TextInputState::place_caret_2d(float x, float y) {
  place_caret_2d_at(x, y, std::chrono::steady_clock::now());
}

// Takes the time from the caller and passes it on with the click; place_caret_2d supplies the
// current time.
void TextInputState::place_caret_2d_at(float x, float y, std::chrono::steady_clock::time_point at) {
  const auto [l, c] = line_col_at(x, y);
  editor.register_click_at(l, c, at);
  goal_x.reset();
}

std::size_t TextInputState::vrow_del_caret() const {
  return area::caret_vrow(renglones(), editor.cursor.caret.line, editor.cursor.caret.col);
}

// caret_vrow also gives 0 when no row holds the caret, so that case counts as the first row.
bool TextInputState::en_primer_renglon_visual() const { return vrow_del_caret() == 0; }

bool TextInputState::en_ultimo_renglon_visual() const {
  const auto filas = renglones();
  return area::caret_vrow(filas, editor.cursor.caret.line, editor.cursor.caret.col) + 1 >=
         filas.size();
}

std::size_t TextInputState::renglones_visuales() const { return renglones().size(); }

// Wraps a text other than the field's own, at the field's current width and metrics.
std::size_t TextInputState::renglones_visuales_de(std::string_view otro) const {
  return area::visual_layout(otro, ancho_ajuste(), metricas()).size();
}

std::size_t TextInputState::avance_en_renglon() const {
  const auto filas = renglones();
  // A single row answers with its own length in characters, which is 0 for an empty text.
  if (filas.size() == 1) return filas[0].end - filas[0].start;
  // With several rows, the result is how many "0" widths fit the wrap width: 400 px at 8 px each
  // gives 50. fmax keeps the divisor at 1 or more and discards a NaN width.
  const double q = std::floor(static_cast<double>(ancho_ajuste()) /
                              static_cast<double>(std::fmax(ancho_caracter(), 1.0f)));
  // Without wrapping the width is 0 and so is q; the result is still at least 1.
  if (!(q >= 1.0)) return 1;
  // The cap keeps the value in range for the integer conversion.
  return static_cast<std::size_t>(std::min(q, 1.0e12));
}

// Moves by visual rows, not logical lines. The x kept in goal_x lets the caret cross a short row
// and return near its old column on a longer one.
bool TextInputState::move_vertical_visual(int dir, bool extend) {
  const Metricas m = metricas();
  const std::string t = text();
  const auto filas = area::visual_layout(t, ancho_ajuste(), m);
  const auto mover = [&](std::size_t l, std::size_t c) { llevar(editor, l, c, extend); };
  // The caret's visual row.
  const text_editor_core::cursor::Pos caret = editor.cursor.caret;
  const std::size_t i = area::caret_vrow(filas, caret.line, caret.col);
  // The x to keep: the goal of the last vertical move, else the caret's own.
  // The prefix rule counts a blank just before the caret, as the column
  // lookup below does; a caret after a space keeps its column.
  float pos = 0.0f;
  if (goal_x) {
    pos = *goal_x;
  } else {
    const area::VisualRow& f = filas[i];
    // The clamp keeps the subtraction below from going under zero when the caret lies outside the
    // row, as it can when caret_vrow falls back to 0.
    const std::size_t hasta = std::clamp(caret.col, f.start, f.end);
    pos = prefix_width_m(tramo(area::nth_line(t, f.line), f.start, f.end), hasta - f.start, m);
  }
  // The row above or below, at that x.
  const auto destino = static_cast<std::ptrdiff_t>(i) + dir;
  if (destino >= 0 && static_cast<std::size_t>(destino) < filas.size()) {
    const area::VisualRow& f = filas[static_cast<std::size_t>(destino)];
    // The margin is added because columna_en_fila takes it off again; pos is measured from the
    // row's text.
    mover(f.line, columna_en_fila(t, f, m.margen_izq + pos, m));
    // Stores the x that was aimed for, not the one reached, so a short row does not pull later
    // moves to the left.
    goal_x = pos;
    return true;
  }
  // Past the first row to the start, past the last to the end; the goal goes.
  if (destino < 0) {
    mover(0, 0);
  } else {
    mover(filas.back().line, filas.back().end);
  }
  goal_x.reset();
  return true;
}

// Home and End for the visual row holding the caret.
bool TextInputState::move_horizontal_visual(bool to_end, bool extend) {
  const std::string t = text();
  const auto filas = area::visual_layout(t, ancho_ajuste(), metricas());
  const area::VisualRow& f =
      filas[area::caret_vrow(filas, editor.cursor.caret.line, editor.cursor.caret.col)];
  std::size_t col = f.start;
  if (to_end) {
    col = f.end;
    const std::string_view linea = area::nth_line(t, f.line);
    // Before the space that ends a wrapped row, so the caret stays on it.
    if (f.start < f.end && f.end < platform::utf8::count(linea) &&
        tramo(linea, f.end - 1, f.end) == " ") {
      // If "foo bar" wraps into [0, 4) and [4, 7), End on the first row gives column 3, because
      // column 4 belongs to the second row.
      col = f.end - 1;
    }
  }
  llevar(editor, f.line, col, extend);
  goal_x.reset();
  return true;
}

bool TextInputState::handle_area(AreaEvent e, clipboard::Clipboard& clipboard) {
  return handle_area_at(std::move(e), clipboard, std::chrono::steady_clock::now());
}

// Dispatches one event to the overload for its type. The result tells whether the event was
// handled; at is read by clicks alone.
bool TextInputState::handle_area_at(AreaEvent e, clipboard::Clipboard& clipboard,
                                    std::chrono::steady_clock::time_point at) {
  struct Aplicar {
    TextInputState& s;
    clipboard::Clipboard& cb;
    std::chrono::steady_clock::time_point at;
    bool operator()(const evento_area::Key& k) const {
      const input::KeyEvent& ev = k.key;
      // Only a plain or shifted press takes the wrap-aware moves below; with Ctrl or Alt the same
      // keys go to the editor.
      const bool simple =
          ev.state == input::KeyState::Pressed && !ev.modifiers.ctrl && !ev.modifiers.alt;
      if (simple && (ev.key.is(input::NamedKey::Home) || ev.key.is(input::NamedKey::End))) {
        return s.move_horizontal_visual(ev.key.is(input::NamedKey::End), ev.modifiers.shift);
      }
      if (simple &&
          (ev.key.is(input::NamedKey::ArrowUp) || ev.key.is(input::NamedKey::ArrowDown))) {
        return s.move_vertical_visual(ev.key.is(input::NamedKey::ArrowUp) ? -1 : 1,
                                      ev.modifiers.shift);
      }
      // The goal belongs to a run of vertical moves, so keys left to the editor end it.
      s.goal_x.reset();
      return s.editor.apply_key_with_clipboard(ev, cb) != text_editor::state::kSinManejar;
    }
    bool operator()(const evento_area::Ime& i) const {
      s.goal_x.reset();
      return s.editor.apply_ime_event(i.ime) != text_editor::state::kSinManejar;
    }
    bool operator()(const evento_area::Click& c) const {
      // Clearing the flag makes the next drag event start a new selection.
      s.dragging = false;
      s.drag_pos = {c.x, c.y};
      s.goal_x.reset();
      const auto [l, col] = s.line_col_at(c.x, c.y);
      s.editor.register_click_at(l, col, at);
      return true;
    }
    bool operator()(const evento_area::Drag& d) const {
      // The first drag event puts the caret at its own position, from which the selection is then
      // extended. Later events contribute only their deltas: a start at (50, 10) with a delta of
      // (5, 0) extends to (55, 10).
      if (!s.dragging) {
        const auto [l, col] = s.line_col_at(d.x, d.y);
        s.editor.set_caret_at(l, col);
        s.drag_pos = {d.x, d.y};
        s.dragging = true;
      }
      s.drag_pos.first += d.dx;
      s.drag_pos.second += d.dy;
      // The point is looked up again with the current scroll, so a drag follows text that has
      // scrolled meanwhile.
      s.extend_sel_2d(s.drag_pos.first, s.drag_pos.second);
      return true;
    }
    bool operator()(const evento_area::DragEnd&) const {
      s.dragging = false;
      return false;
    }
    bool operator()(const evento_area::RightClick&) const { return false; }
  };
  return std::visit(Aplicar{*this, clipboard, at}, e);
}

bool TextInputState::borrar_seleccion() {
  if (!editor.cursor.has_selection()) return false;
  // Deletion is a replacement with empty text, handed to registrar_edicion like an insertion.
  editor.registrar_edicion(ops::replace_selection(editor.buffer, editor.cursor, ""));
  editor.caret_moved = true;
  return true;
}

void TextInputState::insertar(std::string_view texto) {
  // An empty text leaves a selection in place; borrar_seleccion is the call that removes it.
  if (texto.empty()) return;
  editor.registrar_edicion(ops::replace_selection(editor.buffer, editor.cursor, texto));
  editor.caret_moved = true;
}

// Rebuilds the whole text and sets it, ignoring caret and selection; unlike insertar, it does not
// call registrar_edicion itself.
void TextInputState::push_str(std::string_view texto) {
  std::string t = text();
  t += texto;
  editor.set_text(t);
}

std::optional<char32_t> TextInputState::pop() {
  const std::string t = text();
  if (t.empty()) return std::nullopt;
  std::size_t desde = t.size();
  // Decoding moves desde back to where the last character starts, so the cut below removes a whole
  // character: "añ" is 3 bytes, desde becomes 1 and "a" remains.
  const char32_t c = platform::utf8::decode_before(t, desde).value_or(platform::utf8::kReplacement);
  editor.set_text(std::string_view(t).substr(0, desde));
  return c;
}

bool TextInputState::apply_key(const input::KeyEvent& k) {
  return editor.apply_key(k) != text_editor::state::kSinManejar;
}

bool TextInputState::apply_key_with_clipboard(const input::KeyEvent& k,
                                              clipboard::Clipboard& clipboard) {
  return editor.apply_key_with_clipboard(k, clipboard) != text_editor::state::kSinManejar;
}

bool TextInputState::apply_ime(const input::ImeEvent& e) {
  return editor.apply_ime_event(e) != text_editor::state::kSinManejar;
}

void TextInputState::pointer_click(float x) {
  pointer_click_at(x, std::chrono::steady_clock::now());
}

void TextInputState::pointer_click_at(float x, std::chrono::steady_clock::time_point at) {
  editor.register_click_at(0, col_from_x_pad_m(display_text(), x, 11.0f, Metricas{}), at);
}

void TextInputState::pointer_drag(float x) {
  editor.extend_selection_to(0, col_at_x(x));
  editor.caret_moved = true;
}

// Negative widths and NaN are stored as 0, which ancho_ajuste reads as no wrapping.
void TextInputState::fijar_ancho_caja(float w) { *box_width = w > 0.0f ? w : 0.0f; }

Metricas TextInputState::metricas() const {
  // The lambda returns by value, so callers get a copy and hold no reference into the cell.
  return celda_metricas->con([](Metricas& m) { return m; });
}

void TextInputState::set_metricas(const Metricas& m) {
  celda_metricas->con([&](Metricas& actual) {
    // Equal metrics are not written again.
    if (!(actual == m)) actual = m;
  });
}

void TextInputState::aplicar_metricas(const Metricas& m) { set_metricas(m); }

float TextInputState::ancho_caracter() const { return medir_crudo("0", metricas()); }

// The target is 0 only for an empty field without focus; either focus or text makes it 1.
float TextInputState::float_target(bool focused, const text_editor::state::EditorState& editor) {
  return !focused && editor.is_empty() ? 0.0f : 1.0f;
}

}  // namespace mirvane::widgets::text_input
