// A navigable node graph seen through one interface: nodes with a label and a
// mark, directed edges between ids, the actions offered on a focused node, and
// the heads (nodes from which no edge leaves).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvek::grafo_nav {

struct Nodo {
  std::string etiqueta;
  std::uint64_t id = 0;
  std::uint8_t marca = 0;  // 0 plain, 1 selected, 2 failing
  friend bool operator==(const Nodo&, const Nodo&) = default;
};

using Arista = std::pair<std::uint64_t, std::uint64_t>;  // (source, target)

class GrafoNavegable {
 public:
  virtual ~GrafoNavegable() = default;
  virtual std::vector<Nodo> nodos() const = 0;
  virtual std::vector<Arista> aristas() const = 0;
  virtual std::vector<std::uint8_t> acciones(std::optional<std::uint64_t> foco) const = 0;
  // The ids of the nodes that are the source of no edge, in the order of
  // `nodos`. Edges into ids that are no nodes still count for their source.
  std::vector<std::uint64_t> cabezas() const;

 protected:
  GrafoNavegable() = default;
  GrafoNavegable(const GrafoNavegable&) = default;
  GrafoNavegable& operator=(const GrafoNavegable&) = default;
};

// The heads over explicit lists, for callers that have them at hand.
std::vector<std::uint64_t> cabezas_de(const std::vector<Nodo>& nodos,
                                      const std::vector<Arista>& aristas);

// `inicio` and every id reachable from it, forward (source to target) or
// backward, each once, ascending.
std::vector<std::uint64_t> cono(const std::vector<Arista>& aristas, std::uint64_t inicio,
                                bool adelante);

}  // namespace sorvek::grafo_nav
