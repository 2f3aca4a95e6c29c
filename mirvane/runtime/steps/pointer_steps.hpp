// Presses, clicks, gestures, hover and the cursor, drags and the text
// selection's extension, each turned into application messages and
// dispatched through the application's side (`PointerApp`). Compiled once
// for every application; the runtime calls them through pointer.hpp.
#pragma once

#include "mirvane/runtime/input/context.hpp"
#include "mirvane/runtime/steps/pointer_app.hpp"
#include "mirvane/runtime/steps/windowing.hpp"

namespace mirvane::runtime::pointer_steps {

// The pointer moved (its position is stored): selection, cancelling moves,
// the drag or hover, then `on_pointer_move`.
void on_pointer_moved(PointerApp& app, InputContext& cx);

void on_mouse_input(PointerApp& app, InputContext& cx, const windowing::ev::MouseInput& b);

// Pinch and rotation at the pointer.
void on_gesture(PointerApp& app, const windowing::WindowEvent& e);

// The window lost the keyboard focus: the own repeat stops, a drag ends
// with one End and no drop.
void on_focus_lost(PointerApp& app, InputContext& cx);

}  // namespace mirvane::runtime::pointer_steps
