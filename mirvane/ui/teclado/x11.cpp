/*
 * Joins the raw X key event and SDL's own event for one key stroke into a PlatformKeyEvent.
 * habilitar turns the raw events on, al_syswm keeps the latest one in crudo_, and de_sdl uses it
 * up. al_syswm must therefore see the raw event before de_sdl gets the matching SDL one, else the
 * key comes from SDL's keycode.
 */
#include "mirvane/ui/teclado/x11.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

namespace mirvane::ui::teclado {

input::PlatformKey logica_de_evento_x(Display* display, const XEvent& ev) {
  const XKeyEvent& k = ev.xkey;
  KeySym sym = NoSymbol;
  unsigned int consumidos = 0;
  // Control masked off: Ctrl+S looks up "s", Ctrl+Shift+S "S".
  if (display == nullptr ||
      XkbLookupKeySym(display, static_cast<KeyCode>(k.keycode),
                      k.state & ~static_cast<unsigned int>(ControlMask), &consumidos,
                      &sym) == False ||
      sym == NoSymbol)
    return input::PlatformKey::Unidentified{k.keycode};
  return logica_de_keysym(static_cast<std::uint32_t>(sym), k.keycode);
}

void EmparejadorX::habilitar() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void EmparejadorX::al_syswm(const SDL_Event& ev) {
  if (ev.type != SDL_SYSWMEVENT || ev.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& m = *ev.syswm.msg;
  if (m.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = m.msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return;
  crudo_ = Crudo{x.type == KeyPress, logica_de_evento_x(x.xkey.display, x)};
}

input::PlatformKeyEvent EmparejadorX::de_sdl(const SDL_KeyboardEvent& ev) {
  input::PlatformKeyEvent t;
  const bool pulsacion = ev.state == SDL_PRESSED;
  t.state = pulsacion ? input::KeyState::Pressed : input::KeyState::Released;
  t.repeat = ev.repeat != 0;
  t.scancode = static_cast<std::uint32_t>(ev.keysym.scancode);
  const input::Modifiers mods = modificadores_de_sdl(ev.keysym.mod);
  // A raw press must not name a release, or the reverse. On a mismatch the raw event is dropped as
  // well, so it cannot reach a later key.
  if (crudo_ && crudo_->pulsacion == pulsacion)
    t.logical = std::move(crudo_->logica);
  else
    t.logical = logica_de_keycode_sdl(ev.keysym.sym, mods.shift);
  crudo_.reset();

  std::optional<std::string> tecleado;
  SDL_Event siguiente;
  // Text belongs to this press only when it is the very next event in the queue. It is taken out
  // here, so the queue does not deliver it again.
  if (pulsacion &&
      SDL_PeepEvents(&siguiente, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      siguiente.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&siguiente, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    tecleado = std::string(siguiente.text.text);
  }
  t.text = input::event_text(t.logical, std::move(tecleado), mods, t.state);
  return t;
}

}  // namespace mirvane::ui::teclado
