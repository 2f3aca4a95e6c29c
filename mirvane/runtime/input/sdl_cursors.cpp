/*
 * Translates a cursor kind of the view model into the SDL system cursor id that stands for it,
 * through a pure lookup with no state.
 */
#include "mirvane/runtime/input/sdl_cursors.hpp"

namespace mirvane::runtime::cursors {

using view::CursorKind;

// What comes back is an id, so the caller still has to create and set the cursor. None gives the
// arrow too, so hiding the pointer has to happen elsewhere.
SDL_SystemCursor system_cursor(CursorKind k) noexcept {
  switch (k) {
    case CursorKind::Default:
    case CursorKind::Help:
    case CursorKind::Copy:
    case CursorKind::ZoomIn:
    case CursorKind::ZoomOut:
    case CursorKind::None:
      return SDL_SYSTEM_CURSOR_ARROW;
    case CursorKind::Pointer:
    case CursorKind::Grab:
    case CursorKind::Grabbing:
      return SDL_SYSTEM_CURSOR_HAND;
    case CursorKind::Text:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorKind::Crosshair:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorKind::Move:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorKind::NotAllowed:
    case CursorKind::NoDrop:
      return SDL_SYSTEM_CURSOR_NO;
    case CursorKind::Wait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case CursorKind::Progress:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case CursorKind::ColResize:
    case CursorKind::EwResize:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorKind::RowResize:
    case CursorKind::NsResize:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorKind::NeswResize:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorKind::NwseResize:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
  }
  // Each case above returns, so this line catches a value outside the handled kinds, such as an
  // integer cast to CursorKind.
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace mirvane::runtime::cursors
