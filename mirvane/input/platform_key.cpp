#include "mirvane/input/platform_key.hpp"

#include "platform/utf8/utf8.hpp"

namespace mirvane::input {

namespace {

bool by_modifier(const Modifiers& m) { return m.ctrl || m.alt || m.meta; }

}  // namespace

bool is_control(char32_t c) noexcept { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

std::optional<std::string> visible_character(std::string s) {
  if (s.empty() || !platform::utf8::is_valid(s)) return std::nullopt;
  std::size_t i = 0;
  if (is_control(*platform::utf8::decode(s, i))) return std::nullopt;
  return s;
}

std::optional<std::string> event_text(const PlatformKey& logical, std::optional<std::string> typed,
                                      const Modifiers& mods, KeyState state) {
  if (state == KeyState::Released) return std::nullopt;
  if (by_modifier(mods)) {
    if (const auto* c = std::get_if<PlatformKey::Characters>(&logical.variant()))
      return visible_character(c->text);
    return std::nullopt;
  }
  if (typed && !platform::utf8::is_valid(*typed)) return std::nullopt;
  return typed;
}

std::optional<std::pair<PlatformKeyEvent, PlatformKeyEvent>> keys_of_text(std::string_view text,
                                                                          const Modifiers& mods) {
  auto visible = visible_character(std::string(text));
  if (!visible) return std::nullopt;
  PlatformKeyEvent press;
  press.logical = PlatformKey::Characters{*visible};
  press.text = event_text(press.logical, std::move(*visible), mods, KeyState::Pressed);
  PlatformKeyEvent release;
  release.logical = press.logical;
  release.state = KeyState::Released;
  return std::pair(std::move(press), std::move(release));
}

KeyEvent key_event(const PlatformKeyEvent& t, const Modifiers& mods, bool repeat) {
  KeyEvent e;
  e.key = tecla_de_winit(t.logical);
  if (const auto* c = e.key.character(); c != nullptr && !platform::utf8::is_valid(*c))
    e.key = Key(NamedKey::Other);
  if (t.text && platform::utf8::is_valid(*t.text)) e.text = t.text;
  e.modifiers = mods;
  e.state = t.state;
  e.repeat = repeat;
  return e;
}

bool is_tab(const Key& k) noexcept { return k.is(NamedKey::Tab); }

bool asks_copy(const Key& k, const Modifiers& mods) noexcept {
  if (!mods.ctrl && !mods.meta) return false;
  const std::string* c = k.character();
  return c != nullptr && !c->empty() && ((*c)[0] == 'c' || (*c)[0] == 'C');
}

}  // namespace mirvane::input
