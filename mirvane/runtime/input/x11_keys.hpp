// The raw X key events SDL hands on as window-manager events, and the pairing
// of each with SDL's key event and its typed text.
//
// SDL queues, for one X key press: the raw event, then the key event, then the
// text input. `XKeyMatcher` keeps the keysym of the last raw key event and
// gives it to the next key event of the same kind; `from_sdl` builds the
// platform key event and takes the paired text input off SDL's queue, so a
// text input left on the queue had no key press of its own; the loop turns
// it into the key that types it (`keys_of_text`). UI thread only; call
// `enable` once after SDL's video starts.
#pragma once

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <optional>

#include "mirvane/input/platform_key.hpp"

typedef struct _XDisplay Display;
union _XEvent;

namespace mirvane::runtime::keys {

// The keysym of an X key event, looked up with Control masked off; NoSymbol
// when there is none.
std::uint32_t keysym_of_x_event(Display* display, const _XEvent& ev);

class XKeyMatcher {
 public:
  // Asks SDL for the raw events.
  static void enable();

  // Takes in a window-manager event; others are ignored.
  void on_syswm(const SDL_Event& ev);

  // The platform key event for SDL's key event; consumes the paired raw event
  // and, for a press, the text input queued right behind it.
  input::PlatformKeyEvent from_sdl(const SDL_KeyboardEvent& ev);

 private:
  struct RawKey {
    bool pressed;
    std::uint32_t keysym;
    std::uint32_t keycode;
  };
  std::optional<RawKey> raw_;
};

}  // namespace mirvane::runtime::keys
