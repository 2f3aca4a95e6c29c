// The platform's key event as the keyboard road keeps and repeats it, and the
// rules that turn it into the framework's `KeyEvent`.
//
// Text follows these rules:
// - a release carries no text;
// - with Ctrl, Alt or Meta held a character key's text is its logical
//   character ("s" for Ctrl+S, "S" for Ctrl+Shift+S), so key maps see the
//   letter; named keys then carry none;
// - otherwise the text is what the platform typed with the press (its paired
//   text input), so Space carries " " and Enter, Tab, Backspace, Escape and
//   the arrows carry none, as the platform types nothing for them.
// No ill-formed UTF-8 reaches a `KeyEvent`: such text is dropped and such a
// character key becomes Named(Other).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/input/key.hpp"

namespace mirvane::input {

// The platform's key event, as the keyboard road keeps and repeats it.
struct PlatformKeyEvent {
  PlatformKey logical = PlatformKey::Unidentified{};
  std::optional<std::string> text;  // after the text rules above
  KeyState state = KeyState::Pressed;
  bool repeat = false;         // a repeat the platform generated
  std::uint32_t scancode = 0;  // the physical key: what a release is matched by
  friend bool operator==(const PlatformKeyEvent&, const PlatformKeyEvent&) = default;
};

// A control character (C0, DEL, C1) types nothing visible.
bool is_control(char32_t c) noexcept;

// The text when it is one well-formed character sequence that starts with a
// character that types something visible; else none.
std::optional<std::string> visible_character(std::string s);

// The event's text by the rules above; `typed` is the paired text input.
std::optional<std::string> event_text(const PlatformKey& logical, std::optional<std::string> typed,
                                      const Modifiers& mods, KeyState state);

// A text input that came with no key press of its own (a letter composed
// with a dead key, a key the platform has no scancode for, a tool typing
// Unicode) as the key that types it: logical key and text the text itself,
// scancode 0. A press and its release; none for text that types nothing
// (empty, ill-formed, a control character first).
std::optional<std::pair<PlatformKeyEvent, PlatformKeyEvent>> keys_of_text(std::string_view text,
                                                                          const Modifiers& mods);

// The framework's event: `tecla_de_winit` for the key, the text copied,
// `mods` as the current modifiers, state and repeat flag as given.
KeyEvent key_event(const PlatformKeyEvent& t, const Modifiers& mods, bool repeat);

// Tab moves the focus; Ctrl or Meta with c or C asks for a copy.
bool is_tab(const Key& k) noexcept;
bool asks_copy(const Key& k, const Modifiers& mods) noexcept;

}  // namespace mirvane::input
