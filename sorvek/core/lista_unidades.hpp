// The document's unit definitions, shared between copies of the document
// until one of them changes its own. A document is a value copied whole by
// the undo history, and readings and the catalogue are keyed by these
// definitions: sharing makes each copy and each such check O(1) instead of
// a walk over every definition.
#pragma once

#include <string>

#include "sorvek/core/lista_compartida.hpp"

namespace sorvek::core::doc {

struct DefUnidad {
  std::string simbolo;
  std::string expresion;
  friend bool operator==(const DefUnidad&, const DefUnidad&) = default;
};

using ListaUnidades = ListaCompartida<DefUnidad>;

}  // namespace sorvek::core::doc
