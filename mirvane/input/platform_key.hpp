// The key event as the platform adapter reports it, carried unchanged from the
// adapter to the framework's `KeyEvent` (the runtime's own repeat keeps a copy),
// and the rules that build that `KeyEvent`.
//
// The adapter translates the key once, from the platform's key code to `Key`,
// and checks the platform's text once, where it enters (`visible_character`
// for a key's character, `typed_text` for what a press typed, `keys_of_text`
// for text that came without a key). Nothing after that reads it again.
//
// Text follows these rules:
// - a release carries no text;
// - with Ctrl, Alt or Meta held a character key's text is its character ("s"
//   for Ctrl+S, "S" for Ctrl+Shift+S), so key maps see the letter; named keys
//   then carry none;
// - otherwise the text is what the platform typed with the press (its paired
//   text input), so Space carries " " and Enter, Tab, Backspace, Escape and
//   the arrows carry none, as the platform types nothing for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/input/key.hpp"

namespace mirvane::input {

// The platform's own code of a key, which only the adapter that made it reads
// (for its key trace): the code space it belongs to, the code in it, and the
// hardware key code. Space 0 is no code: a key made from typed text.
struct PlatformCode {
  std::uint8_t space = 0;
  std::uint32_t code = 0;
  std::uint32_t hardware = 0;
  friend bool operator==(const PlatformCode&, const PlatformCode&) = default;
};

struct PlatformKeyEvent {
  Key key;                          // Named(Other) for what the table does not name
  std::optional<std::string> text;  // well-formed, after the text rules above
  Modifiers modifiers;              // the platform's state with this event
  KeyState state = KeyState::Pressed;
  bool repeat = false;         // a repeat the platform generated
  std::uint32_t scancode = 0;  // the physical key: what a release is matched by
  PlatformCode code;
  friend bool operator==(const PlatformKeyEvent&, const PlatformKeyEvent&) = default;
};

// A control character (C0, DEL, C1) types nothing visible.
bool is_control(char32_t c) noexcept;

// The platform's characters for a key, when they are well-formed UTF-8 and
// start with a character that types something visible; else none.
std::optional<std::string> visible_character(std::string_view s);

// What the platform typed with a press, when it is well-formed UTF-8; else none.
std::optional<std::string> typed_text(std::string_view s);

// The event's text by the rules above; `typed` is the paired text input.
std::optional<std::string> event_text(const Key& key, std::optional<std::string> typed,
                                      const Modifiers& mods, KeyState state);

// A text input that came with no key press of its own (a letter composed
// with a dead key, a key the platform has no scancode for, a tool typing
// Unicode) as the key that types it: the key and text the text itself,
// scancode 0, no platform code. A press and its release; none for text that
// types nothing (empty, ill-formed, a control character first).
std::optional<std::pair<PlatformKeyEvent, PlatformKeyEvent>> keys_of_text(std::string_view text,
                                                                          const Modifiers& mods);

// The framework's event: the key and text copied, `mods` as the current
// modifiers, the state as reported, `repeat` as given.
KeyEvent key_event(const PlatformKeyEvent& k, const Modifiers& mods, bool repeat);

// The modifier step: the reported state when it differs from the current one,
// else none. The platform has no modifier event; every key event carries it.
std::optional<Modifiers> modifier_step(const Modifiers& current,
                                       const Modifiers& reported) noexcept;

// Tab moves the focus; Ctrl or Meta with c or C asks for a copy.
bool is_tab(const Key& k) noexcept;
bool asks_copy(const Key& k, const Modifiers& mods) noexcept;

}  // namespace mirvane::input
