#include "sorvek/grafo_nav/grafo_nav.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sorvek::grafo_nav {

std::vector<std::uint64_t> GrafoNavegable::cabezas() const {
  std::vector<Arista> a = aristas();
  return cabezas_de(nodos(), a);
}

std::vector<std::uint64_t> cabezas_de(const std::vector<Nodo>& nodos,
                                      const std::vector<Arista>& aristas) {
  // A set of sources in place of a scan of the edges per node: same answer,
  // linear cost on large documents.
  std::unordered_set<std::uint64_t> fuentes;
  fuentes.reserve(aristas.size());
  for (const auto& [de, a] : aristas) fuentes.insert(de);
  std::vector<std::uint64_t> res;
  for (const Nodo& n : nodos) {
    if (!fuentes.count(n.id)) res.push_back(n.id);
  }
  return res;
}

std::vector<std::uint64_t> cono(const std::vector<Arista>& aristas, std::uint64_t inicio,
                                bool adelante) {
  // Adjacency in edge order, so that discovery follows the edge list.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> vecinos;
  for (const auto& [de, a] : aristas) {
    if (adelante) {
      vecinos[de].push_back(a);
    } else {
      vecinos[a].push_back(de);
    }
  }
  std::vector<std::uint64_t> res{inicio};
  std::unordered_set<std::uint64_t> visto{inicio};
  for (std::size_t i = 0; i < res.size(); ++i) {
    auto it = vecinos.find(res[i]);
    if (it == vecinos.end()) continue;
    for (std::uint64_t v : it->second) {
      if (visto.insert(v).second) res.push_back(v);
    }
  }
  std::sort(res.begin(), res.end());
  return res;
}

}  // namespace sorvek::grafo_nav
