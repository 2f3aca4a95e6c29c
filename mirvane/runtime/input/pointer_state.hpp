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
#include "mirvane/text/layout.hpp"
#include "mirvane/view/view.hpp"

namespace mirvane::runtime {

// The drag in progress without its callbacks (those sit in `PointerState`).
using DragState = input::DragState;

// What a gesture delivers, fixed when the button went down: a message cloned
// from the node, or the node's callback with the node-local press point and
// the node's size.
template <view::Message Msg>
struct GestureResolved {
  struct Message {
    Msg msg;
  };
  struct Handler {
    typename view::Handlers<Msg>::Pointer callback;
    float x = 0, y = 0, w = 0, h = 0;
  };
  std::variant<Message, Handler> v;

  std::optional<Msg> evaluate() const {
    return std::visit(
        [](const auto& g) -> std::optional<Msg> {
          using T = std::decay_t<decltype(g)>;
          if constexpr (std::is_same_v<T, Message>) {
            return g.msg;
          } else {
            if (!g.callback) return std::nullopt;
            return (*g.callback)(g.x, g.y, g.w, g.h);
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

template <view::Message Msg>
struct DragHandlers {
  using H = view::Handlers<Msg>;
  typename H::Drag delta;
  typename H::DragAt at;
  typename H::DragFling fling;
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

// The pointer's part of the main window's state that holds no message: what
// the frame and the steps compiled once read and write.
struct PointerCommon {
  std::optional<std::size_t> hovered;
  std::optional<std::uint64_t> focused_key;
  std::optional<DragState> drag;
  std::optional<TextSelection> selection;
  std::array<double, 2> position{0.0, 0.0};
  std::optional<std::pair<float, float>> pending_wheel;
  std::optional<SelectionLayout> selection_layout;
  std::uint8_t cursor_icon = 21;  // none set
  bool dragged_out = false;
  // Where drag-out hands a drag's files; this platform's desktop offers none.
  std::optional<file_drop::Puente> drag_out_bridge;
  bool fullscreen = false;
};

// The pointer's part of the main window's state: the above, and the clicks
// waiting for their release or deadline, the long press, the last tap, and
// the callbacks of the drag in progress.
template <view::Message Msg>
struct PointerState : PointerCommon {
  input::Gestures<Msg, GestureResolved<Msg>> gestures;
  DragHandlers<Msg> drag_handlers;
};

}  // namespace mirvane::runtime
