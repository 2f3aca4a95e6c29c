/*
 * Builds fresh lists of nodes, edges and action codes from the borrowed document on every call,
 * keeping nothing between calls.
 */
#include "sorvek/core/nav.hpp"

#include <algorithm>

#include "sorvek/core/eval.hpp"

namespace sorvek::core::nav {

std::vector<grafo_nav::Nodo> GrafoSorvek::nodos() const {
  std::vector<grafo_nav::Nodo> res;
  res.reserve(doc_->nodos.size());
  for (const auto& [id, n] : doc_->nodos) {
    std::uint8_t marca = 0;
    if (seleccion_ == id) {
      marca = 1;
    } else if (estado_ != nullptr) {
      const eval::Resultado* r = estado_->valor(id);
      // The selected node keeps mark 1 even when it also fails, and a node without a result stays
      // at 0.
      if (r != nullptr && !*r && r->error().es_propio()) marca = 2;
    }
    res.push_back(grafo_nav::Nodo{n.etiqueta(), id, marca});
  }
  return res;
}

std::vector<grafo_nav::Arista> GrafoSorvek::aristas() const {
  std::vector<grafo_nav::Arista> res;
  res.reserve(doc_->aristas.size());
  for (const doc::Arista& c : doc_->aristas) res.emplace_back(c.de, c.a);
  // std::unique drops only adjacent repeats, so the sort has to come first.
  std::sort(res.begin(), res.end());
  res.erase(std::unique(res.begin(), res.end()), res.end());
  return res;
}

std::vector<std::uint8_t> GrafoSorvek::acciones(std::optional<std::uint64_t> foco) const {
  if (!foco || !doc_->nodos.count(*foco)) return {};
  return {0, 1, 2};
}

}  // namespace sorvek::core::nav
