/*
 * Settles what text a key event carries and builds the framework's event from the platform's.
 * Platform text is checked once by visible_character or typed_text; event_text then picks the
 * typed text, the key's character or nothing, and key_event copies the result with the caller's
 * modifiers. No function keeps state, so the caller must store what modifier_step returns.
 */
#include "mirvane/input/platform_key.hpp"

#include "platform/utf8/utf8.hpp"

namespace mirvane::input {

namespace {

// Shift is left out, so Shift+A keeps the text the platform typed.
bool by_modifier(const Modifiers& m) { return m.ctrl || m.alt || m.meta; }

}  // namespace

bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::optional<std::string> visible_character(std::string_view s) {
  if (s.empty() || !platform::utf8::is_valid(s)) return std::nullopt;
  std::size_t i = 0;
  // The text is known to be valid and not empty, so the decode yields a character. Only the first
  // one is tested: "a" then a newline passes, a newline then "a" does not.
  if (is_control(*platform::utf8::decode(s, i))) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> typed_text(std::string_view s) {
  if (!platform::utf8::is_valid(s)) return std::nullopt;
  return std::string(s);
}

std::optional<std::string> event_text(const Key& key, std::optional<std::string> typed,
                                      const Modifiers& mods, KeyState state) {
  if (state == KeyState::Released) return std::nullopt;
  if (by_modifier(mods)) {
    if (const std::string* c = key.character()) return *c;
    return std::nullopt;
  }
  return typed;
}

std::optional<std::pair<PlatformKeyEvent, PlatformKeyEvent>> keys_of_text(std::string_view text,
                                                                          const Modifiers& mods) {
  auto visible = visible_character(text);
  if (!visible) return std::nullopt;
  PlatformKeyEvent press;
  press.key = Key::Character{*visible};
  press.modifiers = mods;
  // This moves visible away, so the key must have taken its copy first.
  press.text = event_text(press.key, std::move(*visible), mods, KeyState::Pressed);
  PlatformKeyEvent release;
  release.key = press.key;
  release.modifiers = mods;
  release.state = KeyState::Released;
  return std::pair(std::move(press), std::move(release));
}

KeyEvent key_event(const PlatformKeyEvent& k, const Modifiers& mods, bool repeat) {
  return KeyEvent{k.key, k.text, mods, k.state, repeat};
}

std::optional<Modifiers> modifier_step(const Modifiers& current,
                                       const Modifiers& reported) noexcept {
  if (reported == current) return std::nullopt;
  return reported;
}

bool is_tab(const Key& k) noexcept { return k.is(NamedKey::Tab); }

bool asks_copy(const Key& k, const Modifiers& mods) noexcept {
  if (!mods.ctrl && !mods.meta) return false;
  const std::string* c = k.character();
  return c != nullptr && !c->empty() && ((*c)[0] == 'c' || (*c)[0] == 'C');
}

}  // namespace mirvane::input
