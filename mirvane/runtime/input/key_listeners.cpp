/*
 * Converts one key event into the record key listeners receive, keeping no state between calls.
 * With an X keysym, both the character and the name come from xkbcommon; otherwise only the
 * logical key's character is available.
 */
#include "mirvane/runtime/input/key_listeners.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/runtime/input/platform_keys.hpp"

namespace mirvane::runtime::keys {

platform::accessibility::DeviceKey for_key_listeners(const input::PlatformKeyEvent& k,
                                                     std::uint32_t time_ms) {
  platform::accessibility::DeviceKey t;
  t.pressed = k.state == input::KeyState::Pressed;
  t.time = time_ms;
  t.keycode = k.code.hardware;
  // X's modifier bits: Shift, Control, Mod1 (Alt), Mod4 (the logo key).
  t.modifiers = (k.modifiers.shift ? 1u : 0u) | (k.modifiers.ctrl ? 4u : 0u) |
                (k.modifiers.alt ? 8u : 0u) | (k.modifiers.meta ? 64u : 0u);
  std::optional<std::string> character;
  std::optional<std::string> name;
  if (k.code.space == kXKeysym) {
    t.keysym = k.code.code;
    std::array<char, 8> buf{};
    const int n = xkb_keysym_to_utf8(t.keysym, buf.data(), buf.size());
    // The returned size counts the terminating NUL, so "s" gives 2 and one byte is kept; 0 or a
    // negative result means no usable character.
    if (n > 1)
      character =
          input::visible_character(std::string_view(buf.data(), static_cast<std::size_t>(n - 1)));
    std::array<char, 64> name_buf{};
    const int m = xkb_keysym_get_name(t.keysym, name_buf.data(), name_buf.size());
    // This length excludes the NUL and can exceed the buffer when the name is truncated, hence the
    // cap at 63 bytes.
    if (m > 0)
      name =
          std::string(name_buf.data(), std::min(static_cast<std::size_t>(m), name_buf.size() - 1));
  } else if (const auto* c = k.key.character()) {
    character = input::visible_character(*c);
  }
  // A blank types something but is told by its name, as toolkits do.
  if (character && *character == " ") character.reset();
  // The character wins over the name. For the space keysym the character was just dropped, so the
  // text becomes "space" and is_text is not set.
  if (character) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // GCC 12 misses the check just above
    t.text = *character;
#pragma GCC diagnostic pop
    t.is_text = true;
  } else if (name) {
    t.text = *name;
  } else if (k.text) {
    // Last resort, reached when there is neither a visible character nor a keysym name.
    t.text = *k.text;
  }
  return t;
}

}  // namespace mirvane::runtime::keys
