// Key handling and the multi-cursor loops of the editor state.
#include <algorithm>
#include <limits>

#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_editor/teclas_p.hpp"
#include "mirvane/widgets/text_editor_core/text.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::widgets::text_editor::state {

namespace text = text_editor_core::text;
namespace ops = text_editor_core::ops;
using input::EditingKey;
using input::KeyEvent;
using input::KeyState;
using input::Modifiers;
using input::NamedKey;

namespace detail {

std::string sin_saltos(std::string_view input) {
  std::string s = platform::utf8::repair(input);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      out.push_back(' ');
    } else if (c == '\xC2' && i + 1 < s.size() && s[i + 1] == '\x85') {
      out.push_back(' ');
      i += 1;
    } else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
               (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out.push_back(' ');
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void colocar(Cursor& c, const Buffer& b, std::size_t caret, std::optional<std::size_t> anchor) {
  const Pos p = b.offset_to_pos(caret);
  if (p.col != c.caret.col) c.preferred_col = p.col;
  c.caret = p;
  c.anchor = anchor ? std::optional<Pos>(b.offset_to_pos(*anchor)) : std::nullopt;
}

std::size_t chars_of(const std::string& s) { return platform::utf8::count(s); }

}  // namespace detail

namespace {

constexpr std::uint8_t kCambio = kTextoCambiado;

bool is_closing(char32_t c) {
  return c == U')' || c == U']' || c == U'}' || c == U'"' || c == U'\'' || c == U'`';
}

std::optional<char32_t> partner_of(char32_t c) {
  switch (c) {
    case U'(':
      return U')';
    case U'[':
      return U']';
    case U'{':
      return U'}';
    case U'"':
    case U'\'':
    case U'`':
      return c;
    default:
      return std::nullopt;
  }
}

bool is_letter_or_digit(char32_t c) { return c != U'_' && text::is_word_char(c); }

// Page sizes and row counts as a signed row step.
std::ptrdiff_t as_rows(std::size_t n) {
  return static_cast<std::ptrdiff_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::ptrdiff_t>::max()));
}

// Step 1 of a move by rows: keep or plant the anchor with Shift, drop it
// without.
void anchor_for(Cursor& c, bool shift) {
  if (!shift) {
    c.anchor.reset();
  } else if (!c.anchor) {
    c.anchor = c.caret;
  }
}

// The caret's position as the buffer clamps it.
Pos clamped(const Buffer& b, Pos p) { return b.offset_to_pos(b.pos_to_offset(p)); }

// Cursors whose selections overlap (or whose carets coincide) become one,
// spanning both, so that no cursor's replacement removes another's text.
// The earlier cursor of a pair (the primary first) stays, with its own
// direction.
void merge_overlapping(Cursor& primary, std::vector<Cursor>& extras, const Buffer& b) {
  if (extras.empty()) return;
  auto cur = [&](std::size_t i) -> Cursor& { return i == 0 ? primary : extras[i - 1]; };
  const std::size_t n = extras.size() + 1;
  std::vector<std::pair<std::size_t, std::size_t>> range(n);
  std::vector<std::size_t> caret(n);
  for (std::size_t i = 0; i < n; ++i) {
    range[i] = cur(i).selection_range(b);
    caret[i] = b.pos_to_offset(cur(i).caret);
  }
  std::vector<char> gone(n, 0);
  bool merged = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (gone[i]) continue;
    bool grew = true;
    while (grew) {
      grew = false;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (gone[j]) continue;
        const auto [s1, e1] = range[i];
        const auto [s2, e2] = range[j];
        const bool overlap = (s1 < e2 && s2 < e1) || caret[i] == caret[j];
        if (!overlap) continue;
        range[i] = {std::min(s1, s2), std::max(e1, e2)};
        gone[j] = 1;
        grew = merged = true;
      }
    }
  }
  if (!merged) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (gone[i]) continue;
    Cursor& c = cur(i);
    const auto [s, e] = range[i];
    if (s == e || range[i] == c.selection_range(b)) continue;
    const bool backward = b.pos_to_offset(c.caret) == c.selection_range(b).first;
    detail::colocar(c, b, backward ? s : e, backward ? e : s);
  }
  std::vector<Cursor> kept;
  kept.reserve(n - 1);
  for (std::size_t j = 1; j < n; ++j) {
    if (!gone[j]) kept.push_back(extras[j - 1]);
  }
  extras = std::move(kept);
}

}  // namespace

