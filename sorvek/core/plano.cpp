/*
 * Flattens a document into arrays indexed by node position and answers pin lookups and ordering
 * queries from them. The constructor fills these in a fixed sequence: positions, then cables
 * grouped by target, then the first-cable marks, each step reading what the one before left. Pin
 * lookups scan short runs directly; longer runs go through a cursor and a lazily sorted copy, both
 * mutable, so a const lookup can still write to the object. The ordering queries build a new
 * dependency graph on each call and return positions, not ids.
 */
#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

#include "sorvek/core/plano_p.hpp"

namespace sorvek::core::detail {

Plano::Plano(const doc::DocSorvek& d) : doc_(&d) {
  const std::size_t n = d.nodos.size();
  ids_.reserve(n);
  nodos_.reserve(n);
  // Only the entries' addresses are taken here: the nodes are read later,
  // one at a time.
  d.nodos.recorrer([&](std::uint64_t id, const auto& entrada) {
    ids_.push_back(id);
    nodos_.push_back(&entrada.second);
  });
  // The table needs a slot for each id up to the highest, so it is built only when that id is
  // small against the node count: ids 0, 1, 5 give 5 < 70 and 6 slots. Taking back() as the
  // highest relies on ids_ ascending.
  if (n > 0 && ids_.back() < 2 * n + 64) {
    tabla_.assign(static_cast<std::size_t>(ids_.back()) + 1, kNinguna);
    for (std::size_t p = 0; p < n; ++p) tabla_[ids_[p]] = static_cast<Pos>(p);
  }
  // Cables grouped by target position, stably (a counting sort).
  inicio_.assign(n + 1, 0);
  std::vector<Pos> destino(d.aristas.size(), kNinguna);
  for (std::size_t k = 0; k < d.aristas.size(); ++k) {
    const Pos p = posicion(d.aristas[k].a);
    destino[k] = p;
    if (p != kNinguna) ++inicio_[p + 1];
  }
  // Running sums turn counts into run starts: nodes with 2, 0 and 1 cables hold 0, 2, 0, 1 here,
  // which becomes 0, 2, 2, 3. Cables whose target is no node were not counted and get no place.
  for (std::size_t p = 0; p < n; ++p) inicio_[p + 1] += inicio_[p];
  cables_.resize(inicio_[n]);
  std::vector<Pos> lleno(inicio_.begin(), inicio_.end() - 1);
  for (std::size_t k = 0; k < d.aristas.size(); ++k) {
    if (destino[k] != kNinguna) cables_[lleno[destino[k]]++] = static_cast<Pos>(k);
  }
  marcar_primeras();
}

void Plano::marcar_primeras() {
  // The first cable into each pin of a node of many, found in cable order
  // with a table of the pins seen (open addressing, reused from node to
  // node): sorting every such node's cables by pin would cost more than all
  // the lookups that follow, which mostly go in cable order.
  const auto& aristas = doc_->aristas;
  std::vector<Pos> vistos;
  for (std::size_t p = 0; p + 1 < inicio_.size(); ++p) {
    const Pos cuantos = inicio_[p + 1] - inicio_[p];
    if (cuantos <= kPocos) continue;
    if (primera_.empty()) primera_.assign(aristas.size(), false);
    // At least twice as many slots as cables, so the probe below always meets a free one: 9 cables
    // give 32 slots and a mask of 31.
    const std::size_t mascara = std::bit_ceil(2 * std::size_t{cuantos}) - 1;
    vistos.assign(mascara + 1, kNinguna);
    for (Pos j = inicio_[p]; j < inicio_[p + 1]; ++j) {
      const Pos k = cables_[j];
      const std::string_view pin = aristas[k].pin;
      const std::size_t hash = std::hash<std::string_view>{}(pin);
      std::size_t h = hash & mascara;
      while (vistos[h] != kNinguna && aristas[vistos[h]].pin != pin) h = (h + 1) & mascara;
      if (vistos[h] == kNinguna) {
        vistos[h] = k;
        primera_[k] = true;
      }
    }
  }
}

void Plano::ordenar_entradas(Pos p) const {
  const auto& aristas = doc_->aristas;
  if (por_entrada_.empty()) {
    por_entrada_ = cables_;
    ordenado_.assign(ids_.size(), false);
  }
  const auto desde = por_entrada_.begin() + inicio_[p],
             hasta = por_entrada_.begin() + inicio_[p + 1];
  // Stability keeps one pin's cables in list order, so the halving in fuente_entre_muchas lands on
  // the first of them.
  std::stable_sort(desde, hasta, [&](Pos x, Pos y) { return aristas[x].pin < aristas[y].pin; });
  ordenado_[p] = true;
}

Plano::Pos Plano::posicion(std::uint64_t id) const {
  if (!tabla_.empty()) return id < tabla_.size() ? tabla_[id] : kNinguna;
  const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
  if (it == ids_.end() || *it != id) return kNinguna;
  return static_cast<Pos>(it - ids_.begin());
}

std::optional<std::uint64_t> Plano::fuente_entre_muchas(Pos p, std::string_view pin) const {
  const auto es = [&](Pos j) {
    const Pos k = cables_[j];
    return primera_[k] && doc_->aristas[k].pin == pin;
  };
  // With no cursor in this node the first candidate is kNinguna, which fails the bound check. A
  // candidate must also be marked in primera_, or a repeated pin could give another source than
  // the sorted search.
  for (const Pos j : {cursor_nodo_ == p ? cursor_ + 1 : kNinguna, inicio_[p]}) {
    if (j < inicio_[p + 1] && es(j)) {
      cursor_nodo_ = p;
      cursor_ = j;
      return doc_->aristas[cables_[j]].de;
    }
  }
  cursor_nodo_ = kNinguna;
  if (ordenado_.empty() || !ordenado_[p]) ordenar_entradas(p);
  const auto fin = por_entrada_.begin() + inicio_[p + 1];
  const auto it = std::lower_bound(
      por_entrada_.begin() + inicio_[p], fin, pin,
      [&](Pos k, std::string_view x) { return std::string_view(doc_->aristas[k].pin) < x; });
  if (it == fin || doc_->aristas[*it].pin != pin) return std::nullopt;
  return doc_->aristas[*it].de;
}

std::optional<std::uint64_t> Plano::fuente(Pos p, std::string_view pin) const {
  if (inicio_[p + 1] - inicio_[p] > kPocos) return fuente_entre_muchas(p, pin);
  for (Pos k = inicio_[p]; k < inicio_[p + 1]; ++k) {
    const doc::Arista& c = doc_->aristas[cables_[k]];
    if (c.pin == pin) return c.de;
  }
  return std::nullopt;
}

dataflow::GrafoDenso Plano::dependencias() const {
  std::vector<dataflow::GrafoDenso::Arco> arcos;
  arcos.reserve(cables_.size());
  for (std::size_t p = 0; p < ids_.size(); ++p) {
    // Leaving out the arcs into a delay is what lets a loop through one still have an order.
    if (nodos_[p]->cuerpo.es<doc::cuerpo::Retardo>()) continue;
    for (Pos k = inicio_[p]; k < inicio_[p + 1]; ++k) {
      const Pos de = posicion(doc_->aristas[cables_[k]].de);
      if (de != kNinguna) arcos.push_back({de, static_cast<Pos>(p)});
    }
  }
  return dataflow::GrafoDenso(ids_.size(), arcos);
}

std::optional<std::vector<Plano::Pos>> Plano::orden() const {
  std::vector<Pos> o = dependencias().orden();
  if (o.size() != ids_.size()) return std::nullopt;
  return o;
}

std::optional<std::vector<Plano::Pos>> Plano::agenda(
    const std::vector<std::uint64_t>& cambiados) const {
  std::vector<Pos> pos;
  pos.reserve(cambiados.size());
  for (std::uint64_t id : cambiados) {
    const Pos p = posicion(id);
    if (p == kNinguna) return std::nullopt;
    pos.push_back(p);
  }
  return dependencias().agenda(pos);
}

}  // namespace sorvek::core::detail
