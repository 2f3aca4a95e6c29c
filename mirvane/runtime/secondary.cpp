#include "mirvane/runtime/secondary.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/aviso/aviso.hpp"
#include "platform/utf8/utf8.hpp"

namespace mirvane::runtime::secondary {

std::string safe_title(const std::string& title) {
  return platform::utf8::repair(std::string_view(title).substr(0, title.find('\0')));
}

double safe_side(std::uint32_t v) {
  return static_cast<double>(std::clamp<std::uint32_t>(v, 1, kMaxSide));
}

std::optional<Opened> open(windowing::ActiveLoop& loop, const gpu::Hal& hal,
                           const std::string& title, std::uint32_t width, std::uint32_t height) {
  auto w = loop.create_window(safe_title(title), safe_side(width), safe_side(height));
  if (!w) {
    window_notice(w.error());
    return std::nullopt;
  }
  std::shared_ptr<windowing::UiWindow> window = std::move(*w);
  window->show();
  auto s = gpu::WinitSurface::create(hal, window->gpu_window());
  if (!s) {
    surface_notice(s.error().texto());
    return std::nullopt;
  }
  // Drawn at its next redraw; the adapter learns where it is.
  window->request_redraw();
  const auto position = window->position();
  return Opened{std::move(window), std::make_unique<WinitUiSurface>(std::move(*s)), position};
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
