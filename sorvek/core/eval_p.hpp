// Evaluation pieces for the evaluator that follows a document edit after
// edit (private to sorvek/core).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/eval.hpp"
#include "sorvek/core/origen.hpp"

namespace sorvek::core::detail {

// The cables into a node as a caller that keeps them indexed finds them.
class CablesDe {
 public:
  // The source of the first cable, in cable order, into pin `pin` of `a`.
  virtual std::optional<std::uint64_t> fuente(std::uint64_t a, std::string_view pin) const = 0;

 protected:
  CablesDe() = default;
  CablesDe(const CablesDe&) = default;
  CablesDe& operator=(const CablesDe&) = default;
  ~CablesDe() = default;
};

// `Estado::evaluar_todo`, and whether the document had a dependency order
// (no loop that no delay breaks).
bool evaluar_todo_ordenado(eval::Estado& e, const doc::DocSorvek& d);

// A pass over a few nodes of `d`, their cables found through `c` in place of
// a picture of the whole document: for each node what `Estado::evaluar_nodo`
// gives, with the room one node needs reused from node to node. Borrows `d`
// and `c`.
class PasadaParcial {
 public:
  PasadaParcial(const doc::DocSorvek& d, const CablesDe& c);
  PasadaParcial(const PasadaParcial&) = delete;
  PasadaParcial& operator=(const PasadaParcial&) = delete;
  ~PasadaParcial();

  // `prestado`, the node's provenance about to be replaced (or null), lends
  // its list of ids to the new one.
  std::pair<eval::Resultado, origen::Origen> evaluar(const eval::Estado& e, std::uint64_t id,
                                                     origen::Origen* prestado);

 private:
  struct Datos;
  std::unique_ptr<Datos> datos_;
};

}  // namespace sorvek::core::detail
