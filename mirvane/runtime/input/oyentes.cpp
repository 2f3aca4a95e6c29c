/*
 * Turns one platform key event into an accessibility key event: state, time and hardware code are
 * copied and the modifiers packed into a bit mask. The text comes from the first source that has
 * one: a visible character, then the keysym's name, then the text carried by the event itself.
 */
#include "mirvane/runtime/input/oyentes.hpp"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "mirvane/runtime/input/platform_keys.hpp"

namespace mirvane::runtime::keys {

platform::accesibilidad::EventoTecla para_oyentes(const input::PlatformKeyEvent& k,
                                                  std::uint32_t tiempo_ms) {
  platform::accesibilidad::EventoTecla t;
  t.pulsada = k.state == input::KeyState::Pressed;
  t.tiempo = tiempo_ms;
  t.codigo = k.code.hardware;
  // X's modifier bits: Shift, Control, Mod1 (Alt), Mod4 (the logo key).
  t.modificadores = (k.modifiers.shift ? 1u : 0u) | (k.modifiers.ctrl ? 4u : 0u) |
                    (k.modifiers.alt ? 8u : 0u) | (k.modifiers.meta ? 64u : 0u);
  std::optional<std::string> caracter;
  std::optional<std::string> nombre;
  if (k.code.space == kXKeysym) {
    t.simbolo = k.code.code;
    std::array<char, 8> buf{};
    const int n = xkb_keysym_to_utf8(t.simbolo, buf.data(), buf.size());
    // The length counts the closing NUL, so "a" gives 2 and one byte is kept; 0 (no character) and
    // -1 (buffer too small) are skipped.
    if (n > 1) caracter = input::visible_character(std::string_view(buf.data(), n - 1));
    std::array<char, 64> nom{};
    const int m = xkb_keysym_get_name(t.simbolo, nom.data(), nom.size());
    // xkbcommon reports the full name's length even when the name was cut, so the length is held
    // to the 63 characters that fit.
    if (m > 0) nombre = std::string(nom.data(), std::min<std::size_t>(m, nom.size() - 1));
  } else if (const auto* c = k.key.character()) {
    caracter = input::visible_character(*c);
  }
  // A blank types something but is told by its name, as toolkits do.
  if (caracter && *caracter == " ") caracter.reset();
  if (caracter) {
    t.texto = *caracter;
    t.es_texto = true;
  } else if (nombre) {
    t.texto = *nombre;
  } else if (k.text) {
    t.texto = *k.text;
  }
  return t;
}

}  // namespace mirvane::runtime::keys
