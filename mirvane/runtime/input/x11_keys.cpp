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
  unsigned int consumidos = 0;
  // Control masked off: Ctrl+S looks up "s", Ctrl+Shift+S "S".
  if (display == nullptr || XkbLookupKeySym(display, static_cast<KeyCode>(k.keycode),
                                            k.state & ~static_cast<unsigned int>(ControlMask),
                                            &consumidos, &sym) == False)
    return NoSymbol;
  return static_cast<std::uint32_t>(sym);
}

void EmparejadorX::habilitar() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void EmparejadorX::al_syswm(const SDL_Event& ev) {
  if (ev.type != SDL_SYSWMEVENT || ev.syswm.msg == nullptr) return;
  const SDL_SysWMmsg& m = *ev.syswm.msg;
  if (m.subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = m.msg.x11.event;
  if (x.type != KeyPress && x.type != KeyRelease) return;
  crudo_ = Crudo{x.type == KeyPress, keysym_of_x_event(x.xkey.display, x), x.xkey.keycode};
}

input::PlatformKeyEvent EmparejadorX::de_sdl(const SDL_KeyboardEvent& ev) {
  input::PlatformKeyEvent k;
  const bool pulsacion = ev.state == SDL_PRESSED;
  k.state = pulsacion ? input::KeyState::Pressed : input::KeyState::Released;
  k.repeat = ev.repeat != 0;
  k.scancode = static_cast<std::uint32_t>(ev.keysym.scancode);
  k.modifiers = modificadores_de_sdl(ev.keysym.mod);
  if (crudo_ && crudo_->pulsacion == pulsacion) {
    k.key = tecla_de_winit(crudo_->keysym);
    k.code = {kXKeysym, crudo_->keysym, crudo_->keycode};
  } else {
    k.key = key_of_sdl_keycode(ev.keysym.sym, k.modifiers.shift);
    k.code = {kSdlKeycode, static_cast<std::uint32_t>(ev.keysym.sym), 0};
  }
  crudo_.reset();

  std::optional<std::string> tecleado;
  SDL_Event siguiente;
  if (pulsacion &&
      SDL_PeepEvents(&siguiente, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      siguiente.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&siguiente, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    // What the press typed enters here, and is checked here.
    tecleado = input::typed_text(siguiente.text.text);
  }
  k.text = input::event_text(k.key, std::move(tecleado), k.modifiers, k.state);
  return k;
}

}  // namespace mirvane::runtime::keys