// --- The multi-cursor loops ---

bool EditorState::editar_cursores(const OperacionEdicion& op, bool coalesce) {
  merge_overlapping(cursor, extra_cursors, buffer);
  auto cur = [&](std::size_t i) -> Cursor& { return i == 0 ? cursor : extra_cursors[i - 1]; };
  const std::size_t n = extra_cursors.size() + 1;
  // The work list, with every cursor's offsets kept up to date as the
  // text changes around it.
  struct Entrada {
    std::size_t cual;
    std::size_t caret;
  };
  std::vector<Entrada> work;
  work.reserve(n);
  std::vector<std::size_t> caret_at(n);
  std::vector<std::optional<std::size_t>> anchor_at(n);
  std::vector<char> moved(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const Cursor& c = cur(i);
    caret_at[i] = buffer.pos_to_offset(c.caret);
    if (c.anchor) anchor_at[i] = buffer.pos_to_offset(*c.anchor);
    work.push_back({i, caret_at[i]});
  }
  // The cursors from the last in the text to the first.
  std::stable_sort(work.begin(), work.end(),
                   [](const Entrada& a, const Entrada& b) { return a.caret > b.caret; });
  // Each cursor's edit, the others placed again by their offsets.
  bool changed = false;
  for (const Entrada& e : work) {
    Cursor& c = cur(e.cual);
    if (moved[e.cual]) {
      detail::colocar(c, buffer, caret_at[e.cual], anchor_at[e.cual]);
      moved[e.cual] = 0;
    }
    std::optional<EditDelta> d = op(buffer, c);
    if (!d || (d->removed.empty() && d->inserted.empty())) continue;
    registrar_arbol(*d);
    const std::size_t removed = detail::chars_of(d->removed);
    const std::size_t inserted = detail::chars_of(d->inserted);
    // Every other cursor is placed again by its offset, moved or not: an
    // edit that keeps the offsets can still move line breaks.
    for (std::size_t k = 0; k < n; ++k) {
      if (k == e.cual) continue;
      caret_at[k] = detail::desplazar(caret_at[k], d->pos, removed, inserted);
      if (anchor_at[k]) anchor_at[k] = detail::desplazar(*anchor_at[k], d->pos, removed, inserted);
      moved[k] = 1;
    }
    caret_at[e.cual] = buffer.pos_to_offset(c.caret);
    anchor_at[e.cual] =
        c.anchor ? std::optional<std::size_t>(buffer.pos_to_offset(*c.anchor)) : std::nullopt;
    undo.push_coalesce(std::move(*d), coalesce);
    changed = true;
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (moved[k]) detail::colocar(cur(k), buffer, caret_at[k], anchor_at[k]);
  }
  // Cursors that met become one.
  dedupe_cursors();
  if (changed) ++version;
  return changed;
}

bool EditorState::apply_edit_all(const OperacionEdicion& op) { return editar_cursores(op, false); }

bool EditorState::apply_edit_all_co(std::string_view typed, bool coalesce) {
  const std::string t = platform::utf8::repair(typed);
  return editar_cursores(
      [&t](Buffer& b, Cursor& c) -> std::optional<EditDelta> {
        return ops::replace_selection(b, c, t);
      },
      coalesce);
}

void EditorState::apply_move_all(const Movimiento& move, bool shift) {
  move(cursor, buffer, shift);
  for (Cursor& c : extra_cursors) move(c, buffer, shift);
  dedupe_cursors();
}

std::vector<EditorState::Marca> EditorState::marcar_extras() const {
  std::vector<Marca> out;
  out.reserve(extra_cursors.size());
  for (const Cursor& c : extra_cursors) {
    Marca m{buffer.pos_to_offset(c.caret), std::nullopt};
    if (c.anchor) m.anchor = buffer.pos_to_offset(*c.anchor);
    out.push_back(m);
  }
  return out;
}

