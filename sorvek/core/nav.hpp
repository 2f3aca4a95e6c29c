// The canvas document seen as a navigable graph.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/grafo_nav/grafo_nav.hpp"

namespace sorvek::core::eval {
struct Estado;
}

namespace sorvek::core::nav {

// Borrows the document and, optionally, its evaluation state.
class GrafoSorvek final : public grafo_nav::GrafoNavegable {
 public:
  explicit GrafoSorvek(const doc::DocSorvek& d, const eval::Estado* estado = nullptr,
                       std::optional<std::uint64_t> seleccion = std::nullopt)
      : seleccion_(seleccion), doc_(&d), estado_(estado) {}

  // One per node, ascending; marked 1 when selected, 2 when failing by itself.
  std::vector<grafo_nav::Nodo> nodos() const override;
  // (source, target) of every cable, sorted, without repeats.
  std::vector<grafo_nav::Arista> aristas() const override;
  // 0 open, 1 rename, 2 cut: offered on any existing node.
  std::vector<std::uint8_t> acciones(std::optional<std::uint64_t> foco) const override;

 private:
  std::optional<std::uint64_t> seleccion_;
  const doc::DocSorvek* doc_;
  const eval::Estado* estado_;
};

}  // namespace sorvek::core::nav
