// The text field: a code-editor state set up as a single-line editor (or,
// built with `multiline`, as a multi-line area), plus the pointer-to-column
// mapping, the horizontal scroll and the masked display of the one-line
// field, and the wrapped rows and two-dimensional caret moves of the area.
// The cells are shared with the painters, which write the painted box width
// during the paint pass.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "mirvane/clipboard/interface.hpp"
#include "mirvane/input/ime.hpp"
#include "mirvane/input/key.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_input/area.hpp"
#include "mirvane/widgets/text_input/measure.hpp"

namespace mirvane::widgets::text_input {

// A value behind a one-byte spin lock, taken on the UI thread only.
template <class T>
class Locked {
 public:
  explicit Locked(T v) : v_(std::move(v)) {}
  template <class F>
  auto with(F&& f) {
    std::uint8_t unlocked = 0;
    while (!bit_.compare_exchange_weak(unlocked, 1, std::memory_order_acquire)) {
      unlocked = 0;
      __builtin_ia32_pause();
    }
    struct Release {
      std::atomic<std::uint8_t>& b;
      ~Release() { b.store(0, std::memory_order_release); }
    } release{bit_};
    return f(v_);
  }

 private:
  std::atomic<std::uint8_t> bit_{0};
  T v_;
};

namespace event {
struct Key {
  input::KeyEvent key;
};
struct Ime {
  input::ImeEvent ime;
};
struct Click {
  float x = 0;
};
struct Drag {
  float x = 0;
  float dx = 0;
};
struct DragEnd {};
struct RightClick {
  float x = 0;
  float y = 0;
};
// An assistive client's requests, in characters: the selection from
// `anchor` to the caret at `caret`; the run [from, to) replaced by `text`
// (line breaks and other control characters as blanks), the caret after it.
struct Select {
  std::uint32_t anchor = 0, caret = 0;
};
struct Replace {
  std::uint32_t from = 0, to = 0;
  std::string text;
};
}  // namespace event
using TextInputEvent =
    std::variant<event::Key, event::Ime, event::Click, event::Drag, event::DragEnd,
                 event::RightClick, event::Select, event::Replace>;

// The multi-line area's events; points are relative to the area. Keys,
// input-method events and the ends of drags are the one-line field's own.
namespace area_event {
using event::DragEnd;
using event::Ime;
using event::Key;
struct Click {
  float x = 0;
  float y = 0;
};
// (x, y) where the drag began, (dx, dy) since the previous event.
struct Drag {
  float x = 0;
  float y = 0;
  float dx = 0;
  float dy = 0;
};
// Handed on by hosts that wire it like the one-line field; ignored.
using event::RightClick;
}  // namespace area_event
using AreaEvent = std::variant<area_event::Key, area_event::Ime, area_event::Click,
                               area_event::Drag, area_event::DragEnd, area_event::RightClick>;

// Room for a caret animation (where it was drawn, since when); created
// zeroed, and nothing in the field reads or writes it.
struct CaretSlot {
  float x = 0.0f;
  float y = 0.0f;
  std::uint64_t since_ms = 0;
  friend bool operator==(const CaretSlot&, const CaretSlot&) = default;
};

struct TextInputState {
  text_editor::state::EditorState editor;
  std::optional<float> goal_x;
  std::shared_ptr<float> box_width = std::make_shared<float>(0.0f);
  std::shared_ptr<float> scroll_y = std::make_shared<float>(0.0f);
  std::shared_ptr<Locked<Metricas>> metrics_cell = std::make_shared<Locked<Metricas>>(Metricas{});
  std::shared_ptr<std::uint64_t> activity = std::make_shared<std::uint64_t>(0);
  std::shared_ptr<Locked<CaretSlot>> caret_slot = std::make_shared<Locked<CaretSlot>>(CaretSlot{});
  std::pair<float, float> drag_pos{0.0f, 0.0f};
  bool masked = false;
  bool dragging = false;

