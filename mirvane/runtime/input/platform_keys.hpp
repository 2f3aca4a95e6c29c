// From the window library's key codes to the framework's keys: an X keysym
// or an SDL keycode to `Key`, by tables of codes, and the platform's own name
// of a key, which only the key trace shows.
//
// The key comes from the raw X key event when there is one (SDL's own keycode
// is the unshifted key and loses Ctrl+S to "\x13"), else from SDL's keycode.
// The text rules are mirvane/input's (platform_key.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "mirvane/input/key.hpp"
#include "mirvane/input/platform_key.hpp"

namespace mirvane::runtime::keys {

// The code spaces of `input::PlatformCode` this layer fills.
inline constexpr std::uint8_t kXKeysym = 1;
inline constexpr std::uint8_t kSdlKeycode = 2;

// The key of an X keysym (the one looked up with Control masked off): the
// keys of the table and F1 to F12 by their NamedKey, a keysym that types a
// visible character as that character, everything else (F13 and above, the
// logo key, AltGr, media keys, dead keys, NoSymbol) Named(Other).
input::Key tecla_de_winit(std::uint32_t keysym);

// The key from SDL's keycode alone, when no raw X event came with it: the
// keys of the table by their NamedKey, else the unshifted character,
// upper-cased for ASCII letters when Shift is held, else Named(Other).
input::Key key_of_sdl_keycode(std::int32_t keycode, bool shift);

// What the platform calls a key that is not a character, for the key trace:
// the name of its list ("Enter", "F13", "Super"), a dead key with what it
// puts down when pressed twice, or none (an unidentified key).
struct PlatformName {
  std::optional<std::string> name;
  bool dead = false;
  std::optional<char32_t> dead_character;
};
PlatformName platform_name(const input::PlatformCode& code);

// The modifiers of an SDL modifier mask (shift, control, alt, the logo key).
input::Modifiers modifiers_from_sdl(std::uint16_t mod) noexcept;

}  // namespace mirvane::runtime::keys
