// Key events as the framework hands them on: the application's key map, the text
// input and the editor see only these values, never the window library's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mirvane::input {

// The keys the framework tells apart; the ordinals are fixed. `Other` stands for
// every key the table does not name (F13 and above, media keys, the logo key, dead
// and unidentified keys).
enum class NamedKey : std::uint8_t {
  Enter,
  Escape,
  Backspace,
  Tab,
  Space,
  Delete,
  Insert,
  Home,
  End,
  PageUp,
  PageDown,
  ArrowUp,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  Shift,
  Control,
  Alt,
  Meta,
  CapsLock,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Other,
};

inline constexpr std::size_t kNamedKeyCount = 33;

// The value's own name ("Enter", "F12", "Other").
std::string_view name(NamedKey key) noexcept;

// The named keys that edit text or move through it, with their ordinals. The
// rest (modifiers alone, function keys, `Other`) do neither: a key map
// switches over these alone and hands the rest on, so the rest is listed
// once, in `editing_key`.
enum class EditingKey : std::uint8_t {
  Enter = static_cast<std::uint8_t>(NamedKey::Enter),
  Escape = static_cast<std::uint8_t>(NamedKey::Escape),
  Backspace = static_cast<std::uint8_t>(NamedKey::Backspace),
  Tab = static_cast<std::uint8_t>(NamedKey::Tab),
  Space = static_cast<std::uint8_t>(NamedKey::Space),
  Delete = static_cast<std::uint8_t>(NamedKey::Delete),
  Insert = static_cast<std::uint8_t>(NamedKey::Insert),
  Home = static_cast<std::uint8_t>(NamedKey::Home),
  End = static_cast<std::uint8_t>(NamedKey::End),
  PageUp = static_cast<std::uint8_t>(NamedKey::PageUp),
  PageDown = static_cast<std::uint8_t>(NamedKey::PageDown),
  ArrowUp = static_cast<std::uint8_t>(NamedKey::ArrowUp),
  ArrowDown = static_cast<std::uint8_t>(NamedKey::ArrowDown),
  ArrowLeft = static_cast<std::uint8_t>(NamedKey::ArrowLeft),
  ArrowRight = static_cast<std::uint8_t>(NamedKey::ArrowRight),
};

// The editing key a named key is; none for a modifier, a function key or
// `Other`.
std::optional<EditingKey> editing_key(NamedKey key) noexcept;

// The logical key: a named key, or the characters a key produces, in the case the
// platform reported them.
class Key {
 public:
  struct Named {
    NamedKey key = NamedKey::Other;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Character {
    std::string text;
    friend bool operator==(const Character&, const Character&) = default;
  };
  using Variant = std::variant<Named, Character>;

  Key() : v_(Named{NamedKey::Other}) {}
  Key(Named n) : v_(n) {}                 // NOLINT: implicit by design
  Key(Character c) : v_(std::move(c)) {}  // NOLINT: implicit by design
  Key(NamedKey k) : v_(Named{k}) {}       // NOLINT: implicit by design

  const Variant& variant() const noexcept { return v_; }
  // The named key, or nothing for a character key.
  std::optional<NamedKey> named() const noexcept;
  // The characters, or nullptr for a named key.
  const std::string* character() const noexcept {
    const auto* c = std::get_if<Character>(&v_);
    return c ? &c->text : nullptr;
  }
  bool is(NamedKey k) const noexcept { return named() == k; }

  friend bool operator==(const Key&, const Key&) = default;

 private:
  Variant v_;
};

// One byte each, in this order.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;  // the logo / command key
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// "Modifiers { shift: false, ctrl: true, alt: false, meta: false }", as the key trace
// writes it; an optional set is "Some(Modifiers { ... })" or "None".
std::string debug(const Modifiers& m);
std::string debug(const std::optional<Modifiers>& m);

enum class KeyState : std::uint8_t { Pressed = 0, Released = 1 };

std::string_view name(KeyState state) noexcept;

// One key press or release.
struct KeyEvent {
  Key key;
  std::optional<std::string> text;  // what the key types, absent for keys that type nothing
  Modifiers modifiers;              // the state when the event was built
  KeyState state = KeyState::Pressed;
  bool repeat = false;  // a held key's repeat, from the platform or the runtime's own
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace mirvane::input
