#include "mirvane/runtime/secondary.hpp"

#include <algorithm>

#include "platform/aviso/aviso.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::secondary {

std::string safe_title(const std::string& title) {
  return platform::utf8::repair(std::string_view(title).substr(0, title.find('\0')));
}

double safe_side(std::uint32_t v) {
  return static_cast<double>(std::clamp<std::uint32_t>(v, 1, kMaxSide));
}

void window_notice(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la ventana: {}", error);
}

void surface_notice(const std::string& error) {
  platform::aviso::write("open_window: no pude crear la surface: {}", error);
}

void render_notice(const std::string& error) {
  platform::aviso::write("render secundario error: {}", error);
}

}  // namespace mirvane::runtime::secondary
