#include "mirvane/widgets/text_editor/state.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <set>

namespace mirvane::widgets::text_editor::state {

namespace {

namespace highlight = text_editor_core::highlight;

std::uint32_t sat32(std::size_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::size_t add_sat(std::size_t a, std::size_t b) {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

// Where a text inserted at (row, col) ends, in tree-sitter's rows (line
// feeds) and byte columns.
highlight::Point end_point(std::size_t row, std::size_t col, std::string_view text) {
  // Line feeds found with memchr: a replace-all's change is the whole text.
  std::size_t k = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    ++k;
  }
  if (k == 0) return {sat32(row), sat32(add_sat(col, text.size()))};
  return {sat32(add_sat(row, k)), sat32(text.size() - text.rfind('\n') - 1)};
}

}  // namespace

EditorState::EditorState() : EditorState(EditorOptions{}) {}

EditorState::EditorState(EditorOptions opts) : options(opts) {}

EditorState EditorState::with_options(EditorOptions options) { return EditorState(options); }

void EditorState::set_text(std::string_view text) {
  buffer.set_text(text);
  cambiadas_ = {};
  guard_lines.clear();
  // The queued edits describe a text that is gone, and the trees they would
  // edit are dropped below.
  pending_edits()->clear();
  const std::size_t last = buffer.len_lines() - 1;
  const std::size_t len = buffer.line_len_chars(last);
  cursor = Cursor{std::nullopt, Pos{last, len}, len};
  undo.clear();
  ++version;
  pending_edits()->desde = version;
  highlight::invalidate_tree_cache(highlight::Language::Rust);
  highlight::invalidate_tree_cache(highlight::Language::Python);
}

std::optional<std::string> EditorState::selected_text() const {
  if (!cursor.anchor) return std::nullopt;
  const auto [start, end] = cursor.selection_range(buffer);
  if (start >= end) return std::nullopt;
  return buffer.slice(start, end);
}

void EditorState::select_all() {
  extra_cursors.clear();
  const std::size_t last = buffer.len_lines() - 1;
  const std::size_t len = buffer.line_len_chars(last);
  cursor = Cursor{Pos{0, 0}, Pos{last, len}, len};
}

void EditorState::dedupe_cursors() {
  std::set<std::pair<std::size_t, std::size_t>> seen = {{cursor.caret.line, cursor.caret.col}};
  std::erase_if(extra_cursors, [&](const Cursor& c) {
    return !seen.insert({c.caret.line, c.caret.col}).second;
  });
}

void EditorState::set_caret_at(std::size_t line, std::size_t col) {
  cursor.set_caret(buffer, line, col);
  if (!guard_lines.empty()) snap_cursor_off_guard(cursor, buffer, guard_lines, 0);
}

void EditorState::add_cursor_at(std::size_t line, std::size_t col) {
  const std::size_t l = std::min(line, buffer.len_lines() - 1);
  const Pos at{l, std::min(col, buffer.line_len_chars(l))};
  if (cursor.caret == at) return;
  for (const Cursor& c : extra_cursors) {
    if (c.caret == at) return;
  }
  extra_cursors.push_back(Cursor{std::nullopt, at, at.col});
}

InputEdit EditorState::compute_input_edit(std::size_t start_byte, std::size_t start_row,
                                          std::size_t start_col, const EditDelta& delta) {
  InputEdit e;
  e.start_byte = sat32(start_byte);
  e.old_end_byte = sat32(add_sat(start_byte, delta.removed.size()));
  e.new_end_byte = sat32(add_sat(start_byte, delta.inserted.size()));
  e.start_point = {sat32(start_row), sat32(start_col)};
  e.old_end_point = end_point(start_row, start_col, delta.removed);
  e.new_end_point = end_point(start_row, start_col, delta.inserted);
  return e;
}

void EditorState::registrar_edicion(EditDelta delta) {
  registrar_arbol(delta);
  undo.push(std::move(delta));
  ++version;
}

void EditorState::registrar_arbol(const EditDelta& delta) {
  // The text before the delta's position is the same before and after it.
  const std::size_t pos = std::min(delta.pos, buffer.len_chars());
  const std::size_t byte = buffer.char_to_byte(pos);
  const std::size_t line = buffer.char_to_line(pos);
  const std::size_t col = byte - buffer.line_to_byte(line);
  anotar_cambio(line, delta);
  auto queue = pending_edits();
  if (queue->arbol_obsoleto) return;
  if (queue->edits.size() >= ColaEdiciones::kMaxEdits) {
    // An editor that never highlights would grow this for ever; the next
    // highlight parses afresh instead.
    queue->edits = {};
    queue->arbol_obsoleto = true;
    return;
  }
  queue->edits.push_back(compute_input_edit(byte, line, col, delta));
}

void EditorState::anotar_cambio(std::size_t line, const EditDelta& delta) {
  LineasCambiadas& c = cambiadas_;
  if (!c.valido) return;
  const std::size_t now = buffer.len_lines();
  // Breaks the change brought in, over-counted (a CR LF counts twice) and
  // widened by a line each side, since a break next to the change may join
  // or split with it.
  std::size_t breaks = 0;
  for (const char ch : delta.inserted) {
    breaks += ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f' || ch == '\x85' ||
                      ch == '\xA8' || ch == '\xA9'
                  ? 1u
                  : 0u;
  }
  const std::size_t lo = line > 0 ? line - 1 : 0;
  const std::size_t hi = std::min(add_sat(line, add_sat(breaks, 2)), now);
  if (c.vacio) {
    c = LineasCambiadas{true, false, lo, hi, now};
    return;
  }
  // The earlier span moves with the lines this change added or removed
  // before its end.
  if (c.hasta > line) {
    c.hasta = now >= c.lineas ? add_sat(c.hasta, now - c.lineas)
                              : (c.hasta > c.lineas - now ? c.hasta - (c.lineas - now) : 0);
  }
  c.desde = std::min(c.desde, lo);
  c.hasta = std::min(std::max({c.hasta, hi, c.desde}), now);
  c.lineas = now;
}

void EditorState::snap_cursor_off_guard(Cursor& c, const Buffer& b,
                                        std::span<const std::size_t> guards,
                                        std::ptrdiff_t direction) {
  // Nothing to do without guard lines or text.
  if (guards.empty() || b.is_empty()) return;
  auto is_guard = [&](std::size_t l) {
    return std::binary_search(guards.begin(), guards.end(), l);
  };
  // A caret off a guard line stays.
  const std::size_t last = b.len_lines() - 1;
  const std::size_t line = std::min(c.caret.line, last);
  if (!is_guard(line)) return;
  // The nearest non-guard line one way, then the other.
  auto search = [&](bool down) -> std::optional<std::size_t> {
    std::size_t l = line;
    while (down ? l < last : l > 0) {
      l = down ? l + 1 : l - 1;
      if (!is_guard(l)) return l;
    }
    return std::nullopt;
  };
  const bool down_first = direction >= 0;
  std::optional<std::size_t> target = search(down_first);
  if (!target) target = search(!down_first);
  if (!target) return;
  // The preferred column stays.
  c.caret = Pos{*target, std::min(b.line_len_chars(*target), c.preferred_col)};
  c.anchor.reset();
}

text_editor_core::plegado::FuenteLineas EditorState::fuente_lineas() const {
  return [this](std::size_t i) -> std::optional<std::string> {
    if (i < buffer.len_lines()) return buffer.line(i);
    return std::nullopt;
  };
}

std::vector<TramoPlegado> EditorState::tramos_plegados() const {
  FoldCache& cache = fold_cache_;
  if (cache.valid && cache.version == version && cache.chars == buffer.len_chars() &&
      cache.lines == buffer.len_lines() && cache.plegados == plegados) {
    return cache.tramos;
  }
  std::vector<TramoPlegado> tramos;
  tramos.reserve(plegados.size());
  const auto source = fuente_lineas();
  for (const std::size_t header : plegados) {
    const auto region = text_editor_core::plegado::plegable_desde(header, source);
    if (region && region->inicio < region->fin) tramos.push_back({region->inicio + 1, region->fin});
  }
  cache = FoldCache{true, version, buffer.len_chars(), buffer.len_lines(), plegados, tramos};
  return tramos;
}

Disposicion EditorState::disposicion(const EditorMetrics& metricas) const {
  Disposicion d =
      Disposicion(line_count(), std::max(metricas.line_height, 0.1f)).con_ajuste(mapa_ajuste);
  if (!plegados.empty()) d = std::move(d).con_pliegues(tramos_plegados());
  return d;
}

void EditorState::set_guard_lines(std::vector<std::size_t> lines) {
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  guard_lines = std::move(lines);
}

std::uint64_t IdPropietario::siguiente() {
  // Ids are only compared, never dereferenced; atomic so that states made on
  // different threads never share one.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

highlight::LineSpans EditorState::highlighted_spans(highlight::Language language) const {
  if (language == highlight::Language::Text) return {};
  auto cache = highlight_cache();
  if (*cache && (*cache)->version == version && (*cache)->language == language) {
    return (*cache)->spans;
  }
  const highlight::Sello ahora{propietario_.valor(), version};
  {
    // The cached tree takes the queued edits only if it was built from this
    // state's text at the version the queue starts from; any other tree is
    // of another text, or missed edits drained for another language.
    auto queue = pending_edits();
    auto& trees = highlight::tree_cache();
    const auto sello = trees.sello(language);
    if (!queue->arbol_obsoleto && sello == highlight::Sello{ahora.propietario, queue->desde}) {
      highlight::apply_pending_edits(language, queue->edits);
      trees.resellar(language, ahora);
    } else if (sello && sello->propietario == ahora.propietario) {
      highlight::invalidate_tree_cache(language);
    }
    queue->clear();
    queue->desde = version;
  }
  const std::string whole = buffer.text();
  highlight::LineSpans spans;
  if (language == highlight::Language::Rust) {
    spans =
        highlight::Highlighter::highlight_treesitter(language, whole, highlight::rust_kind, ahora);
  } else if (language == highlight::Language::Python) {
    spans = highlight::Highlighter::highlight_treesitter(language, whole, highlight::python_kind,
                                                         ahora);
  } else {
    spans = highlight::Highlighter{language}.highlight(whole);
  }
  *cache = highlight::HighlightCache{spans, version, language};
  return spans;
}

}  // namespace mirvane::widgets::text_editor::state
