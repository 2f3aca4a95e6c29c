/*
 * Turns key values into text for traces and JSON, and sorts the named keys into those that edit
 * and those that don't. Names come from a table or a switch, and the views returned point at
 * string literals, so they stay valid for the whole run. The functions keep no state and can be
 * called in any order.
 */
#include "mirvane/input/key.hpp"

#include <array>

namespace mirvane::input {

namespace {

// Indexed by ordinal.
constexpr std::array<std::string_view, kNamedKeyCount> kNames = {
    "Enter",      "Escape", "Backspace", "Tab",      "Space",   "Delete",    "Insert",
    "Home",       "End",    "PageUp",    "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft",
    "ArrowRight", "Shift",  "Control",   "Alt",      "Meta",    "CapsLock",  "F1",
    "F2",         "F3",     "F4",        "F5",       "F6",      "F7",        "F8",
    "F9",         "F10",    "F11",       "F12",      "Other",
};

// The caller puts the separator into field: ", ctrl" with true appends ", ctrl: true".
void add_field(std::string& s, std::string_view field, bool value) {
  s += field;
  s += value ? ": true" : ": false";
}

}  // namespace

// The index is unchecked, so key must be a declared enumerator; a new one needs its name at the
// same position in kNames.
std::string_view name(NamedKey key) noexcept { return kNames[static_cast<std::size_t>(key)]; }

std::optional<EditingKey> editing_key(NamedKey key) noexcept {
  switch (key) {
    case NamedKey::Enter:
    case NamedKey::Escape:
    case NamedKey::Backspace:
    case NamedKey::Tab:
    case NamedKey::Space:
    case NamedKey::Delete:
    case NamedKey::Insert:
    case NamedKey::Home:
    case NamedKey::End:
    case NamedKey::PageUp:
    case NamedKey::PageDown:
    case NamedKey::ArrowUp:
    case NamedKey::ArrowDown:
    case NamedKey::ArrowLeft:
    case NamedKey::ArrowRight:
      // The cast holds because EditingKey takes its ordinals from NamedKey: ArrowUp is 11 in both.
      return static_cast<EditingKey>(key);
    case NamedKey::Shift:
    case NamedKey::Control:
    case NamedKey::Alt:
    case NamedKey::Meta:
    case NamedKey::CapsLock:
    case NamedKey::F1:
    case NamedKey::F2:
    case NamedKey::F3:
    case NamedKey::F4:
    case NamedKey::F5:
    case NamedKey::F6:
    case NamedKey::F7:
    case NamedKey::F8:
    case NamedKey::F9:
    case NamedKey::F10:
    case NamedKey::F11:
    case NamedKey::F12:
    case NamedKey::Other:
      // With no default label, a compiler that checks switches can point out a newly added key
      // that is not sorted here.
      return std::nullopt;
  }
  return std::nullopt;  // unreachable for a valid value
}

std::string_view name(KeyState state) noexcept {
  switch (state) {
    case KeyState::Pressed:
      return "Pressed";
    case KeyState::Released:
      return "Released";
  }
  return "Pressed";  // unreachable for a valid value
}

std::optional<NamedKey> Key::named() const noexcept {
  if (const auto* n = std::get_if<Named>(&v_)) return n->key;
  return std::nullopt;
}

std::string debug(const Modifiers& m) {
  std::string s = "Modifiers { ";
  add_field(s, "shift", m.shift);
  add_field(s, ", ctrl", m.ctrl);
  add_field(s, ", alt", m.alt);
  add_field(s, ", meta", m.meta);
  s += " }";
  return s;
}

std::string debug(const std::optional<Modifiers>& m) {
  // "None" keeps an absent set distinct from a present one with all four flags false.
  if (!m) return "None";
  return "Some(" + debug(*m) + ")";
}

}  // namespace mirvane::input
