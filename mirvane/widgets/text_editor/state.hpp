// The whole mutable state of one code-editor widget: text, cursors, undo
// history, options, folds, wrap and scroll, pointer and composition state,
// the highlight cache and the queue of syntax-tree edits the highlighter
// consumes. It draws nothing and knows no window: the embedding widget hands
// it input and reads text, cursors and layout from it.
//
// Used on one thread only. Positions taken from outside are clamped.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/input/ime.hpp"
#include "mirvane/input/key.hpp"
#include "mirvane/widgets/text_editor/cell.hpp"
#include "mirvane/widgets/text_editor/geometria.hpp"
#include "mirvane/widgets/text_editor_core/buffer.hpp"
#include "mirvane/widgets/text_editor_core/cursor.hpp"
#include "mirvane/widgets/text_editor_core/diagnostics.hpp"
#include "mirvane/widgets/text_editor_core/find.hpp"
#include "mirvane/widgets/text_editor_core/ops.hpp"
#include "mirvane/widgets/text_editor_core/plegado.hpp"
#include "mirvane/widgets/text_editor_core/syntax/highlight.hpp"
#include "mirvane/widgets/text_editor_core/undo.hpp"

namespace mirvane::widgets::text_editor::state {

using clipboard::Clipboard;
using geometria::Disposicion;
using geometria::EditorMetrics;
using geometria::MapaAjuste;
using geometria::TramoPlegado;
using geometria::Viewport;
using text_editor_core::buffer::Buffer;
using text_editor_core::cursor::Cursor;
using text_editor_core::cursor::Pos;
using text_editor_core::diagnostics::Diagnostic;
using text_editor_core::find::FindQuery;
using text_editor_core::highlight::HighlightCache;
using text_editor_core::highlight::InputEdit;
using text_editor_core::ops::EditDelta;
using text_editor_core::undo::UndoStack;

// Fixed when the state is built.
struct EditorOptions {
  std::string_view comment_prefix = "//";  // must outlive the state (a literal)
  std::size_t indent_width = 2;
  std::size_t page_lines = 12;  // moved by PageUp and PageDown
  bool soft_tabs = true;        // Tab inserts indent_width spaces
  bool single_line = false;     // a one-line field
  bool auto_pairs = true;       // typed brackets and quotes are closed
};

// The input method's composition, shown at the caret; never empty.
struct Preedit {
  std::optional<std::pair<std::size_t, std::size_t>> cursor;
  std::string text;

  friend bool operator==(const Preedit&, const Preedit&) = default;
};

struct LastClick {
  std::chrono::steady_clock::time_point instant;
  std::size_t linea = 0;
  std::size_t column = 0;
};

// What the wrap map was last built for. The floors are kept whole: a sum
// of them would let two different floor lists pass for one another.
struct ClaveAjuste {
  bool valid = false;
  std::size_t columns = 0;
  std::uint64_t version = 0;
  std::size_t lineas = 0;
  std::vector<std::size_t> pisos;

  friend bool operator==(const ClaveAjuste&, const ClaveAjuste&) = default;
};

// Key and input-method results: the text changed (and `version` moved on
// once), the event was handled without a change of the text, or it was not
// handled and nothing changed.
inline constexpr std::uint8_t kTextChanged = 0;
inline constexpr std::uint8_t kHandled = 1;
inline constexpr std::uint8_t kUnhandled = 2;

// One edit operation, run on the buffer and one cursor.
using EditOperation = std::function<std::optional<EditDelta>(Buffer&, Cursor&)>;
// One cursor move, given the buffer and whether to extend the selection.
using Movimiento = std::function<void(Cursor&, const Buffer&, bool)>;

enum class RowEdge : std::uint8_t { Start, End };

// Syntax-tree edits not yet applied to the highlighter's tree. When the
// queue would pass its bound it is dropped and `tree_stale` set: the
// highlighter then drops its tree and parses afresh.
struct EditQueue {
  static constexpr std::size_t kMaxEdits = 4096;

  std::vector<InputEdit> edits;
  bool tree_stale = false;
  std::uint64_t desde = 0;  // the state's version when the queue was last emptied

