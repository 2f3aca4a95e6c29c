// Keeping a chosen node in sight: Tab, SORVEK_OPEN and a screen reader's
// choice may name a node far outside the canvas.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sorvek/app_mirvane/cuerpo.hpp"
#include "sorvek/app_mirvane/medidas_p.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

namespace {

// The canvas of a 1200 × 800 window (less the command row and the status
// line) until a frame has laid it out.
constexpr float kAnchoSupuesto = 1200.0f, kAltoSupuesto = 800.0f - 34.0f - 22.0f;
// Room kept between the box and the canvas's edge, as for a new node.
constexpr float kMargen = 60.0f;

// The pan along one axis that brings [p + desde, p + desde + largo] into
// [0, hay], moving the least; a box larger than the canvas shows its start.
float eje(float p, float desde, float largo, float hay) {
  const float a = p + desde;
  const float m = std::min(kMargen, std::max(hay - largo, 0.0f));
  if (a < 0.0f || largo > hay) return p - a + m;
  if (a + largo > hay) return p - (a + largo - hay) - m;
  return p;
}

}  // namespace

void Modelo::mostrar(std::uint64_t id) {
  const auto it = doc.nodos.find(id);
  if (it == doc.nodos.end()) return;
  if (!std::isfinite(zoom) || zoom <= 0.0f) return;
  auto [ancho, alto] = area_lienzo.px();
  if (!(ancho > 0.0f) || !(alto > 0.0f)) {
    ancho = kAnchoSupuesto;
    alto = kAltoSupuesto;
  }
  // The box as the canvas draws it, body included.
  const auto me = app_mirvane::vista::detail::medidas().zoomed(zoom);
  std::vector<std::string> espacio;
  const std::size_t filas = doc.pines_de(it->second, espacio).size();
  const float w = me.node_width;
  const float h =
      me.node_height(filas, 1) + cuerpo::altura_de(*this, id, zoom).value_or(0.0f) * zoom;
  const std::pair<float, float> nuevo{eje(pan.first, it->second.x * zoom, w, ancho),
                                      eje(pan.second, it->second.y * zoom, h, alto)};
  if (std::isfinite(nuevo.first) && std::isfinite(nuevo.second)) pan = nuevo;
}

}  // namespace sorvek::app_mirvane::modelo
