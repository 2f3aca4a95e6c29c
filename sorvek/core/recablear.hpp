// Wiring by name after one node changed, at the cost of that node rather
// than of the document.
//
// `recablear` gives a document the very cables (and failures, in the same
// order) that `podar_cables` and then `cablear_por_nombre` give it over the
// whole document, provided that before the change both passes would have
// left the document as it was, and that the change touched one node only:
// its body written, or the node added with its name. That holds because
// only that node's cables can lose their pin, and the only free pins that
// gain a namesake are that node's own and, when its name is new, the pins
// of that name elsewhere. Those are tried in the order the whole pass tries
// them (ascending ids, pin order), the loop check walking from the target.
//
// `Indice` answers who bears and who reads each name, kept up to date by
// the caller node by node (`quitar` before the change, `poner` after).
// `CablesCambiados` records what the wiring changed, so that the change can
// be taken back and made again without a copy of the cable list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"

namespace sorvek::core::doc {

class Indice {
 public:
  Indice() = default;
  // Every node of `d` (not the nodes nested in its subgraphs).
  explicit Indice(const DocSorvek& d);

  // The lowest and the highest id bearing `nombre`.
  std::optional<std::uint64_t> primero(std::string_view nombre) const;
  std::optional<std::uint64_t> ultimo(std::string_view nombre) const;
  // The nodes, ascending, with a pin named `pin`.
  std::span<const std::uint64_t> lectores(std::string_view pin) const;
  // How many nodes are delays.
  std::size_t retardos() const noexcept { return retardos_; }
  // The targets of the cables out of `de`, ascending, one per cable, the
  // nodes that are gone or delays among them: what the loop checks walk.
  std::span<const std::uint64_t> leidos_por(std::uint64_t de) const;
  // The cables `quitados` were taken out of the document and `puestos`
  // put in: the index follows them.
  void cablear(std::span<const Arista> quitados, std::span<const Arista> puestos);
  // Whether feeding free pins by name would leave `d`, which this index
  // follows, as it is: every pin that a node's name could feed has a cable.
  bool todo_cableado(const DocSorvek& d) const;

  // Node `n` of `d`, as it stands, leaves the index or enters it.
  void quitar(const Nodo& n, const DocSorvek& d);
  void poner(const Nodo& n, const DocSorvek& d);

  friend bool operator==(const Indice&, const Indice&) = default;

 private:
  using Ids = std::vector<std::uint64_t>;  // ascending
  static void sacar(std::unordered_map<std::string, Ids>& m, const std::string& k,
                    std::uint64_t id);
  static void meter(std::unordered_map<std::string, Ids>& m, const std::string& k,
                    std::uint64_t id);
  std::unordered_map<std::string, Ids> nombres_;
  std::unordered_map<std::string, Ids> pines_;
  std::unordered_map<std::uint64_t, Ids> leen_;  // by source, repeats kept
  std::size_t retardos_ = 0;
};

// The cables one wiring took out, each with its place in the list before,
// ascending, and how many it appended after them. Taking the change back
// and making it again moves cables between the list and this record; each
// takes the list's room first, so a failure to get it changes nothing, and
// after that nothing allocates.
struct CablesCambiados {
  std::vector<std::pair<std::size_t, Arista>> quitados;
  std::vector<Arista> puestos;  // the appended ones while taken back
  std::size_t cuantos_puestos = 0;

  // From the list after the wiring to the list before, and back.
  void deshacer(ListaAristas& aristas);
  void rehacer(ListaAristas& aristas);
  // Copies of the cables the last move took out of `aristas` and put in,
  // in that order: the change made (`hecho`), or taken back.
  std::pair<std::vector<Arista>, std::vector<Arista>> movidos(const std::vector<Arista>& aristas,
                                                              bool hecho) const;
};

// The record that takes `despues` back to `antes` and makes it again, for a
// change that wired the whole document: the cables of `antes` that
// `despues` begins with, in order, are kept; the rest are taken out, and
// whatever follows in `despues` is appended.
CablesCambiados cables_entre(const std::vector<Arista>& antes, const std::vector<Arista>& despues);

// See the top of this file. `nombre_nuevo`: node `id`'s name is new (its
// namesakes elsewhere may now be fed); `tenia_pines`: before the change the
// node had input pins (else no cable led into it). The cables taken out and
// appended go to `hecho`. The loops are looked for along `indice`'s
// cables, which must be `d`'s before the call.
std::vector<FalloCable> recablear(DocSorvek& d, std::uint64_t id, bool nombre_nuevo,
                                  bool tenia_pines, const Indice& indice, CablesCambiados& hecho);

// `d.conectar(de, a, pin)`: the same checks in the same order, the same
// errors and the same cables after, the loop looked for from `a` along the
// cables rather than over a graph of the whole document. What it changed
// goes to `hecho`; on an error nothing changes. Everything it allocates is
// taken before the list changes.
// With `indice`, which follows `d`'s cables, the loop is looked for along
// its cables rather than the list's.
Hecho conectar(DocSorvek& d, std::uint64_t de, std::uint64_t a, std::string_view pin,
               CablesCambiados& hecho, const Indice* indice = nullptr);

// `d.cercenar(id)`, the cone found along the cables: the same nodes and
// cables go, and the same ids, ascending, come back. The nodes taken out go
// to `fuera` in that order and the cables to `hecho`, so that the cut can
// be taken back; on an error nothing changes.
// With `indice`, which follows `d`'s cables, the cone is found along its
// cables rather than the list's.
platform::Result<std::vector<std::uint64_t>, ErrorDoc> cercenar(DocSorvek& d, std::uint64_t id,
                                                                std::vector<Nodo>& fuera,
                                                                CablesCambiados& hecho,
                                                                const Indice* indice = nullptr);

// Whether `podar_cables` would leave `d`'s cables as they are.
bool poda_al_dia(const DocSorvek& d);

}  // namespace sorvek::core::doc
