#include "sorvek/app_mirvane/lugares.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sorvek/app_mirvane/medidas_p.hpp"

namespace sorvek::app_mirvane::lugares {

namespace {

// Cells of the grid, in graph units: a few boxes each.
constexpr float kCelda = 512.0f;
// Zoom never goes below this (`zoom_step`): sizes the canvas keeps in pixels
// at any zoom (6 under a box, 3 below a pin's band, curve tangents of at
// least 20) are at most this many graph units.
constexpr float kZoomMin = 0.25f;
constexpr float kPixelesFijos = 24.0f / kZoomMin;
// The tallest body a box can have (a subgraph's curve with its bar is 160).
constexpr float kCuerpoMax = 200.0f;
// Beyond the canvas's edge, in pixels, what still counts as showing: more
// than the graph builds beside it.
constexpr float kBordePx = 128.0f;

std::int64_t celda(float v) {
  const double c = std::floor(static_cast<double>(v) / kCelda);
  return static_cast<std::int64_t>(std::clamp(c, -1e9, 1e9));
}
std::uint64_t clave(std::int64_t cx, std::int64_t cy) {
  return (static_cast<std::uint64_t>(cx) << 32) ^ static_cast<std::uint32_t>(cy);
}
bool finito(float a, float b, float c, float d) { return std::isfinite(a + b + c + d); }

// The heights the boxes span, each grown by `claro` above and below, merged
// where they meet: a lane over the boxes, which climbs from one to the top
// of the next it meets, never ends above the top of the run it starts in
// (as the graph's own bound on lanes, over boxes at least as large).
class Piso {
 public:
  Piso(std::vector<std::pair<float, float>> tramos, float claro) {
    for (auto& t : tramos) t = {t.first - claro, t.second + claro};
    std::sort(tramos.begin(), tramos.end());
    for (const auto& t : tramos) {
      if (!runs_.empty() && t.first <= runs_.back().second) {
        runs_.back().second = std::max(runs_.back().second, t.second);
      } else {
        runs_.push_back(t);
      }
    }
  }
  float subir(float y) const {
    auto it = std::upper_bound(runs_.begin(), runs_.end(), y,
                               [](float v, const std::pair<float, float>& r) { return v < r.first; });
    if (it == runs_.begin()) return y;
    --it;
    return it->first < y && y < it->second ? it->first : y;
  }
  // The highest a lane of a wire whose higher end is at `y` can run.
  float carril(float y, float claro, float paso) const {
    return subir(subir(y - claro) - 6.0f * paso);
  }

