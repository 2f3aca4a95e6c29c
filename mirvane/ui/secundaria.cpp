/*
 * Prepares what a secondary window hands on: a title cut and repaired, a side length kept in
 * range, a raw key turned into the framework's event, and three error notices. Nothing here keeps
 * state between calls.
 */
#include "mirvane/ui/secundaria.hpp"

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::ui::secundaria {

std::string titulo_seguro(const std::string& titulo) {
  // Without a NUL, find gives npos and substr keeps the whole title; a title "ab\0cd" is cut to
  // "ab" before the repair.
  return platform::utf8::repair(std::string_view(titulo).substr(0, titulo.find('\0')));
}

double lado_seguro(std::uint32_t v) {
  // Zero becomes 1, and anything above kLadoMaximo becomes kLadoMaximo.
  return static_cast<double>(std::clamp<std::uint32_t>(v, 1, kLadoMaximo));
}

void aviso_ventana(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la ventana: {}", error);
}

void aviso_surface(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la surface: {}", error);
}

void aviso_render(const std::string& error) {
  platform::aviso::write("render secundario error: {}", error);
}

input::KeyEvent key_event(const plataforma::TeclaCruda& t, const input::Modifiers& mods) {
  input::PlatformKeyEvent p;
  p.logical = teclado::logica_de_keycode_sdl(t.keycode, mods.shift);
  p.state = t.pressed ? input::KeyState::Pressed : input::KeyState::Released;
  p.repeat = t.repeat;
  p.scancode = static_cast<std::uint32_t>(t.scancode);
  // Without the paired text input a character key types its character.
  std::optional<std::string> tecleado;
  if (const auto* c = std::get_if<input::PlatformKey::Characters>(&p.logical.variant()))
    tecleado = c->text;
  // Shift was already applied by logica_de_keycode_sdl, so Shift+s passes "S" both as the key and
  // as the typed text.
  p.text = input::event_text(p.logical, std::move(tecleado), mods, p.state);
  return input::key_event(p, mods, t.repeat);
}

}  // namespace mirvane::ui::secundaria
