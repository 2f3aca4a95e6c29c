#include "mirvane/runtime/rebuild.hpp"

namespace mirvane::runtime::rebuild {

void aviso_hal(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: rebuild de device tras DeviceLost falló: {}; reintento al próximo frame",
      e.texto());
}

void aviso_renderer(const gpu::upload::RasterError& e) {
  platform::aviso::write(
      "mirvane-ui: renderer {} no reinicializó tras DeviceLost: {}; reintento al próximo frame",
      kNombreRenderer, e.texto());
}

void aviso_secundaria(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: no se pudo rehacer la surface de una ventana secundaria tras DeviceLost: {}",
      e.texto());
}

void aviso_hecho(std::size_t secundarias) {
  platform::aviso::write(
      "mirvane-ui: stack GPU reconstruido tras DeviceLost "
      "(device+surface+renderer+compositores+{} secundaria/s).",
      secundarias);
}

}  // namespace mirvane::runtime::rebuild
