#include "mirvane/hit/hit_index.hpp"

#include <algorithm>

namespace mirvane::hit {

// A subtree gets a box in two ways. In one plane (no node in it places
// itself or starts the over layer), the box joins the node's rectangle and
// its children's boxes. Under a clipping node with a rectangle, where the
// walk hits nothing outside that rectangle whatever lies below, the box is
// the rectangle, as long as no over-layer node escapes the clip.
void Indice::cerrar_cajas() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::size_t len = nodos_.size();
  for (std::size_t k = len; k-- > 0;) {
    Nodo& e = nodos_[k];
    const std::size_t fin = e.fin;
    const bool cabe = fin > k && fin <= len;
    bool anidado = cabe && !e.over;
    bool plano = anidado && !e.coloca;
    // Far edges summed in f32, as the walk's containment test sums them.
    float x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    if (e.con_rect) {
      x0 = e.rect.x;
      y0 = e.rect.y;
      x1 = e.rect.x + e.rect.w;
      y1 = e.rect.y + e.rect.h;
    }
    // The children, one subtree after the other.
    for (std::size_t j = k + 1; anidado && j < fin;) {
      const Nodo& c = nodos_[j];
      if (!c.sin_over || c.fin > fin) {
        anidado = plano = false;
        break;
      }
      if (c.saltable) {
        x0 = std::min(x0, c.x0);
        y0 = std::min(y0, c.y0);
        x1 = std::max(x1, c.x1);
        y1 = std::max(y1, c.y1);
      } else {
        plano = false;
      }
      j = c.fin;
    }
    e.sin_over = anidado;
    const bool cerrado = anidado && !e.coloca && e.recorta && e.con_rect;
    if (!plano && !cerrado) continue;
    if (cerrado) {
      x0 = e.rect.x;
      y0 = e.rect.y;
      x1 = e.rect.x + e.rect.w;
      y1 = e.rect.y + e.rect.h;
    }
    e.x0 = x0;
    e.y0 = y0;
    e.x1 = x1;
    e.y1 = y1;
    e.saltable = true;
  }
}

}  // namespace mirvane::hit
