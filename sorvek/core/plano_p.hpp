// A flat picture of a document for one pass over all of it: the nodes by
// position (ascending ids), the cables into each position in cable order, and
// the evaluation order, built in a few linear sweeps without a map node per id.
// Borrows the document: valid while its nodes and cables are not changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/dataflow/denso.hpp"

namespace sorvek::core::detail {

class Plano {
 public:
  using Pos = std::uint32_t;
  static constexpr Pos kNinguna = UINT32_MAX;

  explicit Plano(const doc::DocSorvek& d);

  std::size_t size() const noexcept { return ids_.size(); }
  std::uint64_t id(Pos p) const { return ids_[p]; }
  const doc::Nodo& nodo(Pos p) const { return *nodos_[p]; }
  // The position of a node's id, or kNinguna when no node has it.
  Pos posicion(std::uint64_t id) const;
  // The source of the first cable into pin `pin` of the node at `p`.
  std::optional<std::uint64_t> fuente(Pos p, std::string_view pin) const;
  // Every position in dependency order (delays read nothing), or none when a
  // loop blocks some of them; the order of `DocSorvek::orden`.
  std::optional<std::vector<Pos>> orden() const;
  // The changed nodes and everything computed from them, in dependency
  // order (the order of `DocSorvek::agenda_desde`); none when some changed
  // id is no node.
  std::optional<std::vector<Pos>> agenda(const std::vector<std::uint64_t>& cambiados) const;

 private:
  // Who reads whom now: a delay reads nothing, and a cable from an id that
  // is no node ties nothing.
  dataflow::GrafoDenso dependencias() const;

  const doc::DocSorvek* doc_;
  std::vector<std::uint64_t> ids_;
  std::vector<const doc::Nodo*> nodos_;
  // Ids are mostly 0..n-1 with a few gaps: then a table finds positions;
  // otherwise a binary search over ids_.
  std::vector<Pos> tabla_;
  // Cables into p: cables_[inicio_[p] .. inicio_[p + 1]), indices into the
  // document's cable list, in cable order.
  std::vector<Pos> inicio_;
  std::vector<Pos> cables_;
  // The same cables by input pin (in cable order among one pin's), for the nodes
  // with more than kPocos of them, whose pins are looked up by halving; each
  // such node's run is sorted when a lookup first needs it (`ordenado_`),
  // and the whole is empty until then.
  static constexpr Pos kPocos = 8;
  mutable std::vector<Pos> por_entrada_;
  mutable std::vector<bool> ordenado_;
  void ordenar_entradas(Pos p) const;
  // Of the cables into those nodes (by index in the document's list), the
  // ones that are the first into their pin. Pins are mostly asked in the
  // order their cables were laid: the cable after the one found last, or the
  // node's first, is looked at before halving.
  std::vector<bool> primera_;
  void marcar_primeras();
  // `fuente` for the nodes with many cables, and where the last one found
  // stands among the node's cables in cable order.
  std::optional<std::uint64_t> fuente_entre_muchas(Pos p, std::string_view pin) const;
  mutable Pos cursor_nodo_ = kNinguna;
  mutable Pos cursor_ = 0;
};

}  // namespace sorvek::core::detail
