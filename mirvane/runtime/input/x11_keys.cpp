/*
 * Turns SDL key events into platform key events, naming each key by its X keysym when the raw X
 * event was seen. The two meet in raw_: on_syswm fills it, from_sdl reads and clears it, so
 * on_syswm has to run first for the same key. Without a match, SDL's own keycode names the key.
 */
#include "mirvane/runtime/input/x11_keys.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

#include "mirvane/runtime/input/platform_keys.hpp"

namespace mirvane::runtime::keys {

std::uint32_t keysym_of_x_event(Display* display, const XEvent& ev) {
  const XKeyEvent& k = ev.xkey;
  KeySym sym = NoSymbol;
  unsigned int consumed = 0;
  // Control masked off: Ctrl+S looks up "s", Ctrl+Shift+S "S".
  if (display == nullptr ||
      XkbLookupKeySym(display, static_cast<KeyCode>(k.keycode),
                      k.state & ~static_cast<unsigned int>(ControlMask), &consumed, &sym) == False)
    return NoSymbol;
  return static_cast<std::uint32_t>(sym);
}

void XKeyMatcher::enable() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void XKeyMatcher::on_syswm(const SDL_Event& ev) {
  if (ev.type != SDL_SYSWMEVENT || ev.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& m = *ev.syswm.msg;
  if (m.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = m.msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return;
  // A newer raw key replaces one still waiting, so raw_ holds at most the latest.
  raw_ = RawKey{x.type == KeyPress, keysym_of_x_event(x.xkey.display, x), x.xkey.keycode};
}

input::PlatformKeyEvent XKeyMatcher::from_sdl(const SDL_KeyboardEvent& ev) {
  input::PlatformKeyEvent k;
  const bool pressed = ev.state == SDL_PRESSED;
  k.state = pressed ? input::KeyState::Pressed : input::KeyState::Released;
  k.repeat = ev.repeat != 0;
  k.scancode = static_cast<std::uint32_t>(ev.keysym.scancode);
  k.modifiers = modifiers_from_sdl(ev.keysym.mod);
  // A raw press does not name a release, nor the reverse. The first field of code tells which
  // numbering the second is in.
  if (raw_ && raw_->pressed == pressed) {
    k.key = tecla_de_winit(raw_->keysym);
    k.code = {kXKeysym, raw_->keysym, raw_->keycode};
  } else {
    k.key = key_of_sdl_keycode(ev.keysym.sym, k.modifiers.shift);
    k.code = {kSdlKeycode, static_cast<std::uint32_t>(ev.keysym.sym), 0};
  }
  // Cleared even when it did not match, so that an old keysym cannot name a later key.
  raw_.reset();

  std::optional<std::string> typed;
  SDL_Event siguiente;
  // Peeks at the head of the queue only; with another event there, the press gets no typed text.
  if (pressed && SDL_PeepEvents(&siguiente, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      siguiente.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&siguiente, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    // What the press typed enters here, and is checked here.
    typed = input::typed_text(siguiente.text.text);
  }
  k.text = input::event_text(k.key, std::move(typed), k.modifiers, k.state);
  return k;
}

}  // namespace mirvane::runtime::keys