void EditorState::reubicar_extras(const std::vector<Marca>& marcas, const EditDelta& change) {
  // Nothing to move: the change's texts, a whole text for a replace-all,
  // are not counted.
  if (marcas.empty() || extra_cursors.empty()) return;
  const std::size_t removed = detail::chars_of(change.removed);
  const std::size_t inserted = detail::chars_of(change.inserted);
  for (std::size_t i = 0; i < marcas.size() && i < extra_cursors.size(); ++i) {
    const Marca& m = marcas[i];
    const std::size_t caret = detail::desplazar(m.caret, change.pos, removed, inserted);
    std::optional<std::size_t> anchor;
    if (m.anchor) anchor = detail::desplazar(*m.anchor, change.pos, removed, inserted);
    // Placed by offset even when it kept its offset: the change may have
    // added or removed line breaks before it.
    detail::colocar(extra_cursors[i], buffer, caret, anchor);
  }
}

void EditorState::registrar_primario(EditDelta delta, const std::vector<Marca>& marcas) {
  registrar_arbol(delta);
  reubicar_extras(marcas, delta);
  undo.push(std::move(delta));
  ++version;
}

void EditorState::insert_pair(char32_t open, char32_t close) {
  const std::vector<Marca> marcas = marcar_extras();
  const Cursor before = cursor;
  const std::size_t at = buffer.pos_to_offset(cursor.caret);
  std::string pair;
  platform::utf8::append(pair, open);
  platform::utf8::append(pair, close);
  buffer.insert(at, pair);
  cursor.caret = buffer.offset_to_pos(at + 1);
  cursor.anchor.reset();
  cursor.preferred_col = cursor.caret.col;
  registrar_primario(EditDelta{before, cursor, {}, std::move(pair), at}, marcas);
}

// --- Moves by visual row ---

bool EditorState::mover_renglones(std::ptrdiff_t rows, bool shift) {
  if (!ajuste || !mapa_ajuste) return false;
  const Disposicion disp = disposicion(EditorMetrics{});
  mover_un_renglon(disp, buffer, cursor, rows, shift);
  for (Cursor& c : extra_cursors) mover_un_renglon(disp, buffer, c, rows, shift);
  dedupe_cursors();
  return true;
}

void EditorState::mover_un_renglon(const Disposicion& disp, const Buffer& b, Cursor& c,
                                   std::ptrdiff_t rows, bool shift) {
  // Shift keeps or sets the anchor; without it the selection goes.
  anchor_for(c, shift);
  // The caret's row, and the preferred column's offset within it.
  const Pos caret = clamped(b, c.caret);
  const std::size_t row = disp.fila_de_pos(caret.line, caret.col);
  const geometria::PosFila info = disp.linea_de_fila(row);
  const std::size_t offset = c.preferred_col > info.inicio ? c.preferred_col - info.inicio : 0;
  // The layout's last row.
  const std::size_t last = disp.filas() - 1;
  // Up from the first row goes to the start of the text.
  if (rows < 0 && row == 0) {
    c.caret = Pos{0, 0};
    c.preferred_col = 0;
    return;
  }
  // Down from the last row goes to the end of the text.
  if (rows > 0 && row >= last) {
    const std::size_t l = b.len_lines() - 1;
    c.caret = Pos{l, b.line_len_chars(l)};
    c.preferred_col = c.caret.col;
    return;
  }
  // Else the row that many away, at the preferred column's offset.
  std::size_t target = row;
  if (rows < 0) {
    const auto up = static_cast<std::size_t>(-(rows + 1)) + 1;
    target = row > up ? row - up : 0;
  } else {
    const auto down = static_cast<std::size_t>(rows);
    target = last - row > down ? row + down : last;
  }
  const geometria::PosFila t = disp.linea_de_fila(target);
  const std::size_t goal = t.inicio > std::numeric_limits<std::size_t>::max() - offset
                               ? std::numeric_limits<std::size_t>::max()
                               : t.inicio + offset;
  const std::size_t limit = t.siguiente
                                ? std::max(*t.siguiente > 0 ? *t.siguiente - 1 : 0, t.inicio)
                                : b.line_len_chars(t.linea);
  // The map may be older than the text (a change not yet laid out):
  // clamped to the text as it is.
  c.caret = clamped(b, Pos{t.linea, std::min(goal, limit)});
  c.preferred_col = goal;
}

