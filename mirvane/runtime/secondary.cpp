#include "mirvane/runtime/secondary.hpp"

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::secondary {

std::string titulo_seguro(const std::string& titulo) {
  return platform::utf8::repair(std::string_view(titulo).substr(0, titulo.find('\0')));
}

double lado_seguro(std::uint32_t v) {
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

}  // namespace mirvane::runtime::secondary
