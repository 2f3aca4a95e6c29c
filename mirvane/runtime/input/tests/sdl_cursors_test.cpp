// The cursor kinds of the view model on SDL's system cursors.
#include "mirvane/runtime/input/sdl_cursors.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace {

using mirvane::runtime::cursors::system_cursor;
using mirvane::view::CursorKind;

TEST(Cursor, EveryKindHasASystemCursor) {
  // The expected cursors are written out by hand, independently of the switch they check. Several
  // kinds share one cursor, as Grab and Grabbing share the hand, so the mapping can't be inverted.
  // The loop visits only the rows listed: a new kind needs a row here, or the test passes without
  // having looked at it.
  const std::pair<CursorKind, SDL_SystemCursor> table[] = {
      {CursorKind::Default, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::Pointer, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::Text, SDL_SYSTEM_CURSOR_IBEAM},
      {CursorKind::Crosshair, SDL_SYSTEM_CURSOR_CROSSHAIR},
      {CursorKind::Move, SDL_SYSTEM_CURSOR_SIZEALL},
      {CursorKind::Grab, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::Grabbing, SDL_SYSTEM_CURSOR_HAND},
      {CursorKind::NotAllowed, SDL_SYSTEM_CURSOR_NO},
      {CursorKind::Copy, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::NoDrop, SDL_SYSTEM_CURSOR_NO},
      {CursorKind::Wait, SDL_SYSTEM_CURSOR_WAIT},
      {CursorKind::Progress, SDL_SYSTEM_CURSOR_WAITARROW},
      {CursorKind::Help, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::ColResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorKind::RowResize, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorKind::EwResize, SDL_SYSTEM_CURSOR_SIZEWE},
      {CursorKind::NsResize, SDL_SYSTEM_CURSOR_SIZENS},
      {CursorKind::NeswResize, SDL_SYSTEM_CURSOR_SIZENESW},
      {CursorKind::NwseResize, SDL_SYSTEM_CURSOR_SIZENWSE},
      {CursorKind::ZoomIn, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::ZoomOut, SDL_SYSTEM_CURSOR_ARROW},
      {CursorKind::None, SDL_SYSTEM_CURSOR_ARROW},
  };
  // The ids are plain enumerators, so SDL needs no initialisation here. A failure prints the
  // kind's integer value to find its row.
  for (const auto& [k, c] : table) EXPECT_EQ(system_cursor(k), c) << static_cast<int>(k);
}

}  // namespace