bool EditorState::borde_de_renglon(Borde borde, bool shift) {
  if (!ajuste || !mapa_ajuste) return false;
  const Disposicion disp = disposicion(EditorMetrics{});
  borde_de_un_renglon(disp, buffer, cursor, borde, shift);
  for (Cursor& c : extra_cursors) borde_de_un_renglon(disp, buffer, c, borde, shift);
  dedupe_cursors();
  return true;
}

void EditorState::borde_de_un_renglon(const Disposicion& disp, const Buffer& b, Cursor& c,
                                      Borde borde, bool shift) {
  const Pos caret = clamped(b, c.caret);
  const geometria::PosFila info = disp.linea_de_fila(disp.fila_de_pos(caret.line, caret.col));
  switch (borde) {
    case Borde::Inicio:
      if (info.inicio == 0) {
        c.move_home(b, shift);
      } else {
        anchor_for(c, shift);
        c.caret = Pos{caret.line, info.inicio};
      }
      break;
    case Borde::Fin:
      if (!info.siguiente) {
        c.move_end(b, shift);
      } else {
        anchor_for(c, shift);
        c.caret =
            Pos{caret.line, std::max(*info.siguiente > 0 ? *info.siguiente - 1 : 0, info.inicio)};
      }
      break;
  }
  c.caret = clamped(b, c.caret);
  c.preferred_col = c.caret.col;
}

// --- Key dispatch ---

std::uint8_t EditorState::apply_key(const KeyEvent& event) {
  clipboard::NullClipboard none;
  return apply_key_with_clipboard(event, none);
}

std::uint8_t EditorState::apply_key_with_clipboard(const KeyEvent& event, Clipboard& clipboard) {
  // The caret's line before the key, for the guard lines.
  const std::size_t line_before = std::min(cursor.caret.line, buffer.len_lines() - 1);
  // Releases do nothing.
  if (event.state == KeyState::Released) return kSinManejar;
  const Modifiers& m = event.modifiers;
  std::uint8_t r = kSinManejar;
  if (event.key.is(NamedKey::Escape)) {
    // Escape drops the extra cursors.
    if (extra_cursors.empty()) return kSinManejar;
    extra_cursors.clear();
    r = kManejado;
  } else if (const auto named = event.key.named()) {
    // A named key; a printable one not taken as a command inserts its text.
    r = tecla_nombrada(*named, m);
    if (r == kSinManejar && !(m.ctrl || m.meta)) {
      const std::optional<EditingKey> e = input::editing_key(*named);
      const bool inserts = !e || *e == EditingKey::Space || *e == EditingKey::Insert;
      if (inserts) r = insertar_texto(event);
    }
  } else if (m.ctrl || m.meta) {
    // Ctrl or Meta with a character.
    r = tecla_control(*event.key.character(), m, clipboard);
  } else {
    // Any other key types its text.
    r = insertar_texto(event);
  }
  if (r == kSinManejar) return r;
  // A handled key moves the caret off guard lines, in the way it went.
  caret_moved = true;
  if (!guard_lines.empty() && !cursor.has_selection()) {
    const std::size_t now = cursor.caret.line;
    const std::ptrdiff_t dir = now > line_before ? 1 : now < line_before ? -1 : 0;
    snap_off_guards(dir);
  }
  return r;
}