  void clear() {
    edits.clear();
    tree_stale = false;
  }
};

// An id unique to each editor state on the thread's trees, never reused: a
// copy gets a new one, since its edits diverge from the original's.
class OwnerId {
 public:
  OwnerId() : id_(siguiente()) {}
  OwnerId(const OwnerId&) : id_(siguiente()) {}
  OwnerId& operator=(const OwnerId&) { return *this; }
  std::uint64_t valor() const { return id_; }

 private:
  static std::uint64_t siguiente();
  std::uint64_t id_;
};

// The primary cursor, then the extra cursors in order.
class AllCursors {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Cursor;
    using difference_type = std::ptrdiff_t;
    using pointer = const Cursor*;
    using reference = const Cursor&;

    iterator() = default;
    reference operator*() const { return i_ == 0 ? *owner_->primary_ : owner_->extra_[i_ - 1]; }
    pointer operator->() const { return &**this; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    friend class AllCursors;
    iterator(const AllCursors* owner, std::size_t i) : owner_(owner), i_(i) {}
    const AllCursors* owner_ = nullptr;
    std::size_t i_ = 0;
  };

  AllCursors(const Cursor& primary, std::span<const Cursor> extra)
      : primary_(&primary), extra_(extra) {}
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, extra_.size() + 1}; }
  std::size_t size() const { return extra_.size() + 1; }

 private:
  const Cursor* primary_;
  std::span<const Cursor> extra_;
};

class EditorState {
 public:
  // Comment prefix "//", indent width 2, page lines 12, soft tabs and
  // automatic pairs on, single line off.
  EditorState();
  // An empty text with the caret at 0:0; nothing else set; `caret_moved`.
  static EditorState with_options(EditorOptions options);

  // --- Text ---
  std::string text() const { return buffer.text(); }
  // Replaces the text: guard lines and queued tree edits go, the caret moves
  // to the end with no selection, the undo history is cleared, the version
  // moves on and the Rust and then the Python syntax trees are dropped.
  // Extra cursors (clamped on use), folds, floors, diagnostics and the
  // composition stay.
  void set_text(std::string_view text);
  bool is_empty() const { return buffer.is_empty(); }
  std::size_t line_count() const { return buffer.len_lines(); }

  // --- Selection and cursors ---
  bool has_selection() const { return cursor.has_selection(); }
  // The primary selection's text; nothing when it is empty.
  std::optional<std::string> selected_text() const;
  void select_all();
  AllCursors all_cursors() const { return AllCursors(cursor, extra_cursors); }
  // Drops each extra cursor whose caret repeats the primary caret or an
  // earlier one's; anchors are not compared.
  void dedupe_cursors();
  // The primary caret at the clamped position, off any guard line.
  void set_caret_at(std::size_t line, std::size_t col);
  // A further caret at the clamped position, unless one is there already.
  void add_cursor_at(std::size_t line, std::size_t col);

  // --- Change records and layout ---
  // The syntax-tree edit of a delta applied at the given byte, row and byte
  // column. Byte counts past 32 bits saturate.
  static InputEdit compute_input_edit(std::size_t start_byte, std::size_t start_row,
                                      std::size_t start_col, const EditDelta& delta);
  // Records a delta already applied to the buffer: a tree edit for the
  // highlighter, an undo entry (never coalesced) and a new version.
  void registrar_edicion(EditDelta delta);
  // Queues the syntax-tree edit of a delta already applied, at the delta's
  // own position; the history and the version are left to the caller.
  void record_tree_edit(const EditDelta& delta);
  // Moves the caret off a guard line (sorted ascending): to the nearest
  // non-guard line downwards for a direction >= 0, else upwards first, and
  // the other way when that side has none.
  static void snap_cursor_off_guard(Cursor& cursor, const Buffer& buffer,
                                    std::span<const std::size_t> guard_lines,
                                    std::ptrdiff_t direction);
  // The lines each folded header hides, in the order of `plegados`.
  std::vector<TramoPlegado> tramos_plegados() const;
  // The current row layout; the wrap map is used as it stands.
  Disposicion disposicion(const EditorMetrics& metricas = {}) const;
  // The buffer's lines as a fold line source.
  text_editor_core::plegado::LineSource line_source() const;

