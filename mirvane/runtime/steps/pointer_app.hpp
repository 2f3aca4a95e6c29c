// The application's side of the pointer's steps: the render cache's lists
// as hit tests read them, a node's messages and callbacks erased, and the
// dispatch of a message through the application's update. The steps
// themselves (steps/pointer_steps.hpp) are compiled once, over this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "mirvane/hit/hit_index.hpp"
#include "mirvane/layout/computed_layout.hpp"
#include "mirvane/mount/entry.hpp"
#include "mirvane/runtime/input/any_msg.hpp"
#include "mirvane/runtime/input/pointer_state.hpp"
#include "mirvane/runtime/steps/roles.hpp"

namespace mirvane::runtime {

// One list of the render cache as hit tests read it.
struct HitList {
  mount::MountedList nodes;
  const ComputedLayout& layout;
  const hit::HitIndex& hit_index;
};

// Which of a node's messages.
enum class NodeMessage : std::uint8_t {
  Click,
  RightClick,
  MiddleClick,
  DoubleTap,
  LongPress,
  HoverEnter,
  HoverLeave,
  SpringLoad,
};

// Which of a node's pointer callbacks.
enum class NodePointer : std::uint8_t {
  ClickAt,
  ClickScreen,
  RightClickAt,
  RightClickScreen,
  DoubleTapAt,
  LongPressAt,
  PointerMove,
};

namespace detail {

// The node-local point and the node's size (zeros without a rect).
struct LocalPoint {
  float x = 0, y = 0, w = 0, h = 0;
};
inline LocalPoint local_point(const std::optional<layout::Rect>& r, float x, float y) {
  if (!r) return {};
  return {x - r->x, y - r->y, r->w, r->h};
}

}  // namespace detail

// A node's messages and callbacks, erased; `n` is an entry of a list of the
// application's (hit tests' lists, a secondary window's).
class NodeMessages {
 public:
  virtual std::optional<AnyMsg> message(const mount::MountedEntry& n, NodeMessage which) const = 0;
  virtual PointerCall pointer_call(const mount::MountedEntry& n, NodePointer which) const = 0;
  virtual DragHandlers drag_calls(const mount::MountedEntry& n) const = 0;
  virtual std::optional<AnyMsg> drop(const mount::MountedEntry& n, std::uint64_t payload) const = 0;
  virtual GestureCall gesture(const mount::MountedEntry& n, bool rotate) const = 0;

 protected:
  ~NodeMessages() = default;
};

class PointerApp {
 public:
  // The roles of the main window's state; none once it is gone (an update
  // may end it, so the steps ask again after each dispatch).
  virtual std::optional<FrameRoles> state() = 0;
  virtual bool has_cache() const = 0;
  // Builds the render cache when absent; false when there is still none
  // (no model to build from).
  virtual bool cache_or_build() = 0;
  // The render cache (the one a press holds, else the state's): its tree
  // for hit tests (the overlay's when there is one), its main list, its
  // overlay list and its drop target.
  virtual HitList hit_tree() = 0;
  virtual HitList main_list() = 0;
  virtual std::optional<HitList> overlay_list() = 0;
  virtual std::optional<std::size_t>& drop_target() = 0;
  // A press takes the render cache out of the state and hands it back at
  // its end; parked (or when the state has a new one by then) its list and
  // layout wait for the next frame to recycle them.
  virtual void hold_cache() = 0;
  virtual void give_back_cache(bool park) = 0;

  // A node's messages and callbacks, erased.
  virtual const NodeMessages& messages() const = 0;

  // A message through the application's update; the render cache goes and
  // a frame is asked for. `apply_keeping_cache` keeps the render cache, so
  // that the drop tests that follow still hold.
  virtual void dispatch(std::optional<AnyMsg> m) = 0;
  virtual void apply_keeping_cache(AnyMsg m) = 0;
  virtual void invalidar_render() = 0;

 protected:
  ~PointerApp() = default;
};

}  // namespace mirvane::runtime