 private:
  std::vector<std::pair<float, float>> runs_;
};

}  // namespace

void Lugares::archivar(Celdas& c, std::vector<std::uint32_t>& siempre, const Rect& r,
                       std::uint32_t i) {
  if (!finito(r.x0, r.y0, r.x1, r.y1)) {
    siempre.push_back(i);
    return;
  }
  for (std::int64_t cx = celda(r.x0); cx <= celda(r.x1); ++cx)
    for (std::int64_t cy = celda(r.y0); cy <= celda(r.y1); ++cy) c[clave(cx, cy)].push_back(i);
}

template <class F>
void Lugares::en(const Celdas& c, const Rect& r, F&& f) {
  const std::int64_t x0 = celda(r.x0), x1 = celda(r.x1), y0 = celda(r.y0), y1 = celda(r.y1);
  // A rectangle of more cells than the grid holds reads the grid instead.
  const double muchas = (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
  if (muchas > static_cast<double>(c.size())) {
    for (const auto& [k, v] : c)
      for (std::uint32_t i : v) f(i);
    return;
  }
  for (std::int64_t cx = x0; cx <= x1; ++cx)
    for (std::int64_t cy = y0; cy <= y1; ++cy)
      if (const auto it = c.find(clave(cx, cy)); it != c.end())
        for (std::uint32_t i : it->second) f(i);
}

void Lugares::sigue(std::uint64_t antes, std::uint64_t ahora) {
  if (hecho_ && generacion_ == antes) generacion_ = ahora;
}

void Lugares::al_dia(const core::doc::DocSorvek& doc, std::uint64_t generacion) {
  if (hecho_ && doc_ == &doc && generacion_ == generacion && cuantos_ == doc.nodos.size() &&
      cuantos_cables_ == doc.aristas.size())
    return;
  doc_ = &doc;
  generacion_ = generacion;
  hecho_ = true;
  cuantos_ = doc.nodos.size();
  cuantos_cables_ = doc.aristas.size();
  nodos_.clear();
  cables_.clear();
  zona_.clear();
  cajas_.clear();
  zonas_.clear();
  cajas_siempre_.clear();
  zonas_siempre_.clear();

  const auto me = vista::detail::medidas();
  const float w = me.node_width, hh = me.header_height, r = me.row_height;
  // Every box as large as it can be at any zoom, body included.
  nodos_.reserve(doc.nodos.size());
  std::vector<std::pair<float, float>> alturas;
  alturas.reserve(doc.nodos.size());
  // The pins of the nodes with many, sorted, for their cables to find theirs.
  std::unordered_map<std::uint32_t, std::vector<std::pair<std::string, std::uint16_t>>> por_pin;
  std::vector<std::vector<std::string>> pines;
  pines.reserve(doc.nodos.size());
  std::vector<std::string> espacio;
  for (const auto& [id, n] : doc.nodos) {
    const std::span<const std::string> ps = doc.pines_de(n, espacio);
    const auto i = static_cast<std::uint32_t>(nodos_.size());
    nodos_.push_back({id, n.x, n.y, static_cast<std::uint32_t>(ps.size())});
    pines.emplace_back(ps.begin(), ps.end());
    const float alto = me.node_height(ps.size(), 1) + kPixelesFijos + kCuerpoMax;
    archivar(cajas_, cajas_siempre_, {n.x - kPixelesFijos, n.y - kPixelesFijos, n.x + w + kPixelesFijos, n.y + alto}, i);
    if (std::isfinite(n.y + alto)) alturas.emplace_back(n.y, n.y + alto);
  }

  // A cable is drawn only into a pin its target still has.
  const auto posicion = [&](std::uint64_t id) -> std::optional<std::uint32_t> {
    const auto it = std::lower_bound(nodos_.begin(), nodos_.end(), id,
                                     [](const Nodo& a, std::uint64_t b) { return a.id < b; });
    if (it == nodos_.end() || it->id != id) return std::nullopt;
    return static_cast<std::uint32_t>(it - nodos_.begin());
  };
  constexpr std::size_t kPocos = 8;
  const auto pin_de = [&](std::uint32_t i, std::string_view pin) -> std::optional<std::uint16_t> {
    const auto& ps = pines[i];
    if (ps.size() <= kPocos) {
      const auto k = std::find(ps.begin(), ps.end(), pin);
      if (k == ps.end()) return std::nullopt;
      return static_cast<std::uint16_t>(k - ps.begin());
    }
    auto [it, nuevo] = por_pin.try_emplace(i);
    auto& orden = it->second;
    if (nuevo) {
      for (std::size_t k = 0; k < ps.size(); ++k)
        orden.emplace_back(ps[k], static_cast<std::uint16_t>(k));
      std::sort(orden.begin(), orden.end());
    }
    const auto k = std::lower_bound(orden.begin(), orden.end(), pin,
                                    [](const auto& x, std::string_view p) { return x.first < p; });
    if (k == orden.end() || k->first != pin) return std::nullopt;
    return k->second;
  };

  // Each cable's reach: its curve between its ends, its tangents, and the
  // lane over the boxes, as high as the boxes could lift it, with what its
  // routing reads beside them.
  const float claro = 0.5f * hh, paso = 0.45f * hh;
  const Piso piso(std::move(alturas), claro);
  constexpr float kHolgura = 64.0f + kPixelesFijos;
  cables_.reserve(doc.aristas.size());
  for (const auto& c : doc.aristas) {
    const auto a = posicion(c.a);
    if (!a) continue;
    const auto pin = pin_de(*a, c.pin);
    if (!pin) continue;
    const auto de = posicion(c.de);
    // A cable from a node the document lacks draws nothing.
    if (!de) continue;
    const Nodo& s = nodos_[*de];
    const Nodo& t = nodos_[*a];
    const float fx = s.x + w, fy = s.y + hh + 0.5f * r;
    const float tx = t.x, ty = t.y + hh + (static_cast<float>(*pin) + 0.5f) * r;
    const float alcance = 0.5f * std::fabs(tx - fx) + 2.0f * kPixelesFijos + 3.0f * hh;
    const Rect z{std::min(fx, tx) - alcance, piso.carril(std::min(fy, ty), claro, paso) - kHolgura,
                 std::max(fx, tx) + alcance, std::max(fy, ty) + kHolgura};
    const auto k = static_cast<std::uint32_t>(cables_.size());
    cables_.push_back({*de, *a, *pin});
    zona_.push_back(z);
    archivar(zonas_, zonas_siempre_, z, k);
  }
  marca_nodo_.assign(nodos_.size(), 0);
  marca_cable_.assign(cables_.size(), 0);
  ronda_ = 0;
}

Vistos Lugares::vistos(std::pair<float, float> pan, float zoom, float ancho, float alto) const {
  Vistos v;
  if (++ronda_ == 0) {
    std::fill(marca_nodo_.begin(), marca_nodo_.end(), 0);
    std::fill(marca_cable_.begin(), marca_cable_.end(), 0);
    ronda_ = 1;
  }
  const auto nodo = [&](std::uint32_t i) {
    if (marca_nodo_[i] == ronda_) return;
    marca_nodo_[i] = ronda_;
    v.nodos.push_back(i);
  };
  // A zoom the index does not cover (below the smallest the wheel reaches,
  // or no number) shows everything.
  if (todo_ || !(zoom >= kZoomMin) || !std::isfinite(zoom) || !std::isfinite(pan.first + pan.second)) {
    for (std::uint32_t i = 0; i < nodos_.size(); ++i) v.nodos.push_back(i);
    for (std::uint32_t k = 0; k < cables_.size(); ++k) v.cables.push_back(k);
    return v;
  }
  const float borde = kBordePx / zoom;
  const Rect area{-pan.first / zoom - borde, -pan.second / zoom - borde,
                  (ancho - pan.first) / zoom + borde, (alto - pan.second) / zoom + borde};
  const auto toca = [](const Rect& a, const Rect& b) {
    return a.x0 <= b.x1 && a.x1 >= b.x0 && a.y0 <= b.y1 && a.y1 >= b.y0;
  };
  const auto cable = [&](std::uint32_t k) {
    if (marca_cable_[k] == ronda_) return;
    const Rect& z = zona_[k];
    if (finito(z.x0, z.y0, z.x1, z.y1) && !toca(z, area)) return;
    marca_cable_[k] = ronda_;
    v.cables.push_back(k);
  };
  en(zonas_, area, cable);
  for (std::uint32_t k : zonas_siempre_) cable(k);
  std::sort(v.cables.begin(), v.cables.end());
  en(cajas_, area, nodo);
  for (std::uint32_t i : cajas_siempre_) nodo(i);
  // The ends of every cable that may show, and the boxes its routing reads.
  for (std::uint32_t k : v.cables) {
    nodo(cables_[k].de);
    nodo(cables_[k].a);
    const Rect& z = zona_[k];
    if (finito(z.x0, z.y0, z.x1, z.y1)) en(cajas_, z, nodo);
  }
  std::sort(v.nodos.begin(), v.nodos.end());
  return v;
}

}  // namespace sorvek::app_mirvane::lugares