  // --- Keys and multi-cursor edits ---
  // One key event: edits, moves, clipboard actions or undo steps. Copy and
  // cut hand the text to the clipboard, paste reads it.
  std::uint8_t apply_key_with_clipboard(const input::KeyEvent& event, Clipboard& clipboard);
  // As above with a clipboard that holds nothing.
  std::uint8_t apply_key(const input::KeyEvent& event);
  // Runs the operation at every cursor, highest caret first. Cursors whose
  // selections overlap are merged first, and every change moves the other
  // cursors with the text, so no cursor's edit lands in another's place.
  // Each change is its own undo step and is queued for the syntax tree;
  // `version` moves on once when anything changed.
  bool apply_edit_all(const EditOperation& op);
  // The text typed at every cursor; `coalesce` is handed to the history.
  bool apply_edit_all_co(std::string_view text, bool coalesce);
  void apply_move_all(const Movimiento& move, bool shift);
  // Both characters at the primary caret, the caret between them.
  void insert_pair(char32_t open, char32_t close);
  // Moves by visual rows; false (and nothing done) unless soft wrap is on
  // and a wrap map has been built.
  bool mover_renglones(std::ptrdiff_t rows, bool shift);
  static void mover_un_renglon(const Disposicion& disp, const Buffer& buffer, Cursor& cursor,
                               std::ptrdiff_t rows, bool shift);
  // To the start or end of the visual row, under the same condition.
  bool borde_de_renglon(RowEdge borde, bool shift);
  static void borde_de_un_renglon(const Disposicion& disp, const Buffer& buffer, Cursor& cursor,
                                  RowEdge borde, bool shift);

  // --- Input method and pointer ---
  // A composition is kept (its cursor as given, never used as an index); a
  // commit is typed at every cursor, without filtering or pairs.
  std::uint8_t apply_ime_event(const input::ImeEvent& event);
  // A click at the position: one places the caret, a second within 450 ms
  // and one column selects the word, a third the paragraph.
  void register_click_at(std::size_t line, std::size_t col,
                         std::chrono::steady_clock::time_point at);
  void register_click(std::size_t line, std::size_t col);
  void click_en_at(const Viewport& viewport, float x, float y,
                   std::chrono::steady_clock::time_point at);
  void click_en(const Viewport& viewport, float x, float y);
  void arrastrar_a(const Viewport& viewport, float x, float y);
  // A drag through a text shown without wrap or folds: the same start on
  // every event of one drag, the movement since the previous event.
  void pointer_drag(const EditorMetrics& metricas, float start_x, float start_y, float dx,
                    float dy);
  void extend_selection_to(std::size_t line, std::size_t col);
  void select_word_at(std::size_t line, std::size_t col);
  void select_paragraph_at(std::size_t line, std::size_t col);

  // --- Folds ---
  std::vector<text_editor_core::plegado::Plegable> plegables() const;
  void plegar_todo();
  bool alternar_pliegue(std::size_t line);
  bool esta_plegado(std::size_t line) const;
  bool hay_plegable_en(std::size_t line) const;
  std::optional<text_editor_core::plegado::Plegable> plegable_en_linea(std::size_t line) const;
  // Unfolds every fold that hides the line.
  void revelar(std::size_t line);
  void revelar_caret();
  // A caret hidden by a fold goes to the line before the hidden span.
  void rescatar_caret();
  std::optional<std::string> linea_o_nada(std::size_t line) const;
  // The headers of the blocks around the line, innermost last, at most `max`.
  std::vector<std::size_t> lineas_pegajosas(std::size_t line, std::size_t max) const;

  // --- Wrapping and scrolling ---
  void set_ajuste(bool on);
  bool alternar_ajuste();
  // Brings the wrap map up to date for a pixel width: rebuilt only when the
  // columns, the text or the floors changed.
  void preparar_ajuste(float width, const EditorMetrics& metricas);
  Pos pos_en(const Viewport& viewport, float x, float y) const;
  void desplazar_px(const Viewport& viewport, float dy);
  void asegurar_caret_visible(const Viewport& viewport);
  // Line-based, ignoring wrap and folds.
  void ensure_caret_visible(std::size_t visible_lines);
  void scroll_by(std::int64_t lines);

  // --- Guard lines ---
  bool is_guard_line(std::size_t line) const;
  void snap_off_guards(std::ptrdiff_t direction);

