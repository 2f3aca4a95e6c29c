// Input of the main window: the keyboard road to `App::on_key`, presses,
// clicks, gestures, hover and the cursor, drags, the wheel and the text
// selection, each turned into application messages and dispatched.
//
// The runtime calls these for the main window's events; the state that
// outlives a main window (the keyboard's own repeat switch, the system
// cursors, the clock) sits in the runtime's one `InputContext`.
// Everything runs on the UI thread.
#pragma once

#include "mirvane/runtime/input/context.hpp"
#include "mirvane/runtime/main_input/hits.hpp"
#include "mirvane/runtime/main_input/keyboard.hpp"
#include "mirvane/runtime/main_input/pointer.hpp"
#include "mirvane/runtime/main_input/selection.hpp"
#include "mirvane/runtime/main_input/timers.hpp"
#include "mirvane/runtime/main_input/wheel.hpp"
