/*
 * Holds the stateless parts of pointer handling: whether two taps form a pair, node-local
 * coordinates, and the mapping of platform gestures and cursor kinds to the view's and SDL's. Bad
 * input turns into a neutral value (no tap, scale 1, rotation 0), so callers need no checks of
 * their own.
 */
#include "mirvane/ui/puntero/puntero.hpp"

#include "mirvane/ui/puntero/cursor.hpp"

namespace mirvane::ui::puntero {

using view::CursorKind;
using view::GesturePhase;

bool double_tap_qualifies(const std::optional<UltimoToque>& last, Instante ahora, double x,
                          double y) noexcept {
  if (!last || !posicion_valida(x, y)) return false;
  // A time before the last tap never qualifies; exactly 400 ms after it still does.
  if (ahora < last->t || ahora - last->t > kDobleToque) return false;
  return std::hypot(x - last->x, y - last->y) <= kDobleToquePx;
}

std::pair<float, float> local(const std::optional<layout::Rect>& rect, float x, float y) noexcept {
  if (!rect) return {0.0f, 0.0f};
  return {x - rect->x, y - rect->y};
}

namespace {
GesturePhase fase_de(FasePlataforma f) {
  switch (f) {
    case FasePlataforma::Started:
      return GesturePhase::Start;
    case FasePlataforma::Moved:
      return GesturePhase::Change;
    case FasePlataforma::Ended:
    // A cancelled gesture ends like a finished one, so a handler that saw Start also gets its End.
    case FasePlataforma::Cancelled:
      return GesturePhase::End;
  }
  return GesturePhase::End;
}
}  // namespace

std::pair<GesturePhase, float> pinch(FasePlataforma fase, double delta) noexcept {
  const GesturePhase f = fase_de(fase);
  if (f != GesturePhase::Change) return {f, 1.0f};
  const auto s = static_cast<float>(delta + 1.0);
  // Tested after narrowing, because a finite double such as 1e300 becomes infinite as a float; a
  // delta of -1 gives 0 and also falls back to 1.
  return {f, std::isfinite(s) && s > 0.0f ? s : 1.0f};
}

std::pair<GesturePhase, float> rotacion(FasePlataforma fase, double grados) noexcept {
  const GesturePhase f = fase_de(fase);
  if (f != GesturePhase::Change) return {f, 0.0f};
  // The factor is pi / 180, so 180 degrees give about 3.1415926.
  const auto r = static_cast<float>(grados * 0.017453292);
  return {f, std::isfinite(r) ? r : 0.0f};
}

SDL_SystemCursor cursor_sistema(CursorKind k) noexcept {
  // Kinds without an SDL counterpart share the arrow, and None shows the arrow too instead of
  // hiding the cursor.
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
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace mirvane::ui::puntero
