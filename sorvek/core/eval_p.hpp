// Evaluation pieces for the evaluator that follows a document edit after
// edit (private to sorvek/core).
#pragma once

#include <cstdint>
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

// What `Estado::evaluar_nodo` gives for node `id`, with its cables found
// through `c` in place of a picture of the whole document.
std::pair<eval::Resultado, origen::Origen> evaluar_nodo_con(const eval::Estado& e,
                                                            const doc::DocSorvek& d,
                                                            std::uint64_t id, const CablesDe& c);

}  // namespace sorvek::core::detail
