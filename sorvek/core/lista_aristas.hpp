// The document's cables, shared between copies of the document until one of
// them changes its own. What follows a document (its evaluator) keeps the
// cables it last saw: sharing them keeps one list in memory instead of two,
// and tells in O(1) that nothing changed since.
#pragma once

#include <cstdint>

#include "sorvek/core/lista_compartida.hpp"
#include "sorvek/core/nombre_entrada.hpp"

namespace sorvek::core::doc {

// 24 bytes: a document may hold millions.
struct Arista {
  std::uint64_t de = 0;
  std::uint64_t a = 0;
  NombreEntrada pin;
  friend bool operator==(const Arista&, const Arista&) = default;
};

using ListaAristas = ListaCompartida<Arista>;

}  // namespace sorvek::core::doc