std::uint8_t EditorState::tecla_nombrada(NamedKey key, const Modifiers& m) {
  const bool ctrl = m.ctrl || m.meta;
  const bool shift = m.shift;
  auto edit = [this](const OperacionEdicion& op) {
    return apply_edit_all(op) ? kCambio : kSinManejar;
  };
  auto move = [this, shift](const Movimiento& mv) {
    apply_move_all(mv, shift);
    return kManejado;
  };
  const std::size_t page = options.page_lines;
  const std::optional<EditingKey> editing = input::editing_key(key);
  if (!editing) return kSinManejar;  // typed without Ctrl, by the caller
  switch (*editing) {
    case EditingKey::Enter:
      if (options.single_line) return kSinManejar;
      apply_edit_all(ops::insert_newline_auto_indent);
      return kCambio;
    case EditingKey::Backspace:
      return edit(ctrl ? OperacionEdicion(ops::delete_word_backward)
                       : OperacionEdicion(ops::delete_backward));
    case EditingKey::Delete:
      return edit(ctrl ? OperacionEdicion(ops::delete_word_forward)
                       : OperacionEdicion(ops::delete_forward));
    case EditingKey::Tab: {
      const bool soft = options.soft_tabs;
      const std::size_t width = options.indent_width;
      if (shift) {
        return edit([=](Buffer& b, Cursor& c) { return ops::dedent(b, c, soft, width); });
      }
      return edit([=](Buffer& b, Cursor& c) -> std::optional<EditDelta> {
        return ops::indent_or_insert_tab(b, c, soft, width);
      });
    }
    case EditingKey::Space:
    case EditingKey::Insert:
      return kSinManejar;  // typed without Ctrl, by the caller
    case EditingKey::Home:
      if (ctrl) {
        return move([](Cursor& c, const Buffer&, bool ext) {
          anchor_for(c, ext);
          c.caret = Pos{0, 0};
          c.preferred_col = 0;
        });
      }
      if (borde_de_renglon(Borde::Inicio, shift)) return kManejado;
      return move([](Cursor& c, const Buffer& b, bool ext) { c.move_home(b, ext); });
    case EditingKey::End:
      if (ctrl) return move([](Cursor& c, const Buffer& b, bool ext) { c.move_doc_end(b, ext); });
      if (borde_de_renglon(Borde::Fin, shift)) return kManejado;
      return move([](Cursor& c, const Buffer& b, bool ext) { c.move_end(b, ext); });
    case EditingKey::PageUp:
      if (mover_renglones(-as_rows(page), shift)) return kManejado;
      return move([page](Cursor& c, const Buffer& b, bool ext) { c.move_page_up(b, ext, page); });
    case EditingKey::PageDown:
      if (mover_renglones(as_rows(page), shift)) return kManejado;
      return move([page](Cursor& c, const Buffer& b, bool ext) { c.move_page_down(b, ext, page); });
    case EditingKey::ArrowUp:
    case EditingKey::ArrowDown: {
      const bool up = *editing == EditingKey::ArrowUp;
      if (ctrl && m.alt) {
        const std::size_t line = std::min(cursor.caret.line, buffer.len_lines() - 1);
        if (up ? line == 0 : line + 1 >= buffer.len_lines()) return kSinManejar;
        add_cursor_at(up ? line - 1 : line + 1, cursor.preferred_col);
        return kManejado;
      }
      if (!ctrl && m.alt) return edit(up ? ops::move_line_up : ops::move_line_down);
      if (mover_renglones(up ? -1 : 1, shift)) return kManejado;
      if (up) return move([](Cursor& c, const Buffer& b, bool ext) { c.move_up(b, ext); });
      return move([](Cursor& c, const Buffer& b, bool ext) { c.move_down(b, ext); });
    }
    case EditingKey::ArrowLeft:
      if (ctrl) return move([](Cursor& c, const Buffer& b, bool ext) { c.move_word_left(b, ext); });
      return move([](Cursor& c, const Buffer& b, bool ext) { c.move_left(b, ext); });
    case EditingKey::ArrowRight:
      if (ctrl)
        return move([](Cursor& c, const Buffer& b, bool ext) { c.move_word_right(b, ext); });
      return move([](Cursor& c, const Buffer& b, bool ext) { c.move_right(b, ext); });
    case EditingKey::Escape:
      return kSinManejar;  // taken before the table
  }
  return kSinManejar;
}

