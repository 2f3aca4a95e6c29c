// The one-line text field: a code-editor state set up as a single-line editor,
// plus the pointer-to-column mapping, the horizontal scroll and the masked
// display. The cells are shared with the field's painters, which write the
// painted box width during the paint pass.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "mirvane/entrada/ime.hpp"
#include "mirvane/entrada/tecla.hpp"
#include "mirvane/widgets/text_editor/state.hpp"
#include "mirvane/widgets/text_input/medida.hpp"

namespace mirvane::widgets::text_input {

// A value behind a one-byte spin lock, taken on the UI thread only.
template <class T>
class ConCerrojo {
 public:
  explicit ConCerrojo(T v) : v_(std::move(v)) {}
  template <class F>
  auto con(F&& f) {
    std::uint8_t libre = 0;
    while (!bit_.compare_exchange_weak(libre, 1, std::memory_order_acquire)) {
      libre = 0;
      __builtin_ia32_pause();
    }
    struct Suelta {
      std::atomic<std::uint8_t>& b;
      ~Suelta() { b.store(0, std::memory_order_release); }
    } suelta{bit_};
    return f(v_);
  }

 private:
  std::atomic<std::uint8_t> bit_{0};
  T v_;
};

namespace evento {
struct Key {
  entrada::KeyEvent key;
};
struct Ime {
  entrada::ImeEvent ime;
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
}  // namespace evento
using TextInputEvent = std::variant<evento::Key, evento::Ime, evento::Click, evento::Drag,
                                    evento::DragEnd, evento::RightClick>;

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
  std::shared_ptr<ConCerrojo<Metricas>> metricas =
      std::make_shared<ConCerrojo<Metricas>>(Metricas{});
  std::shared_ptr<std::uint64_t> activity = std::make_shared<std::uint64_t>(0);
  std::shared_ptr<ConCerrojo<CaretSlot>> caret_slot =
      std::make_shared<ConCerrojo<CaretSlot>>(CaretSlot{});
  std::pair<float, float> drag_pos{0.0f, 0.0f};
  bool masked = false;
  bool dragging = false;

  TextInputState();
  static TextInputState nuevo() { return TextInputState(); }
  static TextInputState enmascarado();

  std::string text() const { return editor.text(); }
  void clear() { editor.set_text(""); }
  bool is_empty() const { return editor.is_empty(); }

  // Whether the state may have changed.
  bool handle(TextInputEvent e, text_editor_core::clipboard::Clipboard& clipboard);
  bool handle_at(TextInputEvent e, text_editor_core::clipboard::Clipboard& clipboard,
                 std::chrono::steady_clock::time_point at);

  // The text, or one "•" per character when masked.
  std::string display_text() const;
  std::size_t col_at_x(float x) const;
  float scroll_x(std::string_view display) const;
};

}  // namespace mirvane::widgets::text_input
