// What the main window keeps of pointer input between events: hover and
// focus, the drag in progress, the text selection, and the clicks and long
// press that wait for a release or a deadline.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "mirvane/input/drag.hpp"
#include "mirvane/input/pointer.hpp"
#include "mirvane/paint/paint.hpp"
#include "mirvane/runtime/desktop/file_drop.hpp"
#include "mirvane/runtime/input/any_msg.hpp"
#include "mirvane/text/layout.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::runtime {

// The drag in progress without its callbacks (those sit in `PointerState`).
using DragState = input::DragState;

// A node's pointer callback (node-local x, y and the node's size), its drag
// callbacks and its pinch or rotation, erased.
using PointerCall = AnyCall<float, float, float, float>;
using DragCall = AnyCall<view::DragPhase, float, float>;
using DragAtCall = AnyCall<view::DragPhase, float, float, float, float>;
using GestureCall = AnyCall<view::GesturePhase, float, float, float>;

// What a gesture delivers, fixed when the button went down: a message cloned
// from the node, or the node's callback with the node-local press point and
// the node's size.
struct GestureResolved {
  struct Message {
    AnyMsg msg;
  };
  struct Handler {
    PointerCall callback;
    float x = 0, y = 0, w = 0, h = 0;
  };
  std::variant<Message, Handler> v;

  std::optional<AnyMsg> evaluate() const {
    return std::visit(
        [](const auto& g) -> std::optional<AnyMsg> {
          using T = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<T, Message>) {
            return g.msg;
          } else {
            return g.callback(g.x, g.y, g.w, g.h);
          }
        },
        v);
  }
};

// The text selection of the main window: byte positions in the text of the
// node that carries `key`.
struct TextSelection {
  text::Selection range;
  std::uint64_t key = 0;
  bool selecting = false;  // the button that started it is still down
};

// The callbacks of the drag in progress.
struct DragHandlers {
  DragCall delta;
  DragAtCall at;
  DragAtCall fling;
};

// The selected node's text layout while a selection is being made, so that
// extending it does not shape the text again at every move.
struct SelectionLayout {
  std::uint64_t key = 0;
  view::TextSpec text;
  layout::Rect rect;
  layout::BoxEdges edges;
  paint::PlacedText placed;
};

// The pointer's part of the main window's state.
struct PointerState {
  std::optional<std::size_t> hovered;
  std::optional<std::uint64_t> focused_key;
  std::optional<DragState> drag;
  std::optional<TextSelection> selection;
  std::array<double, 2> position{0.0, 0.0};
  std::optional<std::pair<float, float>> pending_wheel;
  // Clicks waiting for their release or deadline, the long press, the last
  // tap, and the callbacks of the drag in progress.
  input::Gestures<AnyMsg, GestureResolved> gestures;
  DragHandlers drag_handlers;
  std::optional<SelectionLayout> selection_layout;
  std::uint8_t cursor_icon = 21;  // none set
  bool dragged_out = false;
  // Where drag-out hands a drag's files; this platform's desktop offers none.
  std::optional<file_drop::Puente> drag_out_bridge;
  bool fullscreen = false;
};

}  // namespace mirvane::runtime
