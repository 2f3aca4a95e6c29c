// The layer budget that painting obeys, and the layer census: how deep each
// paint call's layer stack went and how many images it drew.
#pragma once

#include <cstddef>

namespace mirvane::compositor::render::medicion {

// Blend and opacity layers open only while fewer layers than this are open.
std::size_t max_capas();
// 0 is ignored.
void set_max_capas(std::size_t n);

// Whether the census is on now.
bool sonda_capas_activa();
// One paint call's figures.
void reportar_capas(std::size_t profundidad, std::size_t imagenes, std::size_t imagenes_total,
                    std::size_t nodos);

}  // namespace mirvane::compositor::render::medicion
