/*
 * Translates X keysyms and SDL keycodes into framework keys and into printable key names. Two
 * constant tables, searched by code, are consulted first, so a listed key such as Space or Enter
 * comes out as a named key and not as a character. Codes without a row go on to the keysym ranges
 * for function and dead keys, or to a conversion into a checked character. What is still unmatched
 * becomes Other, or an empty name. No function here keeps state between calls.
 */
#include "mirvane/runtime/input/platform_keys.hpp"

#include <SDL2/SDL_keycode.h>
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <string_view>

#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::keys {

namespace {

using K = input::NamedKey;

// One key of a platform's list: its code, the framework's key (Other for the
// keys the framework does not tell apart) and the platform's name for it.
struct Row {
  // A keysym in one table and an SDL keycode in the other, so a row only makes sense together with
  // the table it came from.
  std::uint32_t code;
  K key;
  // Views a string literal, which lives as long as the program; platform_name copies it into a
  // string of its own.
  std::string_view name;
};

// Left, right and keypad variants share one framework key and one name. Function keys have no rows
// because their keysyms are consecutive and are computed instead. Keypad digits have none either,
// so they go on to the character conversion. Codes must be unique: the search stops at the first
// match.
constexpr std::array kKeysyms = {
    Row{XK_Return, K::Enter, "Enter"},
    Row{XK_KP_Enter, K::Enter, "Enter"},
    Row{XK_ISO_Enter, K::Enter, "Enter"},
    Row{XK_Escape, K::Escape, "Escape"},
    Row{XK_BackSpace, K::Backspace, "Backspace"},
    Row{XK_Tab, K::Tab, "Tab"},
    Row{XK_ISO_Left_Tab, K::Tab, "Tab"},  // what Shift+Tab gives
    Row{XK_KP_Tab, K::Tab, "Tab"},
    Row{XK_space, K::Space, "Space"},
    Row{XK_KP_Space, K::Space, "Space"},
    Row{XK_Delete, K::Delete, "Delete"},
    Row{XK_KP_Delete, K::Delete, "Delete"},
    Row{XK_Insert, K::Insert, "Insert"},
    Row{XK_KP_Insert, K::Insert, "Insert"},
    Row{XK_Home, K::Home, "Home"},
    Row{XK_KP_Home, K::Home, "Home"},
    Row{XK_End, K::End, "End"},
    Row{XK_KP_End, K::End, "End"},
    Row{XK_Prior, K::PageUp, "PageUp"},
    Row{XK_KP_Prior, K::PageUp, "PageUp"},
    Row{XK_Next, K::PageDown, "PageDown"},
    Row{XK_KP_Next, K::PageDown, "PageDown"},
    Row{XK_Up, K::ArrowUp, "ArrowUp"},
    Row{XK_KP_Up, K::ArrowUp, "ArrowUp"},
    Row{XK_Down, K::ArrowDown, "ArrowDown"},
    Row{XK_KP_Down, K::ArrowDown, "ArrowDown"},
    Row{XK_Left, K::ArrowLeft, "ArrowLeft"},
    Row{XK_KP_Left, K::ArrowLeft, "ArrowLeft"},
    Row{XK_Right, K::ArrowRight, "ArrowRight"},
    Row{XK_KP_Right, K::ArrowRight, "ArrowRight"},
    Row{XK_Shift_L, K::Shift, "Shift"},
    Row{XK_Shift_R, K::Shift, "Shift"},
    Row{XK_Control_L, K::Control, "Control"},
    Row{XK_Control_R, K::Control, "Control"},
    Row{XK_Alt_L, K::Alt, "Alt"},
    Row{XK_Alt_R, K::Alt, "Alt"},
    Row{XK_Meta_L, K::Meta, "Meta"},
    Row{XK_Meta_R, K::Meta, "Meta"},
    Row{XK_Caps_Lock, K::CapsLock, "CapsLock"},
    Row{XK_Super_L, K::Other, "Super"},
    Row{XK_Super_R, K::Other, "Super"},
    Row{XK_Hyper_L, K::Other, "Hyper"},
    Row{XK_Hyper_R, K::Other, "Hyper"},
    Row{XK_ISO_Level3_Shift, K::Other, "AltGraph"},
    Row{XK_Mode_switch, K::Other, "AltGraph"},
    Row{XK_Num_Lock, K::Other, "NumLock"},
    Row{XK_Scroll_Lock, K::Other, "ScrollLock"},
    Row{XK_Menu, K::Other, "ContextMenu"},
    Row{XK_Print, K::Other, "PrintScreen"},
    Row{XK_Pause, K::Other, "Pause"},
    Row{XF86XK_AudioRaiseVolume, K::Other, "AudioVolumeUp"},
    Row{XF86XK_AudioLowerVolume, K::Other, "AudioVolumeDown"},
    Row{XF86XK_AudioMute, K::Other, "AudioVolumeMute"},
    Row{XF86XK_AudioPlay, K::Other, "MediaPlayPause"},
    Row{XF86XK_AudioStop, K::Other, "MediaStop"},
    Row{XF86XK_AudioNext, K::Other, "MediaTrackNext"},
    Row{XF86XK_AudioPrev, K::Other, "MediaTrackPrevious"},
    Row{XF86XK_Back, K::Other, "BrowserBack"},
    Row{XF86XK_Forward, K::Other, "BrowserForward"},
};

// Function keys are listed one by one here, since SDL's codes for F13 and above do not follow on
// from F12. Return, Tab, Escape, Backspace and Delete need their rows because their codes are
// control characters without the scancode bit, which would otherwise be tested as characters.
constexpr std::array kKeycodesSdl = {
    Row{SDLK_RETURN, K::Enter, "Enter"},
    Row{SDLK_KP_ENTER, K::Enter, "Enter"},
    Row{SDLK_ESCAPE, K::Escape, "Escape"},
    Row{SDLK_BACKSPACE, K::Backspace, "Backspace"},
    Row{SDLK_TAB, K::Tab, "Tab"},
    Row{SDLK_SPACE, K::Space, "Space"},
    Row{SDLK_DELETE, K::Delete, "Delete"},
    Row{SDLK_INSERT, K::Insert, "Insert"},
    Row{SDLK_HOME, K::Home, "Home"},
    Row{SDLK_END, K::End, "End"},
    Row{SDLK_PAGEUP, K::PageUp, "PageUp"},
    Row{SDLK_PAGEDOWN, K::PageDown, "PageDown"},
    Row{SDLK_UP, K::ArrowUp, "ArrowUp"},
    Row{SDLK_DOWN, K::ArrowDown, "ArrowDown"},
    Row{SDLK_LEFT, K::ArrowLeft, "ArrowLeft"},
    Row{SDLK_RIGHT, K::ArrowRight, "ArrowRight"},
    Row{SDLK_LSHIFT, K::Shift, "Shift"},
    Row{SDLK_RSHIFT, K::Shift, "Shift"},
    Row{SDLK_LCTRL, K::Control, "Control"},
    Row{SDLK_RCTRL, K::Control, "Control"},
    Row{SDLK_LALT, K::Alt, "Alt"},
    Row{SDLK_RALT, K::Alt, "Alt"},
    Row{SDLK_CAPSLOCK, K::CapsLock, "CapsLock"},
    Row{SDLK_LGUI, K::Other, "Super"},
    Row{SDLK_RGUI, K::Other, "Super"},
    Row{SDLK_MODE, K::Other, "AltGraph"},
    Row{SDLK_F1, K::F1, "F1"},
    Row{SDLK_F2, K::F2, "F2"},
    Row{SDLK_F3, K::F3, "F3"},
    Row{SDLK_F4, K::F4, "F4"},
    Row{SDLK_F5, K::F5, "F5"},
    Row{SDLK_F6, K::F6, "F6"},
    Row{SDLK_F7, K::F7, "F7"},
    Row{SDLK_F8, K::F8, "F8"},
    Row{SDLK_F9, K::F9, "F9"},
    Row{SDLK_F10, K::F10, "F10"},
    Row{SDLK_F11, K::F11, "F11"},
    Row{SDLK_F12, K::F12, "F12"},
    Row{SDLK_F13, K::Other, "F13"},
    Row{SDLK_F14, K::Other, "F14"},
    Row{SDLK_F15, K::Other, "F15"},
    Row{SDLK_F16, K::Other, "F16"},
    Row{SDLK_F17, K::Other, "F17"},
    Row{SDLK_F18, K::Other, "F18"},
    Row{SDLK_F19, K::Other, "F19"},
    Row{SDLK_F20, K::Other, "F20"},
    Row{SDLK_F21, K::Other, "F21"},
    Row{SDLK_F22, K::Other, "F22"},
    Row{SDLK_F23, K::Other, "F23"},
    Row{SDLK_F24, K::Other, "F24"},
    Row{SDLK_NUMLOCKCLEAR, K::Other, "NumLock"},
    Row{SDLK_SCROLLLOCK, K::Other, "ScrollLock"},
    Row{SDLK_APPLICATION, K::Other, "ContextMenu"},
    Row{SDLK_PRINTSCREEN, K::Other, "PrintScreen"},
    Row{SDLK_PAUSE, K::Other, "Pause"},
    Row{SDLK_VOLUMEUP, K::Other, "AudioVolumeUp"},
    Row{SDLK_VOLUMEDOWN, K::Other, "AudioVolumeDown"},
    Row{SDLK_AUDIOMUTE, K::Other, "AudioVolumeMute"},
    Row{SDLK_AUDIOPLAY, K::Other, "MediaPlayPause"},
    Row{SDLK_AUDIOSTOP, K::Other, "MediaStop"},
    Row{SDLK_AUDIONEXT, K::Other, "MediaTrackNext"},
    Row{SDLK_AUDIOPREV, K::Other, "MediaTrackPrevious"},
    Row{SDLK_AC_BACK, K::Other, "BrowserBack"},
    Row{SDLK_AC_FORWARD, K::Other, "BrowserForward"},
};

// Linear search, templated on the length because the two tables differ in size. The pointer leads
// into a constant table, so callers may keep it.
template <std::size_t N>
const Row* find(const std::array<Row, N>& table, std::uint32_t code) {
  for (const Row& r : table)
    if (r.code == code) return &r;
  // Null means the code has no row, and the callers go on to their other rules.
  return nullptr;
}

// XK_F1 to XK_F35 are consecutive, and the very next keysym is XK_Shift_L, so the upper bound has
// to be exact.
bool is_function_key(std::uint32_t keysym) { return keysym >= XK_F1 && keysym <= XK_F35; }
bool is_dead_key(std::uint32_t keysym) {
  return keysym >= XK_dead_grave && keysym <= XK_dead_greek;
}

// What the common dead keys put down when pressed twice; the rest are unknown.
std::optional<char32_t> dead_character(std::uint32_t keysym) {
  switch (keysym) {
    case XK_dead_grave:
      return U'`';
    case XK_dead_acute:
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
      // The key is still reported as dead by platform_name, only without a character.
      return std::nullopt;
  }
}

}  // namespace

