// Folds, wrapping, scrolling, guard lines and replacement through the
// editor state.
#include <algorithm>
#include <limits>

#include "mirvane/widgets/text_editor/state.hpp"

namespace mirvane::widgets::text_editor::state {

namespace plegado = text_editor_core::plegado;
namespace find = text_editor_core::find;

namespace {

constexpr std::size_t kBlockScan = 2000;

}  // namespace

// --- Folds ---

std::vector<plegado::Plegable> EditorState::plegables() const {
  // Copies the whole text into strings on each call, so the cost grows with the buffer.
  // Single-line queries go through `fuente_lineas()` instead.
  std::vector<std::string> lines;
  lines.reserve(buffer.len_lines());
  for (std::size_t i = 0; i < buffer.len_lines(); ++i) lines.push_back(buffer.line(i));
  return plegado::plegables(lines);
}

// Replaces the current folds rather than adding to them. A range is compared only with the last
// one kept and is dropped if it starts at or before that one's end: from 0–10, 2–5, 10–11 and
// 12–15, the headers 0 and 12 remain.
void EditorState::plegar_todo() {
  std::vector<std::size_t> kept;
  std::optional<std::size_t> last_end;
  for (const plegado::Plegable& r : plegables()) {
    if (last_end && r.inicio <= *last_end) continue;
    kept.push_back(r.inicio);
    last_end = r.fin;
  }
  // `plegados` must stay in ascending order, because `alternar_pliegue` and `esta_plegado` search
  // it by halves.
  std::sort(kept.begin(), kept.end());
  plegados = std::move(kept);
  rescatar_caret();
}

// Returns whether the folds changed. The search result is also the insertion point, which keeps
// the list sorted. Unfolding hides nothing, so only a new fold has to rescue the caret.
bool EditorState::alternar_pliegue(std::size_t line) {
  const auto it = std::lower_bound(plegados.begin(), plegados.end(), line);
  if (it != plegados.end() && *it == line) {
    plegados.erase(it);
    return true;
  }
  if (!plegado::plegable_desde(line, fuente_lineas())) return false;
  plegados.insert(it, line);
  rescatar_caret();
  return true;
}

bool EditorState::esta_plegado(std::size_t line) const {
  return std::binary_search(plegados.begin(), plegados.end(), line);
}

bool EditorState::hay_plegable_en(std::size_t line) const {
  return plegado::hay_plegable_en(line, fuente_lineas());
}

std::optional<plegado::Plegable> EditorState::plegable_en_linea(std::size_t line) const {
  return plegado::plegable_desde(line, fuente_lineas());
}

void EditorState::revelar(std::size_t line) {
  const auto source = fuente_lineas();
  std::erase_if(plegados, [&](std::size_t header) {
    const auto r = plegado::plegable_desde(header, source);
    return r && r->inicio < line && line <= r->fin;
  });
}

void EditorState::revelar_caret() { revelar(cursor.caret.line); }

void EditorState::rescatar_caret() {
  const Disposicion disp = disposicion(EditorMetrics{});
  const std::size_t line = std::min(cursor.caret.line, buffer.len_lines() - 1);
  const auto fold = disp.pliegue_que_oculta(line);
  if (!fold) return;
  cursor.set_caret(buffer, fold->desde - 1, 0);
  // The header may itself be a guard line, so the caret is checked again after the move.
  if (!guard_lines.empty()) snap_cursor_off_guard(cursor, buffer, guard_lines, 0);
}

std::optional<std::string> EditorState::linea_o_nada(std::size_t line) const {
  if (line >= buffer.len_lines()) return std::nullopt;
  return buffer.line(line);
}

std::vector<std::size_t> EditorState::lineas_pegajosas(std::size_t line, std::size_t max) const {
  if (max == 0) return {};
  std::vector<std::size_t> chain = plegado::cadena_de_bloques(line, kBlockScan, fuente_lineas());
  // Drops entries from the front: a chain of 5 with `max` 3 loses its first two.
  if (chain.size() > max)
    chain.erase(chain.begin(), chain.end() - static_cast<std::ptrdiff_t>(max));
  return chain;
}

// --- Wrapping ---

void EditorState::set_ajuste(bool on) {
  if (on == ajuste) return;
  ajuste = on;
  if (!on) {
    // The key must go with the map. If it stayed valid, turning wrap on again at the same width
    // and version would match it, and `preparar_ajuste` would return without a map.
    mapa_ajuste.reset();
    clave_ajuste.valida = false;
  }
}

bool EditorState::alternar_ajuste() {
  set_ajuste(!ajuste);
  return ajuste;
}

// Brings the map up to date with width, text version and floors; a repeated call with an unchanged
// key leaves the map alone. The scrolling methods that take a viewport call this before asking for
// a layout, whereas `pos_en` is const and does not.
void EditorState::preparar_ajuste(float width, const EditorMetrics& m) {
  const std::size_t lines = buffer.len_lines();
  // Floors count only when there is exactly one per line; otherwise they are ignored.
  const bool floored = pisos.size() == lines;
  auto same_key = [&](std::size_t columns) {
    return clave_ajuste.valida && clave_ajuste.columnas == columns &&
           clave_ajuste.version == version && clave_ajuste.lineas == lines &&
           clave_ajuste.pisos == pisos;
  };
  // The key is stored even when there is no map, so the answer that no line wraps is cached too.
  // The map is replaced, never altered, so a layout still sharing the old one is unaffected.
  auto store = [&](std::optional<MapaAjuste> map, std::size_t columns) {
    mapa_ajuste = map ? std::make_shared<const MapaAjuste>(std::move(*map)) : nullptr;
    clave_ajuste = ClaveAjuste{true, columns, version, lines, pisos};
  };
  // Soft wrap: the wrap map at the view's width in columns, mended or built anew.
  if (ajuste) {
    scroll_x = 0.0f;
    const std::optional<std::size_t> columns = geometria::ancho_ajuste_cols(width, m);
    // With no usable width, the previous map and key are kept.
    if (!columns || same_key(*columns)) return;
    std::optional<MapaAjuste> map;
    // The same columns and floors, and the text's changes all within a
    // known span: mend the map and the line lengths there instead of
    // measuring and breaking every line again.
    const LineasCambiadas& c = cambiadas_;
    const std::size_t old = clave_ajuste.lineas;
    // The last three tests keep the unsigned arithmetic below from wrapping and the changed span
    // inside both the old lengths and the new text. Without a previous map, as when no line
    // wrapped, everything is rebuilt.
    const bool mend = c.valido && !c.vacio && mapa_ajuste && !floored && clave_ajuste.valida &&
                      clave_ajuste.columnas == *columns && clave_ajuste.pisos == pisos &&
                      longitudes_.size() == old && c.lineas == lines && c.hasta >= c.desde &&
                      old >= c.desde && old + (c.hasta - c.desde) >= lines &&
                      old + (c.hasta - c.desde) - lines <= old - c.desde;
    if (mend) {
      const std::size_t nuevas = c.hasta - c.desde;
      // The replaced line count follows from the totals: 100 lines becoming 102 with a changed
      // span 10–13 gives 3 new lines and 100 + 3 − 102 = 1 old one.
      const std::size_t viejas = old + nuevas - lines;
      std::vector<std::size_t> lens = std::move(longitudes_);
      const auto at = lens.begin() + static_cast<std::ptrdiff_t>(c.desde);
      lens.erase(at, at + static_cast<std::ptrdiff_t>(viejas));
      std::vector<std::size_t> fresh(nuevas);
      for (std::size_t i = 0; i < nuevas; ++i) fresh[i] = buffer.line_len_chars(c.desde + i);
      lens.insert(lens.begin() + static_cast<std::ptrdiff_t>(c.desde), fresh.begin(), fresh.end());
      map = MapaAjuste::actualizar(*mapa_ajuste, c.desde, viejas, nuevas, lens, buffer);
      longitudes_ = std::move(lens);
    } else {
      longitudes_ = buffer.line_lens();
      map = MapaAjuste::construir(*columns, lines, longitudes_, buffer);
    }
    // Map and lengths now match the text, so change tracking restarts from here. `c` refers to
    // this record, so its span has to be used before this point.
    cambiadas_ = LineasCambiadas{true, true, 0, 0, lines};
    // Floors need a map to extend even when no line wraps. Three short lines with floors 1, 3, 1
    // become five rows.
    if (!map && floored) map = MapaAjuste::identidad(lines);
    if (map && floored) map = MapaAjuste::con_piso(std::move(*map), pisos);
    store(std::move(map), *columns);
    return;
  }
  // No wrap, but floor rows: one row per line, with its floor rows.
  if (floored) {
    // Zero columns marks the unwrapped map; wrap widths are at least 8, so the two keys cannot be
    // confused.
    if (same_key(0)) return;
    std::optional<MapaAjuste> map = MapaAjuste::identidad(lines);
    if (map) map = MapaAjuste::con_piso(std::move(*map), pisos);
    store(std::move(map), 0);
    return;
  }
  // Neither: no map.
  if (mapa_ajuste) {
    mapa_ajuste.reset();
    clave_ajuste.valida = false;
  }
}

// --- Scrolling ---

Pos EditorState::pos_en(const Viewport& viewport, float x, float y) const {
  const geometria::Monoespaciada medidor(std::max(viewport.metricas.char_width, 0.01f));
  return viewport.pos_en(disposicion(viewport.metricas), buffer, medidor, x, y);
}

void EditorState::desplazar_px(const Viewport& viewport, float dy) {
  preparar_ajuste(viewport.ancho, viewport.metricas);
  const geometria::Desplazamiento d = viewport.desplazar_y(disposicion(viewport.metricas), dy);
  scroll_row = d.fila;
  scroll_px = d.px;
  scroll_x = d.x;
}

void EditorState::asegurar_caret_visible(const Viewport& viewport) {
  preparar_ajuste(viewport.ancho, viewport.metricas);
  const Disposicion disp = disposicion(viewport.metricas);
  const geometria::Desplazamiento d =
      viewport.asegurar_fila_visible(disp, disp.fila_de_pos(cursor.caret.line, cursor.caret.col));
  scroll_row = d.fila;
  scroll_px = d.px;
  scroll_x = d.x;
}

void EditorState::ensure_caret_visible(std::size_t visible) {
  if (visible == 0) return;
  const std::size_t line = cursor.caret.line;
  if (line < scroll_row) {
    scroll_row = line;
  } else if (line - scroll_row >= visible) {
    scroll_row = line + 1 - visible;
  }
  scroll_row = std::min(scroll_row, buffer.len_lines() - 1);
  scroll_px = 0.0f;
}

void EditorState::scroll_by(std::int64_t lines) {
  // Worked out without overflow, then clamped to the text.
  const std::size_t last = buffer.len_lines() - 1;
  const std::size_t row = std::min(scroll_row, last);
  if (lines < 0) {
    // Adding 1 before negating keeps the most negative value representable; −3 becomes 2, then 3.
    const auto up = static_cast<std::uint64_t>(-(lines + 1)) + 1;
    scroll_row = row > up ? row - static_cast<std::size_t>(up) : 0;
  } else {
    const auto down = static_cast<std::uint64_t>(lines);
    // Compares the remaining distance instead of adding first: from row 95 with last row 99, a
    // move of 10 exceeds the 4 left and stops at 99.
    scroll_row = last - row > down ? row + static_cast<std::size_t>(down) : last;
  }
  scroll_px = 0.0f;
}

// --- Guard lines ---

bool EditorState::is_guard_line(std::size_t line) const {
  // Requires `guard_lines` to be in ascending order.
  return std::binary_search(guard_lines.begin(), guard_lines.end(), line);
}

void EditorState::snap_off_guards(std::ptrdiff_t direction) {
  if (guard_lines.empty()) return;
  snap_cursor_off_guard(cursor, buffer, guard_lines, direction);
  for (Cursor& c : extra_cursors) snap_cursor_off_guard(c, buffer, guard_lines, direction);
}

// --- Replacement ---

bool EditorState::reemplazar_siguiente(const FindQuery& query, std::string_view replacement) {
  if (query.needle.empty()) return false;
  // The extra cursors are marked before the replacement changes the buffer, and
  // `registrar_primario` receives the marks with the delta. Without a match nothing is recorded.
  const std::vector<Marca> marcas = marcar_extras();
  std::optional<EditDelta> d = find::replace_next(buffer, query, cursor, replacement);
  if (!d) return false;
  registrar_primario(std::move(*d), marcas);
  return true;
}

std::size_t EditorState::reemplazar_todo(const FindQuery& query, std::string_view replacement) {
  if (query.needle.empty()) return 0;
  const std::vector<Marca> marcas = marcar_extras();
  auto r = find::replace_all(buffer, query, cursor, replacement);
  if (!r) return 0;
  // All the replacements are recorded as one delta. Extra cursors may coincide afterwards, so
  // duplicates are removed before the count is returned.
  registrar_primario(std::move(r->first), marcas);
  dedupe_cursors();
  return r->second;
}

}  // namespace mirvane::widgets::text_editor::state
