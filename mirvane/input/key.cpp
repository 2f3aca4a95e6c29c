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

void add_field(std::string& s, std::string_view field, bool value) {
  s += field;
  s += value ? ": true" : ": false";
}

}  // namespace

std::string_view name(NamedKey key) noexcept { return kNames[static_cast<std::size_t>(key)]; }

std::optional<EditingKey> editing_key(NamedKey key) noexcept {
  using N = NamedKey;
  using E = EditingKey;
  switch (key) {
    case N::Enter:
      return E::Enter;
    case N::Escape:
      return E::Escape;
    case N::Backspace:
      return E::Backspace;
    case N::Tab:
      return E::Tab;
    case N::Space:
      return E::Space;
    case N::Delete:
      return E::Delete;
    case N::Insert:
      return E::Insert;
    case N::Home:
      return E::Home;
    case N::End:
      return E::End;
    case N::PageUp:
      return E::PageUp;
    case N::PageDown:
      return E::PageDown;
    case N::ArrowUp:
      return E::ArrowUp;
    case N::ArrowDown:
      return E::ArrowDown;
    case N::ArrowLeft:
      return E::ArrowLeft;
    case N::ArrowRight:
      return E::ArrowRight;
    case N::Shift:
    case N::Control:
    case N::Alt:
    case N::Meta:
    case N::CapsLock:
    case N::F1:
    case N::F2:
    case N::F3:
    case N::F4:
    case N::F5:
    case N::F6:
    case N::F7:
    case N::F8:
    case N::F9:
    case N::F10:
    case N::F11:
    case N::F12:
    case N::Other:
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
  if (!m) return "None";
  return "Some(" + debug(*m) + ")";
}

}  // namespace mirvane::input
