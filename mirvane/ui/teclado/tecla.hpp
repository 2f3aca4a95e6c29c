// From the window library's key events to the framework's key events: the
// logical key of an X keysym or an SDL keycode, and the modifier step.
//
// The logical key comes from the raw X key event when there is one (SDL's own
// keycode is the unshifted key and loses Ctrl+S to "\x13"), else from SDL's
// keycode. The text rules are mirvane/input's (platform_key.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "mirvane/input/key.hpp"
#include "mirvane/input/platform_key.hpp"

namespace mirvane::ui::teclado {

// The logical key of an X keysym (the one looked up with Control masked off);
// `keycode` names a key the table does not know. Function keys keep their
// number ("F13"), the logo key is "Super", AltGr "AltGraph", media keys get
// their names, dead keys are dead: all of these end as Named(Other).
input::PlatformKey logica_de_keysym(std::uint32_t keysym, std::uint32_t keycode);

// The logical key from SDL's keycode alone, when no raw X event came with it:
// the unshifted character, upper-cased for ASCII letters when Shift is held.
input::PlatformKey logica_de_keycode_sdl(std::int32_t keycode, bool shift);

// The modifiers of an SDL modifier mask (shift, control, alt, the logo key).
input::Modifiers modificadores_de_sdl(std::uint16_t mod) noexcept;

// The modifier step: the new state when `mod` differs from `actuales`, else
// none. SDL has no modifier event; every key and pointer event carries the mask.
std::optional<input::Modifiers> paso_de_modificadores(const input::Modifiers& actuales,
                                                      std::uint16_t mod) noexcept;

}  // namespace mirvane::ui::teclado
