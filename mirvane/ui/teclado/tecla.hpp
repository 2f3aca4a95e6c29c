// From the window library's key events to the framework's `KeyEvent`.
//
// The logical key comes from the raw X key event when there is one (SDL's own
// keycode is the unshifted key and loses Ctrl+S to "\x13"), else from SDL's
// keycode. Text follows these rules:
// - a release carries no text;
// - with Ctrl, Alt or Meta held a character key's text is its logical
//   character ("s" for Ctrl+S, "S" for Ctrl+Shift+S), so key maps see the
//   letter; named keys then carry none;
// - otherwise the text is what the platform typed with the press (its paired
//   text input), so Space carries " " and Enter, Tab, Backspace, Escape and
//   the arrows carry none, as SDL types nothing for them.
// No ill-formed UTF-8 reaches a `KeyEvent`: such text is dropped and such a
// character key becomes Named(Other).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/input/key.hpp"

namespace mirvane::ui::teclado {

// The platform's key event, as the keyboard road keeps and repeats it.
struct TeclaPlataforma {
  input::PlatformKey logica = input::PlatformKey::Unidentified{};
  std::optional<std::string> texto;  // after the text rules above
  input::KeyState estado = input::KeyState::Pressed;
  bool repeticion = false;     // a repeat the platform generated
  std::uint32_t scancode = 0;  // the physical key: what a release is matched by
  friend bool operator==(const TeclaPlataforma&, const TeclaPlataforma&) = default;
};

// The logical key of an X keysym (the one looked up with Control masked off);
// `keycode` names a key the table does not know. Function keys keep their
// number ("F13"), the logo key is "Super", AltGr "AltGraph", media keys get
// their names, dead keys are dead: all of these end as Named(Other).
input::PlatformKey logica_de_keysym(std::uint32_t keysym, std::uint32_t keycode);

// The logical key from SDL's keycode alone, when no raw X event came with it:
// the unshifted character, upper-cased for ASCII letters when Shift is held.
input::PlatformKey logica_de_keycode_sdl(std::int32_t keycode, bool shift);

// The event's text by the rules above; `tecleado` is the paired text input.
std::optional<std::string> texto_del_evento(const input::PlatformKey& logica,
                                            std::optional<std::string> tecleado,
                                            const input::Modifiers& mods, input::KeyState estado);

// A text input that came with no key press of its own (a letter composed
// with a dead key, a key SDL has no scancode for, a tool typing Unicode)
// as the key that types it: logical key and text the text itself, scancode
// 0. A press and its release; none for text that types nothing (empty,
// ill-formed, a control character first).
std::optional<std::pair<TeclaPlataforma, TeclaPlataforma>> teclas_de_texto(
    std::string_view texto, const input::Modifiers& mods);

// The framework's event: `tecla_de_winit` for the key, the text copied,
// `mods` as the current modifiers, state and repeat flag as given.
input::KeyEvent construir_key_event(const TeclaPlataforma& t, const input::Modifiers& mods,
                                    bool repeticion);

// The modifiers of an SDL modifier mask (shift, control, alt, the logo key).
input::Modifiers modificadores_de_sdl(std::uint16_t mod) noexcept;

// The modifier step: the new state when `mod` differs from `actuales`, else
// none. SDL has no modifier event; every key and pointer event carries the mask.
std::optional<input::Modifiers> paso_de_modificadores(const input::Modifiers& actuales,
                                                      std::uint16_t mod) noexcept;

// Tab moves the focus; Ctrl or Meta with c or C asks for a copy.
bool es_tab(const input::Key& k) noexcept;
bool pide_copia(const input::Key& k, const input::Modifiers& mods) noexcept;

}  // namespace mirvane::ui::teclado
