// A secondary window's pointer steps, compiled once for every application:
// hover and the pointer-move handler under the cursor, a press's first
// handler that applies, a drag's moves, its drop and its end. The window's
// state and the dispatch are the application's side (`SecondaryApp`).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "mirvane/input/drag.hpp"
#include "mirvane/runtime/steps/pointer_app.hpp"

namespace mirvane::runtime {

// A drag of a secondary window: the shared drag state and the pressed node's
// handler, of the kind the state names (`draggable_at` and `draggable_fling`
// share a signature).
struct SecondaryDrag {
  input::DragState state;
  DragCall delta;
  DragAtCall at;  // draggable_at or draggable_fling

  std::optional<AnyMsg> call(view::DragPhase phase, const input::DragArgs& m) const {
    if (state.handler == input::DragHandlerKind::Delta) return delta(phase, m.dx, m.dy);
    return at(phase, m.dx, m.dy, m.a, m.b);
  }
};

// What a secondary window keeps of its pointer: the drag under way, the
// node hovered and where the cursor is.
struct SecondaryPointer {
  std::optional<SecondaryDrag> drag;
  std::optional<std::size_t> hovered;
  std::array<double, 2> cursor{0.0, 0.0};
};

class SecondaryApp {
 public:
  virtual const NodeMessages& messages() const = 0;
  // The window's pointer; asked again after each dispatch, which may close it.
  virtual SecondaryPointer& pointer() = 0;
  // The window's last drawing's list; none before the first.
  struct Drawn {
    mount::MountedList nodes;
    const ComputedLayout& layout;
  };
  virtual std::optional<Drawn> drawn() = 0;
  // A message through the application's update; with the window drawn after.
  virtual void dispatch(AnyMsg m) = 0;
  virtual void dispatch_and_render(AnyMsg m) = 0;
  virtual void render() = 0;
  // The window is still open.
  virtual bool open() const = 0;

 protected:
  ~SecondaryApp() = default;
};

namespace secondary_steps {

void cursor_moved(SecondaryApp& app, double x, double y);
void press(SecondaryApp& app);
void release(SecondaryApp& app);

}  // namespace secondary_steps

}  // namespace mirvane::runtime