// Tries the table, the function keys, the dead keys and then the character conversion. XK_a passes
// the first three and becomes the character "a".
input::Key tecla_de_winit(std::uint32_t keysym) {
  if (const Row* r = find(kKeysyms, keysym)) return r->key;
  if (is_function_key(keysym)) {
    // Zero-based: XK_F5 gives 4, and F1 plus 4 is F5, which needs F1 to F12 to be consecutive in
    // NamedKey. XK_F13 gives 12 and becomes Other.
    const std::uint32_t n = keysym - XK_F1;
    return n < 12 ? static_cast<K>(static_cast<std::uint32_t>(K::F1) + n) : K::Other;
  }
  // Decided before the conversion below, so a dead key is never taken for a typed character.
  if (is_dead_key(keysym)) return K::Other;
  std::array<char, 16> buf{};
  const int n = xkb_keysym_to_utf8(keysym, buf.data(), buf.size());
  // n counts the terminating NUL; 0 means no character, -1 a short buffer.
  if (n > 1) {
    // The platform's characters for the key enter here, and are checked here.
    if (auto s =
            input::visible_character(std::string_view(buf.data(), static_cast<std::size_t>(n - 1))))
      return input::Key::Character{std::move(*s)};
  }
  return K::Other;
}

input::Key key_of_sdl_keycode(std::int32_t keycode, bool shift) {
  // SDL's keycodes are signed; the table and the mask test work on unsigned values.
  const auto k = static_cast<std::uint32_t>(keycode);
  if (const Row* r = find(kKeycodesSdl, k)) return r->key;
  // Keycodes without the scancode bit are the key's unshifted character (a
  // surrogate is none).
  if ((k & SDLK_SCANCODE_MASK) == 0 && platform::utf8::is_scalar(static_cast<char32_t>(k)) &&
      !input::is_control(static_cast<char32_t>(k))) {
    char32_t c = static_cast<char32_t>(k);
    // Only ASCII letters change: 'a' (97) becomes 'A' (65), while '1' stays '1' because what Shift
    // types there depends on the layout.
    if (shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    std::string s;
    platform::utf8::append(s, c);
    return input::Key::Character{std::move(s)};
  }
  // Keys known only by scancode and missing from the table end here, as do control characters and
  // invalid code points.
  return K::Other;
}

// GCC 12 places its false alarm on the "F" + number concatenation at the
// function's end, so the whole function is covered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
PlatformName platform_name(const input::PlatformCode& code) {
  // The code space picks the rules, as the same number can mean different keys in the two spaces.
  if (code.space == kXKeysym) {
    if (const Row* r = find(kKeysyms, code.code)) return {std::string(r->name), false, {}};
    // XK_F13 is 12 past XK_F1, and adding one gives "F13".
    if (is_function_key(code.code)) return {"F" + std::to_string(code.code - XK_F1 + 1), false, {}};
    if (is_dead_key(code.code)) return {std::nullopt, true, dead_character(code.code)};
  } else if (code.space == kSdlKeycode) {
    if (const Row* r = find(kKeycodesSdl, code.code)) return {std::string(r->name), false, {}};
  }
  // Ordinary characters such as XK_a, and codes of other spaces, get no name and are not marked
  // dead.
  return {};
}
#pragma GCC diagnostic pop

// Each KMOD mask joins the left and right bits, so either side is enough. Lock keys and AltGr are
// left out.
input::Modifiers modifiers_from_sdl(std::uint16_t mod) noexcept {
  return input::Modifiers{
      .shift = (mod & KMOD_SHIFT) != 0,
      .ctrl = (mod & KMOD_CTRL) != 0,
      .alt = (mod & KMOD_ALT) != 0,
      .meta = (mod & KMOD_GUI) != 0,
  };
}

}  // namespace mirvane::runtime::keys
