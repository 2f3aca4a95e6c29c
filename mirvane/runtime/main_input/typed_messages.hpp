// A node's messages and callbacks of one application, erased for the
// runtime's steps compiled once, and a message those steps hand back opened
// again as the application's.
#pragma once

#include <cstdint>
#include <optional>

#include "mirvane/mount/mount.hpp"
#include "mirvane/runtime/steps/pointer_app.hpp"
#include "platform/fatal/fatal.hpp"

namespace mirvane::runtime::detail {

// A node's messages and callbacks of the application whose messages are
// `Msg`, erased.
template <view::Message Msg>
class TypedMessages final : public NodeMessages {
 public:
  using Node = mount::MountedNode<Msg>;
  // The one shared instance per message type; it has no fields, so sharing it carries no state
  // between nodes.
  static const TypedMessages one;

  std::optional<AnyMsg> message(const mount::MountedEntry& e, NodeMessage which) const override {
    // The cast is unchecked: the entry must come from a tree mounted for this same Msg.
    const Node& n = static_cast<const Node&>(e);
    const auto* r = n.rare_ptr();
    switch (which) {
      case NodeMessage::Click:
        // The click message sits in the node itself, while the others sit in the optional rare
        // block. A node without that block can thus still answer Click, but gives nullopt for
        // RightClick.
        return boxed(n.on_click);
      case NodeMessage::RightClick:
        return r ? boxed(r->on_right_click) : std::nullopt;
      case NodeMessage::MiddleClick:
        return r ? boxed(r->on_middle_click) : std::nullopt;
      case NodeMessage::DoubleTap:
        return r ? boxed(r->on_double_tap) : std::nullopt;
      case NodeMessage::LongPress:
        return r ? boxed(r->on_long_press) : std::nullopt;
      case NodeMessage::HoverEnter:
        return r ? boxed(r->on_hover_enter) : std::nullopt;
      case NodeMessage::HoverLeave:
        return r ? boxed(r->on_hover_leave) : std::nullopt;
      case NodeMessage::SpringLoad:
        return r ? boxed(r->on_spring_load) : std::nullopt;
    }
    // Reached only by a value outside the enumerators above; it counts as no message.
    return std::nullopt;
  }
  // A node without a rare block gives an empty call. With one, the chosen handler is wrapped as it
  // is, set or not, so the caller has to test the result.
  PointerCall pointer_call(const mount::MountedEntry& e, NodePointer which) const override {
    const auto* r = static_cast<const Node&>(e).rare_ptr();
    if (!r) return {};
    switch (which) {
      case NodePointer::ClickAt:
        return PointerCall(r->on_click_at);
      case NodePointer::ClickScreen:
        return PointerCall(r->on_click_screen);
      case NodePointer::RightClickAt:
        return PointerCall(r->on_right_click_at);
      case NodePointer::RightClickScreen:
        return PointerCall(r->on_right_click_screen);
      case NodePointer::DoubleTapAt:
        return PointerCall(r->on_double_tap_at);
      case NodePointer::LongPressAt:
        return PointerCall(r->on_long_press_at);
      case NodePointer::PointerMove:
        return PointerCall(r->on_pointer_move);
    }
    return {};
  }
  // The three ways to drag are handed over together, in the order plain, at a point, fling;
  // choosing between them is left to the caller.
  DragHandlers drag_calls(const mount::MountedEntry& e) const override {
    const auto* r = static_cast<const Node&>(e).rare_ptr();
    if (!r) return {};
    return {DragCall(r->draggable), DragAtCall(r->draggable_at), DragAtCall(r->draggable_fling)};
  }
  std::optional<AnyMsg> drop(const mount::MountedEntry& e, std::uint64_t payload) const override {
    const auto* r = static_cast<const Node&>(e).rare_ptr();
    // Without a drop handler nothing is called. With one, the application's callback runs right
    // here on the payload, and its result is erased.
    if (!r || !r->on_drop) return std::nullopt;
    return erase_msg((*r->on_drop)(payload));
  }
  GestureCall gesture(const mount::MountedEntry& e, bool rotate) const override {
    const auto* r = static_cast<const Node&>(e).rare_ptr();
    if (!r) return {};
    // One flag picks between the two gestures: true gives on_rotate, false on_scale.
    return GestureCall(rotate ? r->on_rotate : r->on_scale);
  }

 private:
  static std::optional<AnyMsg> boxed(const view::Boxed<Msg>& b) {
    if (!b) return std::nullopt;
    // Built from a const reference, so the node keeps its message and can give it again on the
    // next click.
    return AnyMsg(*b);
  }
};
template <view::Message Msg>
const TypedMessages<Msg> TypedMessages<Msg>::one{};

// Every message the steps hand back was made from the application's.
template <view::Message Msg>
Msg open_msg(AnyMsg m) {
  // A null pointer means the erased message holds some other type; that breaks the rule above, so
  // it ends in a fatal error instead of a dropped message.
  Msg* msg = m.get<Msg>();
  if (msg == nullptr) platform::fatal::error("message of another type");
  // Moving out is fine because m was taken by value and ends with this call.
  return std::move(*msg);
}

}  // namespace mirvane::runtime::detail
