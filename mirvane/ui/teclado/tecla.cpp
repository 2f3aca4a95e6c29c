/*
 * Turns key codes into logical keys and SDL's modifier mask into Modifiers. X11 keysyms and SDL
 * keycodes have separate functions but take a similar path: the name table first, then a
 * character, and Unidentified with the keycode when neither fits. Because names win, Enter and
 * Space come out named although they also have characters. The tables are constant and the
 * functions keep no state; paso_de_modificadores compares against the modifiers its caller holds.
 */
#include "mirvane/ui/teclado/tecla.hpp"

#include <SDL2/SDL_keycode.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <string_view>

#include "platform/utf8/utf8.hpp"

namespace mirvane::ui::teclado {

namespace {

using input::Modifiers;
using input::NamedKey;
using input::PlatformKey;

// nombre views a string literal, so it stays valid for the whole run; the callers still copy it
// into the key's own std::string.
struct Nombre {
  std::uint32_t codigo;
  std::string_view nombre;
};

// Several keysyms share a name, so left and right, or main block and keypad, cannot be told apart
// afterwards. Num Lock changes the keysym: XK_KP_End is listed and gives "End", while XK_KP_1 is
// not and goes on to become the character "1". F keys are absent because logica_de_keysym computes
// their names.
constexpr std::array kKeysyms = {
    Nombre{XK_Return, "Enter"},
    Nombre{XK_KP_Enter, "Enter"},
    Nombre{XK_ISO_Enter, "Enter"},
    Nombre{XK_Escape, "Escape"},
    Nombre{XK_BackSpace, "Backspace"},
    Nombre{XK_Tab, "Tab"},
    Nombre{XK_ISO_Left_Tab, "Tab"},  // what Shift+Tab gives
    Nombre{XK_KP_Tab, "Tab"},
    Nombre{XK_space, "Space"},
    Nombre{XK_KP_Space, "Space"},
    Nombre{XK_Delete, "Delete"},
    Nombre{XK_KP_Delete, "Delete"},
    Nombre{XK_Insert, "Insert"},
    Nombre{XK_KP_Insert, "Insert"},
    Nombre{XK_Home, "Home"},
    Nombre{XK_KP_Home, "Home"},
    Nombre{XK_End, "End"},
    Nombre{XK_KP_End, "End"},
    Nombre{XK_Prior, "PageUp"},
    Nombre{XK_KP_Prior, "PageUp"},
    Nombre{XK_Next, "PageDown"},
    Nombre{XK_KP_Next, "PageDown"},
    Nombre{XK_Up, "ArrowUp"},
    Nombre{XK_KP_Up, "ArrowUp"},
    Nombre{XK_Down, "ArrowDown"},
    Nombre{XK_KP_Down, "ArrowDown"},
    Nombre{XK_Left, "ArrowLeft"},
    Nombre{XK_KP_Left, "ArrowLeft"},
    Nombre{XK_Right, "ArrowRight"},
    Nombre{XK_KP_Right, "ArrowRight"},
    Nombre{XK_Shift_L, "Shift"},
    Nombre{XK_Shift_R, "Shift"},
    Nombre{XK_Control_L, "Control"},
    Nombre{XK_Control_R, "Control"},
    Nombre{XK_Alt_L, "Alt"},
    Nombre{XK_Alt_R, "Alt"},
    Nombre{XK_Meta_L, "Meta"},
    Nombre{XK_Meta_R, "Meta"},
    Nombre{XK_Caps_Lock, "CapsLock"},
    Nombre{XK_Super_L, "Super"},
    Nombre{XK_Super_R, "Super"},
    Nombre{XK_Hyper_L, "Hyper"},
    Nombre{XK_Hyper_R, "Hyper"},
    Nombre{XK_ISO_Level3_Shift, "AltGraph"},
    Nombre{XK_Mode_switch, "AltGraph"},
    Nombre{XK_Num_Lock, "NumLock"},
    Nombre{XK_Scroll_Lock, "ScrollLock"},
    Nombre{XK_Menu, "ContextMenu"},
    Nombre{XK_Print, "PrintScreen"},
    Nombre{XK_Pause, "Pause"},
    Nombre{XF86XK_AudioRaiseVolume, "AudioVolumeUp"},
    Nombre{XF86XK_AudioLowerVolume, "AudioVolumeDown"},
    Nombre{XF86XK_AudioMute, "AudioVolumeMute"},
    Nombre{XF86XK_AudioPlay, "MediaPlayPause"},
    Nombre{XF86XK_AudioStop, "MediaStop"},
    Nombre{XF86XK_AudioNext, "MediaTrackNext"},
    Nombre{XF86XK_AudioPrev, "MediaTrackPrevious"},
    Nombre{XF86XK_Back, "BrowserBack"},
    Nombre{XF86XK_Forward, "BrowserForward"},
};

// F1 to F24 are spelled out: SDL's codes jump between F12 and F13, so no single subtraction would
// do. Return, Escape, Backspace and Tab are control characters as SDL keycodes; without their rows
// the is_control test would send them to Unidentified.
constexpr std::array kKeycodesSdl = {
    Nombre{SDLK_RETURN, "Enter"},
    Nombre{SDLK_KP_ENTER, "Enter"},
    Nombre{SDLK_ESCAPE, "Escape"},
    Nombre{SDLK_BACKSPACE, "Backspace"},
    Nombre{SDLK_TAB, "Tab"},
    Nombre{SDLK_SPACE, "Space"},
    Nombre{SDLK_DELETE, "Delete"},
    Nombre{SDLK_INSERT, "Insert"},
    Nombre{SDLK_HOME, "Home"},
    Nombre{SDLK_END, "End"},
    Nombre{SDLK_PAGEUP, "PageUp"},
    Nombre{SDLK_PAGEDOWN, "PageDown"},
    Nombre{SDLK_UP, "ArrowUp"},
    Nombre{SDLK_DOWN, "ArrowDown"},
    Nombre{SDLK_LEFT, "ArrowLeft"},
    Nombre{SDLK_RIGHT, "ArrowRight"},
    Nombre{SDLK_LSHIFT, "Shift"},
    Nombre{SDLK_RSHIFT, "Shift"},
    Nombre{SDLK_LCTRL, "Control"},
    Nombre{SDLK_RCTRL, "Control"},
    Nombre{SDLK_LALT, "Alt"},
    Nombre{SDLK_RALT, "Alt"},
    Nombre{SDLK_CAPSLOCK, "CapsLock"},
    Nombre{SDLK_LGUI, "Super"},
    Nombre{SDLK_RGUI, "Super"},
    Nombre{SDLK_MODE, "AltGraph"},
    Nombre{SDLK_F1, "F1"},
    Nombre{SDLK_F2, "F2"},
    Nombre{SDLK_F3, "F3"},
    Nombre{SDLK_F4, "F4"},
    Nombre{SDLK_F5, "F5"},
    Nombre{SDLK_F6, "F6"},
    Nombre{SDLK_F7, "F7"},
    Nombre{SDLK_F8, "F8"},
    Nombre{SDLK_F9, "F9"},
    Nombre{SDLK_F10, "F10"},
    Nombre{SDLK_F11, "F11"},
    Nombre{SDLK_F12, "F12"},
    Nombre{SDLK_F13, "F13"},
    Nombre{SDLK_F14, "F14"},
    Nombre{SDLK_F15, "F15"},
    Nombre{SDLK_F16, "F16"},
    Nombre{SDLK_F17, "F17"},
    Nombre{SDLK_F18, "F18"},
    Nombre{SDLK_F19, "F19"},
    Nombre{SDLK_F20, "F20"},
    Nombre{SDLK_F21, "F21"},
    Nombre{SDLK_F22, "F22"},
    Nombre{SDLK_F23, "F23"},
    Nombre{SDLK_F24, "F24"},
    Nombre{SDLK_NUMLOCKCLEAR, "NumLock"},
    Nombre{SDLK_SCROLLLOCK, "ScrollLock"},
    Nombre{SDLK_APPLICATION, "ContextMenu"},
    Nombre{SDLK_PRINTSCREEN, "PrintScreen"},
    Nombre{SDLK_PAUSE, "Pause"},
    Nombre{SDLK_VOLUMEUP, "AudioVolumeUp"},
    Nombre{SDLK_VOLUMEDOWN, "AudioVolumeDown"},
    Nombre{SDLK_AUDIOMUTE, "AudioVolumeMute"},
    Nombre{SDLK_AUDIOPLAY, "MediaPlayPause"},
    Nombre{SDLK_AUDIOSTOP, "MediaStop"},
    Nombre{SDLK_AUDIONEXT, "MediaTrackNext"},
    Nombre{SDLK_AUDIOPREV, "MediaTrackPrevious"},
    Nombre{SDLK_AC_BACK, "BrowserBack"},
    Nombre{SDLK_AC_FORWARD, "BrowserForward"},
};

template <std::size_t N>
std::optional<std::string_view> buscar(const std::array<Nombre, N>& tabla, std::uint32_t c) {
  for (const Nombre& n : tabla)
    if (n.codigo == c) return n.nombre;
  return std::nullopt;
}

// What the common dead keys put down when pressed twice; the rest are unknown.
std::optional<char32_t> caracter_muerto(std::uint32_t keysym) {
  // An unlisted dead key is still a dead key: the caller wraps the empty result in
  // PlatformKey::Dead.
  switch (keysym) {
    case XK_dead_grave:
      return U'`';
    case XK_dead_acute:
      // The spacing accent, not the combining U+0301, so it can stand alone as text; U+00A8 and
      // U+00B8 below are spacing forms too.
      return U'\u00B4';
    case XK_dead_circumflex:
      return U'^';
    case XK_dead_tilde:
      return U'~';
    case XK_dead_diaeresis:
      return U'\u00A8';
    case XK_dead_cedilla:
      return U'\u00B8';
    default:
      return std::nullopt;
  }
}

}  // namespace

// GCC 12 places its false alarm on the "F" + number concatenation at the
// function's end, so the whole function is covered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
PlatformKey logica_de_keysym(std::uint32_t keysym, std::uint32_t keycode) {
  if (auto n = buscar(kKeysyms, keysym)) return PlatformKey::Named{std::string(*n)};
  // These keysyms run without gaps, so XK_F12 gives 11 + 1, "F12". XK_F35 has to stay the upper
  // end: the next keysym is XK_Shift_L.
  if (keysym >= XK_F1 && keysym <= XK_F35)
    return PlatformKey::Named{"F" + std::to_string(keysym - XK_F1 + 1)};
  if (keysym >= XK_dead_grave && keysym <= XK_dead_greek)
    return PlatformKey::Dead{caracter_muerto(keysym)};
  std::array<char, 16> buf{};
  const int n = xkb_keysym_to_utf8(keysym, buf.data(), buf.size());
  // n counts the terminating NUL; 0 means no character, -1 a short buffer.
  if (n > 1) {
    // n - 1 leaves the NUL out: "ñ" gives n = 3 and a string of 2 bytes. A character that
    // visible_character refuses falls through to Unidentified.
    if (auto s = input::visible_character(std::string(buf.data(), static_cast<std::size_t>(n - 1))))
      return PlatformKey::Characters{std::move(*s)};
  }
  return PlatformKey::Unidentified{keycode};
}
#pragma GCC diagnostic pop

PlatformKey logica_de_keycode_sdl(std::int32_t keycode, bool shift) {
  const auto k = static_cast<std::uint32_t>(keycode);
  if (auto n = buscar(kKeycodesSdl, k)) return PlatformKey::Named{std::string(*n)};
  // Keycodes without the scancode bit are the key's unshifted character (a
  // surrogate is none).
  if ((k & SDLK_SCANCODE_MASK) == 0 && platform::utf8::is_scalar(static_cast<char32_t>(k)) &&
      !input::is_control(static_cast<char32_t>(k))) {
    char32_t c = static_cast<char32_t>(k);
    // Only a to z can be raised this way: 's' is 0x73 - 0x61 + 0x41 = 0x53, 'S'. What Shift gives
    // on other keys depends on the layout, so '1' stays "1".
    if (shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    std::string s;
    platform::utf8::append(s, c);
    return PlatformKey::Characters{std::move(s)};
  }
  return PlatformKey::Unidentified{k};
}

Modifiers modificadores_de_sdl(std::uint16_t mod) noexcept {
  // Each KMOD mask joins the left and right bits, so either side sets the flag; lock bits are
  // ignored. The GUI key sets meta here although kKeycodesSdl names the key itself "Super".
  return Modifiers{
      .shift = (mod & KMOD_SHIFT) != 0,
      .ctrl = (mod & KMOD_CTRL) != 0,
      .alt = (mod & KMOD_ALT) != 0,
      .meta = (mod & KMOD_GUI) != 0,
  };
}

std::optional<Modifiers> paso_de_modificadores(const Modifiers& actuales,
                                               std::uint16_t mod) noexcept {
  const Modifiers nuevos = modificadores_de_sdl(mod);
  // None means no change, not no modifiers: releasing the last Shift gives mask 0 and returns a
  // value with all four flags false.
  if (nuevos == actuales) return std::nullopt;
  return nuevos;
}

}  // namespace mirvane::ui::teclado