  // --- Replacement ---
  bool reemplazar_siguiente(const FindQuery& query, std::string_view replacement);
  std::size_t reemplazar_todo(const FindQuery& query, std::string_view replacement);

  // --- Annotations ---
  void set_diagnostics(std::vector<Diagnostic> list) { diagnostics = std::move(list); }
  // Sorted, without duplicates.
  void set_guard_lines(std::vector<std::size_t> lines);

  // --- Highlighting ---
  // The spans of each line of the text, cached until the next change or a
  // request for another language (the cache and every copy share one
  // store); `Text` gives no lines and touches nothing. Must not be called
  // again from inside itself (that aborts).
  text_editor_core::highlight::LineSpans highlighted_spans(
      text_editor_core::highlight::Language language) const;

  // --- Shared with the highlighter through a const state ---
  // Each may be taken once at a time; taking it twice aborts.
  cell::Cell<EditQueue>::Borrow pending_edits() const { return pending_edits_.take(); }
  cell::Cell<std::optional<HighlightCache>>::Borrow highlight_cache() const {
    return highlight_cache_.take();
  }

  Cursor cursor;
  std::vector<Cursor> extra_cursors;
  Buffer buffer;
  UndoStack undo;
  EditorOptions options;
  std::vector<Diagnostic> diagnostics;
  std::vector<std::size_t> guard_lines;  // sorted, unique
  std::vector<std::size_t> plegados;     // folded header lines, sorted
  std::vector<std::size_t> pisos;        // rows per line; used while one per line
  std::optional<LastClick> last_click;
  std::uint32_t click_count = 0;
  std::size_t scroll_row = 0;
  float scroll_px = 0.0f;
  float scroll_x = 0.0f;
  bool ajuste = false;
  std::shared_ptr<const MapaAjuste> mapa_ajuste;
  ClaveAjuste clave_ajuste;
  std::uint64_t version = 0;  // never decreases
  std::optional<Preedit> preedit;
  bool drag_active = false;
  std::array<float, 2> drag_start{};
  std::array<float, 2> drag_delta{};
  bool caret_moved = true;  // left for the view to read and clear

 private:
  explicit EditorState(EditorOptions options);

  std::uint8_t insert_text(const input::KeyEvent& event);
  std::uint8_t named_key(input::NamedKey key, const input::Modifiers& m);
  std::uint8_t control_key(const std::string& ch, const input::Modifiers& m, Clipboard& clipboard);
  // The loop behind apply_edit_all and the input-method commit.
  bool edit_cursors(const EditOperation& op, bool coalesce);
  // Where the extra cursors stand, taken before a change at the primary
  // cursor and moved with the change after it.
  struct Marca {
    std::size_t caret = 0;
    std::optional<std::size_t> anchor;
  };
  std::vector<Marca> mark_extras() const;
  void reubicar_extras(const std::vector<Marca>& marks, const EditDelta& change);
  // Records an edit made at the primary cursor alone: tree edit, extra
  // cursors moved with it, history, version.
  void record_primary(EditDelta delta, const std::vector<Marca>& marks);

  // The hidden spans, kept until the text or the folded headers change.
  struct FoldCache {
    bool valid = false;
    std::uint64_t version = 0;
    std::size_t chars = 0;
    std::size_t lines = 0;
    std::vector<std::size_t> plegados;
    std::vector<TramoPlegado> tramos;
  };

  // Lines [desde, hasta) of today's text hold every change since the wrap
  // map was built, when `valid`; the map is then mended there alone.
  struct ChangedLines {
    bool valid = false;
    bool empty = true;
    std::size_t desde = 0;
    std::size_t hasta = 0;
    std::size_t lineas = 0;  // line count after the last change seen
  };
  void note_change(std::size_t line, const EditDelta& delta);

  ChangedLines changed_lines_;
  std::vector<std::size_t> longitudes_;  // line lengths the wrap map was built from
  OwnerId owner_;
  cell::Cell<EditQueue> pending_edits_;
  cell::Cell<std::optional<HighlightCache>> highlight_cache_;
  mutable FoldCache fold_cache_;
};

}  // namespace mirvane::widgets::text_editor::state
