#include "sorvek/app_mirvane/lugares.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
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
// at any zoom (6 under a box) are at most this many graph units.
constexpr float kZoomMin = 0.25f;
constexpr float kPixelesFijos = 6.0f / kZoomMin;
// The tallest body a box can have (a subgraph's curve with its bar is 160).
constexpr float kCuerpoMax = 160.0f;
// Beyond the canvas's edge, in pixels, what still counts as showing: more
// than the graph builds beside it.
constexpr float kBordePx = 128.0f;

using detail::Celdas;
using detail::finito;
using detail::Rect;
std::int64_t celda(float v, float tam) { return Celdas::celda(v, tam); }

// A box's rectangle, as large as it can be at any zoom, body included.
Rect caja(const mirvane::widgets::nodegraph::NodegraphMetrics& me, const Lugares::Nodo& n) {
  const float alto = me.node_height(n.filas, 1) + kPixelesFijos + kCuerpoMax;
  return {n.x, n.y, n.x + me.node_width, n.y + alto};
}

// `r` filed under `i` in the cells of side `tam` it meets, or in `siempre`
// when it has no finite size; and taken out again.
void archivar(Celdas& c, std::vector<std::uint32_t>& siempre, const Rect& r, std::uint32_t i,
              float tam) {
  if (finito(r)) {
    c.archivar(r, i, tam);
  } else {
    siempre.push_back(i);
  }
}
void desarchivar(Celdas& c, std::vector<std::uint32_t>& siempre, const Rect& r, std::uint32_t i,
                 float tam) {
  if (finito(r)) {
    c.desarchivar(r, i, tam);
  } else if (const auto it = std::find(siempre.begin(), siempre.end(), i); it != siempre.end()) {
    siempre.erase(it);
  }
}

