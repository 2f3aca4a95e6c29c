#include "mirvane/ui/secundaria.hpp"

#include <algorithm>

#include "mirvane/hal/aviso.hpp"

namespace mirvane::ui::secundaria {

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t secuencia(const std::string& s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

}  // namespace

std::string titulo_seguro(const std::string& titulo) {
  const std::string t = titulo.substr(0, titulo.find('\0'));
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (const std::size_t n = secuencia(t, i)) {
      out.append(t, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

double lado_seguro(std::uint32_t v) {
  return static_cast<double>(std::clamp<std::uint32_t>(v, 1, kLadoMaximo));
}

void aviso_ventana(const std::string& error) {
  hal::aviso::escribir("open_window: no pude crear la ventana: {}", error);
}

void aviso_surface(const std::string& error) {
  hal::aviso::escribir("open_window: no pude crear la surface: {}", error);
}

void aviso_render(const std::string& error) {
  hal::aviso::escribir("render secundario error: {}", error);
}

entrada::KeyEvent key_event(const plataforma::TeclaCruda& t, const entrada::Modifiers& mods) {
  teclado::TeclaPlataforma p;
  p.logica = teclado::logica_de_keycode_sdl(t.keycode, mods.shift);
  p.estado = t.pressed ? entrada::KeyState::Pressed : entrada::KeyState::Released;
  p.repeticion = t.repeat;
  p.scancode = static_cast<std::uint32_t>(t.scancode);
  // Without the paired text input a character key types its character.
  std::optional<std::string> tecleado;
  if (const auto* c = std::get_if<entrada::TeclaLogica::Caracteres>(&p.logica.variante()))
    tecleado = c->texto;
  p.texto = teclado::texto_del_evento(p.logica, std::move(tecleado), mods, p.estado);
  return teclado::construir_key_event(p, mods, t.repeat);
}

}  // namespace mirvane::ui::secundaria
