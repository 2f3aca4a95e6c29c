#include "mirvane/runtime/rebuild.hpp"

namespace mirvane::runtime::rebuild {

void device_notice(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: rebuild de device tras DeviceLost falló: {}; reintento al próximo frame",
      e.texto());
}

void renderer_notice(const gpu::upload::RasterError& e) {
  platform::aviso::write(
      "mirvane-ui: renderer {} no reinicializó tras DeviceLost: {}; reintento al próximo frame",
      kRendererName, e.texto());
}

void secondary_notice(const gpu::HalError& e) {
  platform::aviso::write(
      "mirvane-ui: no se pudo rehacer la surface de una ventana secundaria tras DeviceLost: {}",
      e.texto());
}

void done_notice(std::size_t secondaries) {
  platform::aviso::write(
      "mirvane-ui: stack GPU reconstruido tras DeviceLost "
      "(device+surface+renderer+compositores+{} secundaria/s).",
      secondaries);
}

}  // namespace mirvane::runtime::rebuild