std::uint8_t EditorState::tecla_control(const std::string& ch, const Modifiers& m,
                                        Clipboard& clipboard) {
  if (ch.size() != 1) return kSinManejar;
  char c = ch[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  switch (c) {
    case 'a':
      if (m.alt) return kSinManejar;
      select_all();
      return kManejado;
    case 'c': {
      if (!cursor.has_selection()) return kSinManejar;
      const auto [s, e] = cursor.selection_range(buffer);
      if (s >= e) return kSinManejar;
      clipboard.set(buffer.slice(s, e));
      return kManejado;
    }
    case 'd':
      // A one-line field stays one line.
      if (options.single_line) return kSinManejar;
      return apply_edit_all([](Buffer& b, Cursor& cur) -> std::optional<EditDelta> {
        return ops::duplicate_line(b, cur);
      })
                 ? kCambio
                 : kSinManejar;
    case 'v': {
      const std::optional<std::string> got = clipboard.get();
      if (!got || got->empty()) return kSinManejar;
      const std::string t = options.single_line ? detail::sin_saltos(*got) : *got;
      const std::vector<Marca> marcas = marcar_extras();
      registrar_primario(ops::replace_selection(buffer, cursor, t), marcas);
      return kCambio;
    }
    case 'x': {
      std::optional<std::string> t = selected_text();
      if (!t) return kSinManejar;
      clipboard.set(std::move(*t));
      const std::vector<Marca> marcas = marcar_extras();
      registrar_primario(ops::replace_selection(buffer, cursor, ""), marcas);
      return kCambio;
    }
    case 'y':
    case 'z': {
      const bool redo = c == 'y' || m.shift;
      const auto& list = redo ? undo.redo_entries() : undo.undo_entries();
      if (list.empty()) return kSinManejar;
      // The change the step makes: the entry itself, or its inverse.
      EditDelta change = list.back();
      if (!redo) std::swap(change.removed, change.inserted);
      const std::vector<Marca> marcas = marcar_extras();
      if (!(redo ? undo.redo(buffer, cursor) : undo.undo(buffer, cursor))) return kSinManejar;
      registrar_arbol(change);
      reubicar_extras(marcas, change);
      ++version;
      return kCambio;
    }
    case '/': {
      const std::string_view prefix = options.comment_prefix;
      return apply_edit_all([prefix](Buffer& b, Cursor& cur) {
        return ops::toggle_line_comment(b, cur, prefix);
      })
                 ? kCambio
                 : kSinManejar;
    }
    default:
      return kSinManejar;
  }
}

std::uint8_t EditorState::insertar_texto(const KeyEvent& event) {
  // No text, nothing typed.
  if (!event.text || event.text->empty()) return kSinManejar;
  std::string typed = platform::utf8::repair(*event.text);
  // Control characters are not typed.
  const std::u32string chars = platform::utf8::decode_all(typed);
  for (const char32_t c : chars) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return kSinManejar;
  }
  // A one-line field takes no line break, LS and PS included.
  if (options.single_line) typed = detail::sin_saltos(typed);
  // Auto-pairs: over a closing bracket the caret steps past it; an opening one types its pair.
  if (options.auto_pairs && !options.single_line && extra_cursors.empty() &&
      !cursor.has_selection() && chars.size() == 1) {
    const char32_t ch = chars[0];
    const std::size_t at = buffer.pos_to_offset(cursor.caret);
    const std::optional<char32_t> next = buffer.char_at(at);
    const std::optional<char32_t> prev =
        at > 0 ? buffer.char_at(at - 1) : std::optional<char32_t>{};
    if (is_closing(ch) && next == ch) {
      cursor.move_right(buffer, false);
      return kManejado;
    }
    if (const auto partner = partner_of(ch)) {
      const bool quote = *partner == ch;
      const bool after_word = quote && prev && is_letter_or_digit(*prev);
      const bool before_word = next && (is_letter_or_digit(*next) || *next == U'_');
      if (!after_word && !before_word) {
        insert_pair(ch, *partner);
        return kCambio;
      }
    }
  }
  // Typed at every cursor; with one cursor it joins the undo step before.
  apply_edit_all_co(typed, extra_cursors.empty());
  return kCambio;
}

}  // namespace mirvane::widgets::text_editor::state