// A cable's reach is filed in the grid whose cells are at least as large as
// it, so that it sits in four cells at most: a cable across the whole canvas
// (thousands of cables into one tall box) costs what a short one does. Each
// grid's cells are eight times as large as the one before.
constexpr std::size_t kNiveles = 10;
float lado_nivel(std::size_t k) { return kCelda * static_cast<float>(std::size_t{1} << (3 * k)); }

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
    auto it =
        std::upper_bound(runs_.begin(), runs_.end(), y,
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

std::size_t Lugares::nivel(const Rect& r) {
  const float lado = std::max(r.x1 - r.x0, r.y1 - r.y0);
  std::size_t k = 0;
  while (k + 1 < kNiveles && !(lado <= lado_nivel(k))) ++k;
  return k;
}

void Lugares::archivar_zona(const Rect& r, std::uint32_t k) const {
  const std::size_t n = nivel(r);
  archivar(zonas_[n], zonas_siempre_, r, k, lado_nivel(n));
}

void Lugares::desarchivar_zona(const Rect& r, std::uint32_t k) const {
  const std::size_t n = nivel(r);
  desarchivar(zonas_[n], zonas_siempre_, r, k, lado_nivel(n));
}

void Lugares::llenar_zonas() const {
  zonas_siempre_.clear();
  for (std::uint32_t k = 0; k < zona_.size(); ++k)
    if (!finito(zona_[k])) zonas_siempre_.push_back(k);
  for (std::size_t n = 0; n < kNiveles; ++n)
    zonas_[n].llenar(
        [&](auto&& f) {
          for (std::uint32_t k = 0; k < zona_.size(); ++k)
            if (finito(zona_[k]) && nivel(zona_[k]) == n) f(zona_[k], k);
        },
        lado_nivel(n));
}

void Lugares::sigue(std::uint64_t antes, std::uint64_t ahora) {
  if (hecho_ && generacion_ == antes) generacion_ = ahora;
}

void Lugares::movido(std::uint64_t id, std::uint64_t antes, std::uint64_t ahora) {
  if (!hecho_ || generacion_ != antes) return;
  generacion_ = ahora;
  movidos_.push_back(id);
}

void Lugares::al_dia(const core::doc::DocSorvek& doc, std::uint64_t generacion) {
  if (hecho_ && doc_ == &doc && generacion_ == generacion && cuantos_ == doc.nodos.size() &&
      cuantos_cables_ == doc.aristas.size()) {
    mover(doc);
    return;
  }
  movidos_.clear();
  doc_ = &doc;
  generacion_ = generacion;
  hecho_ = true;
  cuantos_ = doc.nodos.size();
  cuantos_cables_ = doc.aristas.size();
  nodos_.clear();
  cables_.clear();
  zona_.clear();
  cajas_siempre_.clear();

  const auto me = vista::detail::medidas();
  nodos_.reserve(doc.nodos.size());
  // The pins of the nodes with many, their places sorted by name, for their
  // cables to find theirs; and the place after the last one found, where
  // cables laid in pin order find the next one at once.
  struct PorEntrada {
    std::vector<std::uint16_t> orden;
    std::size_t siguiente = 0;
  };
  std::unordered_map<std::uint32_t, PorEntrada> por_pin;
  // Each node's pins, borrowed from its kept reading, or computed and kept
  // here for the time of the build.
  std::vector<std::span<const std::string>> pines;
  pines.reserve(doc.nodos.size());
  std::deque<std::vector<std::string>> calculados;
  std::vector<std::string> espacio;
  for (const auto& [id, n] : doc.nodos) {
    std::span<const std::string> ps = doc.pines_de(n, espacio);
    if (!ps.empty() && ps.data() == espacio.data())
      ps = calculados.emplace_back(std::move(espacio));
    Clase clase = Clase::Nodo;
    if (n.cuerpo.como<core::doc::cuerpo::Deslizador>() != nullptr) clase = Clase::Perilla;
    if (n.cuerpo.como<core::doc::cuerpo::Subgrafo>() != nullptr) clase = Clase::Subgrafo;
    nodos_.push_back({id, n.x, n.y, static_cast<std::uint32_t>(ps.size()), clase});
    pines.push_back(ps);
  }
  for (std::uint32_t i = 0; i < nodos_.size(); ++i)
    if (!finito(caja(me, nodos_[i]))) cajas_siempre_.push_back(i);
  cajas_.llenar(
      [&](auto&& f) {
        for (std::uint32_t i = 0; i < nodos_.size(); ++i)
          if (const Rect r = caja(me, nodos_[i]); finito(r)) f(r, i);
      },
      kCelda);

  // A cable is drawn only into a pin its target still has. Ids are mostly
  // 0..n-1 with a few gaps: then a table finds a node's place, a cable's two
  // ends at once; otherwise halving over the ids.
  constexpr std::uint32_t kNinguno = UINT32_MAX;
  std::vector<std::uint32_t> tabla;
  if (!nodos_.empty() && nodos_.back().id < 2 * nodos_.size() + 64) {
    tabla.assign(static_cast<std::size_t>(nodos_.back().id) + 1, kNinguno);
    for (std::size_t i = 0; i < nodos_.size(); ++i)
      tabla[nodos_[i].id] = static_cast<std::uint32_t>(i);
  }
  const auto posicion = [&](std::uint64_t id) -> std::optional<std::uint32_t> {
    if (!tabla.empty()) {
      if (id >= tabla.size() || tabla[id] == kNinguno) return std::nullopt;
      return tabla[id];
    }
    const auto it = std::lower_bound(nodos_.begin(), nodos_.end(), id,
                                     [](const Nodo& a, std::uint64_t b) { return a.id < b; });
    if (it == nodos_.end() || it->id != id) return std::nullopt;
    return static_cast<std::uint32_t>(it - nodos_.begin());
  };
  constexpr std::size_t kPocos = 8;
  const auto pin_de = [&](std::uint32_t i, std::string_view pin) -> std::optional<std::uint16_t> {
    const std::span<const std::string> ps = pines[i];
    if (ps.size() <= kPocos) {
      const auto k = std::find(ps.begin(), ps.end(), pin);
      if (k == ps.end()) return std::nullopt;
      return static_cast<std::uint16_t>(k - ps.begin());
    }
    auto& [orden, siguiente] = por_pin[i];
    // A pin's name is its own: no other pin of the node has it.
    if (siguiente < ps.size() && ps[siguiente] == pin)
      return static_cast<std::uint16_t>(siguiente++);
    if (orden.empty()) {
      orden.resize(ps.size());
      for (std::size_t k = 0; k < ps.size(); ++k) orden[k] = static_cast<std::uint16_t>(k);
      // The first of namesakes, as the short search finds it.
      std::stable_sort(orden.begin(), orden.end(),
                       [&](std::uint16_t x, std::uint16_t y) { return ps[x] < ps[y]; });
    }
    const auto k = std::lower_bound(orden.begin(), orden.end(), pin,
                                    [&](std::uint16_t x, std::string_view p) { return ps[x] < p; });
    if (k == orden.end() || ps[*k] != pin) return std::nullopt;
    siguiente = std::size_t{*k} + 1;
    return *k;
  };

  cables_.reserve(doc.aristas.size());
  for (const auto& c : doc.aristas) {
    const auto a = posicion(c.a);
    if (!a) continue;
    const auto pin = pin_de(*a, c.pin);
    if (!pin) continue;
    // A cable from a node the document lacks draws nothing.
    const auto de = posicion(c.de);
    if (!de) continue;
    cables_.push_back({*de, *a, *pin});
  }
  dibujo_.reset();
  marca_nodo_.assign(nodos_.size(), 0);
  marca_cable_.assign(cables_.size(), 0);
  ronda_ = 0;
}

void Lugares::mover(const core::doc::DocSorvek& doc) {
  if (movidos_.empty()) return;
  const auto me = vista::detail::medidas();
  for (const std::uint64_t id : movidos_) {
    const auto it = std::lower_bound(nodos_.begin(), nodos_.end(), id,
                                     [](const Nodo& a, std::uint64_t b) { return a.id < b; });
    const auto n = doc.nodos.find(id);
    if (it == nodos_.end() || it->id != id || n == doc.nodos.end()) continue;
    const auto i = static_cast<std::uint32_t>(it - nodos_.begin());
    desarchivar(cajas_, cajas_siempre_, caja(me, *it), i, kCelda);
    it->x = n->second.x;
    it->y = n->second.y;
    archivar(cajas_, cajas_siempre_, caja(me, *it), i, kCelda);
  }
  movidos_.clear();
  // The cables' reaches are made again, and filed again where they changed.
  if (dibujo_) {
    movido_ = true;
    const Dibujo d = *dibujo_;
    dibujo_.reset();
    zonas_para(d);
  }
}

void Lugares::zonas_para(const Dibujo& d) const {
  if (dibujo_ == d) return;
  // After a move, or another selection at the same zoom (one box grows,
  // another shrinks), most reaches stay as they were, and stay filed.
  const bool refiling =
      (movido_ || (dibujo_ && dibujo_->zoom == d.zoom)) && zona_.size() == cables_.size();
  dibujo_ = d;
  movido_ = false;
  std::vector<Rect> antes;
  if (zonas_.size() != kNiveles) zonas_.assign(kNiveles, Celdas{});
  if (refiling) antes = std::move(zona_);
  zona_.clear();
  const auto me = vista::detail::medidas();
  const float w = me.node_width, hh = me.header_height, r = me.row_height;
  const float z = d.zoom;
  // The tallest each box can be drawn now, in graph units: its pin rows,
  // the 6 pixels under them, and the largest body its kind shows (a curve
  // or a field only on the selected node, a yupana only in didactic mode).
  const auto cuerpo_max = [&](const Nodo& n) {
    float c = d.didactico ? 80.0f : 30.0f;
    if (n.clase == Clase::Perilla) c = std::max(c, 44.0f);
    if (d.seleccion == n.id) c = 140.0f;
    if (n.clase == Clase::Subgrafo) c = z < 0.55f ? 26.0f : c + 20.0f;
    return c;
  };
  std::vector<std::pair<float, float>> alturas;
  alturas.reserve(nodos_.size());
  for (const Nodo& n : nodos_) {
    const float alto = me.node_height(n.filas, 1) - 6.0f + 6.0f / z + cuerpo_max(n);
    if (std::isfinite(n.y + alto)) alturas.emplace_back(n.y, n.y + alto);
  }
  // Each cable's reach: its curve between its ends and its tangents, and
  // its lane over the boxes as high as they could lift it, with what its
  // routing reads beside them (legs and free room, a few title heights).
  const float claro = 0.5f * hh, paso = 0.45f * hh;
  const Piso piso(std::move(alturas), claro);
  const float holgura = 4.0f * hh;
  zona_.reserve(cables_.size());
  for (std::uint32_t k = 0; k < cables_.size(); ++k) {
    const Nodo& s = nodos_[cables_[k].de];
    const Nodo& t = nodos_[cables_[k].a];
    const float bajo = hh + 3.0f / z;
    const float fx = s.x + w, fy = s.y + bajo + 0.5f * r;
    const float tx = t.x, ty = t.y + bajo + (static_cast<float>(cables_[k].pin) + 0.5f) * r;
    const float alcance = 0.5f * std::max(std::fabs(tx - fx), 40.0f / z) + holgura;
    const Rect zk{std::min(fx, tx) - alcance, piso.carril(std::min(fy, ty), claro, paso) - holgura,
                  std::max(fx, tx) + alcance, std::max(fy, ty) + holgura};
    zona_.push_back(zk);
    if (refiling) {
      const Rect& a = antes[k];
      if (a.x0 == zk.x0 && a.y0 == zk.y0 && a.x1 == zk.x1 && a.y1 == zk.y1) continue;
      desarchivar_zona(a, k);
      archivar_zona(zk, k);
    }
  }
  if (!refiling) llenar_zonas();
}

std::size_t Lugares::entradas_de_cables() const {
  std::size_t n = zonas_siempre_.size();
  for (const Celdas& nivel : zonas_) n += nivel.entradas();
  return n;
}

Vistos Lugares::todos() const {
  Vistos v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"  // GCC 12's false alarm inside vector::resize
  v.nodos.resize(nodos_.size());
#pragma GCC diagnostic pop
  for (std::uint32_t i = 0; i < nodos_.size(); ++i) v.nodos[i] = i;
  v.cables.resize(cables_.size());
  for (std::uint32_t k = 0; k < cables_.size(); ++k) v.cables[k] = k;
  return v;
}

Vistos Lugares::vistos(const Dibujo& d, std::pair<float, float> pan, float ancho,
                       float alto) const {
  const float zoom = d.zoom;
  Vistos v;
  if (++ronda_ == 0) {
    std::fill(marca_nodo_.begin(), marca_nodo_.end(), 0);
    std::fill(marca_cable_.begin(), marca_cable_.end(), 0);
    cajas_.olvidar_rondas();
    ronda_ = 1;
  }
  const auto nodo = [&](std::uint32_t i) {
    if (marca_nodo_[i] == ronda_) return;
    marca_nodo_[i] = ronda_;
    v.nodos.push_back(i);
  };
  // A zoom the index does not cover (below the smallest the wheel reaches,
  // or no number) shows everything.
  if (todo_ || !(zoom >= kZoomMin) || !std::isfinite(zoom) ||
      !std::isfinite(pan.first + pan.second))
    return todos();
  zonas_para(d);
  const float borde = kBordePx / zoom;
  const Rect area{-pan.first / zoom - borde, -pan.second / zoom - borde,
                  (ancho - pan.first) / zoom + borde, (alto - pan.second) / zoom + borde};
  const auto toca = [](const Rect& a, const Rect& b) {
    return a.x0 <= b.x1 && a.x1 >= b.x0 && a.y0 <= b.y1 && a.y1 >= b.y0;
  };
  const auto cable = [&](std::uint32_t k) {
    if (marca_cable_[k] == ronda_) return;
    const Rect& z = zona_[k];
    if (finito(z) && !toca(z, area)) return;
    marca_cable_[k] = ronda_;
    v.cables.push_back(k);
  };
  for (std::size_t n = 0; n < zonas_.size(); ++n) zonas_[n].en(area, cable, 0, lado_nivel(n));
  for (std::uint32_t k : zonas_siempre_) cable(k);
  std::sort(v.cables.begin(), v.cables.end());
  cajas_.en(area, nodo, ronda_, kCelda);
  for (std::uint32_t i : cajas_siempre_) nodo(i);
  // The ends of every cable that may show, and the boxes its routing reads:
  // those under its reach, or, when the reaches overlap so much that their
  // cells add up to more than those of all of them together, those under
  // all of them at once.
  Rect todas{area};
  double celdas = 0;
  const auto cuantas = [](const Rect& r) {
    return (static_cast<double>(celda(r.x1, kCelda) - celda(r.x0, kCelda)) + 1) *
           (static_cast<double>(celda(r.y1, kCelda) - celda(r.y0, kCelda)) + 1);
  };
  for (std::uint32_t k : v.cables) {
    nodo(cables_[k].de);
    nodo(cables_[k].a);
    const Rect& z = zona_[k];
    if (!finito(z)) continue;
    todas = {std::min(todas.x0, z.x0), std::min(todas.y0, z.y0), std::max(todas.x1, z.x1),
             std::max(todas.y1, z.y1)};
    celdas += cuantas(z);
  }
  if (cuantas(todas) <= celdas) {
    cajas_.en(todas, nodo, ronda_, kCelda);
  } else {
    for (std::uint32_t k : v.cables) {
      const Rect& z = zona_[k];
      if (finito(z)) cajas_.en(z, nodo, ronda_, kCelda);
    }
  }
  std::sort(v.nodos.begin(), v.nodos.end());
  return v;
}

}  // namespace sorvek::app_mirvane::lugares
