// The 21 cursor kinds of the view model on SDL's 12 system cursors.
//
//   default, help, copy, zoom in, zoom out, none  arrow (SDL has no closer shape)
//   pointer, grab, grabbing                        hand
//   text                                           I-beam
//   crosshair                                      crosshair
//   move                                           four arrows
//   not allowed, no drop                           slashed circle
//   wait                                           wait
//   progress                                       arrow with wait
//   column resize, east-west resize                west-east arrows
//   row resize, north-south resize                 north-south arrows
//   northeast-southwest resize                     northeast-southwest arrows
//   northwest-southeast resize                     northwest-southeast arrows
#pragma once

#include <SDL2/SDL_mouse.h>

#include "mirvane/view/types.hpp"

namespace mirvane::runtime::cursors {

SDL_SystemCursor system_cursor(view::CursorKind k) noexcept;

}  // namespace mirvane::runtime::cursors