  TextInputState();
  static TextInputState create() { return TextInputState(); }
  static TextInputState masked_state();
  // Without the single-line flag: Enter breaks lines, pastes keep theirs.
  static TextInputState multiline();

  std::string text() const { return editor.text(); }
  void clear() { editor.set_text(""); }
  bool is_empty() const { return editor.is_empty(); }

  // Whether the state may have changed.
  bool handle(TextInputEvent e, clipboard::Clipboard& clipboard);
  bool handle_at(TextInputEvent e, clipboard::Clipboard& clipboard,
                 std::chrono::steady_clock::time_point at);

  // The text, or one "•" per character when masked.
  std::string display_text() const;
  std::size_t col_at_x(float x) const;
  float scroll_x(std::string_view display) const;

  // --- The multi-line area ---
  // The width rows wrap to: the box less both margins, 0 (no wrapping)
  // before the box has been painted wider than 1 px.
  float wrap_width() const;
  std::vector<area::VisualRow> visual_rows() const;
  // The (line, column) under a point of the area, scroll included.
  std::pair<std::size_t, std::size_t> line_col_at(float x, float y) const;
  void set_caret_2d(float x, float y);
  void extend_sel_2d(float x, float y);
  // A click: repeated ones select the word, then the paragraph.
  void place_caret_2d(float x, float y);
  void place_caret_2d_at(float x, float y, std::chrono::steady_clock::time_point at);
  std::size_t vrow_del_caret() const;
  bool en_primer_renglon_visual() const;
  bool en_ultimo_renglon_visual() const;
  std::size_t renglones_visuales() const;
  std::size_t renglones_visuales_de(std::string_view otro) const;
  // Characters a row holds: the one row's own, else the "0"s that fit.
  std::size_t avance_en_renglon() const;
  // One visual row up (-1) or down (+1), keeping the horizontal position
  // across short rows; past either end, to the start or end of the text.
  bool move_vertical_visual(int dir, bool extend);
  // To the start or end of the caret's visual row.
  bool move_horizontal_visual(bool to_end, bool extend);
  bool handle_area(AreaEvent e, clipboard::Clipboard& clipboard);
  bool handle_area_at(AreaEvent e, clipboard::Clipboard& clipboard,
                      std::chrono::steady_clock::time_point at);

  // --- Edits and input without the event path ---
  void select_all() { editor.select_all(); }
  // Deletes the primary selection as one undo step; false when empty.
  bool borrar_seleccion();
  // Replaces the primary selection, one undo step per call.
  void insertar(std::string_view texto);
  // Appends, or removes the last character; both clear the undo history.
  void push_str(std::string_view texto);
  std::optional<char32_t> pop();
  // Each is true unless the editor did not handle the event.
  bool apply_key(const input::KeyEvent& k);
  bool apply_key_with_clipboard(const input::KeyEvent& k, clipboard::Clipboard& clipboard);
  bool apply_ime(const input::ImeEvent& e);
  // A click at x on line 0, the horizontal scroll left out.
  void pointer_click(float x);
  void pointer_click_at(float x, std::chrono::steady_clock::time_point at);
  // The selection extended to the column under x, scroll included.
  void pointer_drag(float x);

  // --- Metrics and activity ---
  void fijar_ancho_caja(float w);
  Metricas metricas() const;
  // Replace the metrics when they differ from the current ones.
  void set_metricas(const Metricas& m);
  void aplicar_metricas(const Metricas& m);
  float ancho_caracter() const;
  void marcar_actividad(std::uint64_t ms) { *activity = ms; }
  std::uint64_t actividad_ms() const { return *activity; }
  // A floating label's target: down (0) only when unfocused and empty.
  static float float_target(bool focused, const text_editor::state::EditorState& editor);

 private:
  explicit TextInputState(bool single_line);
};

}  // namespace mirvane::widgets::text_input
