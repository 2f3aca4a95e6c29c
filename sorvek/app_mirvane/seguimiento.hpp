// What a typed line keeps about the document from one line to the next, so
// that a line costs what it changed: who bears and who reads each name, who
// reads whom along the cables, and the count the limits check takes of the
// saved script (the delays' lines, which write their sources' names, with
// them).
//
// It answers for the root document as it stood when the model's generation
// was `generacion`, and only for one whose cables wiring by name (pruning,
// then feeding free pins) would leave as they are: that is what lets a line
// wire only the node it wrote (see sorvek/core/recablear.hpp). A line that
// writes one node, a cut, a cable, their undo, a knob turned and a time
// step bring it along; any other change of the generation leaves it behind,
// and the next line builds it again from the whole document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/recablear.hpp"
#include "sorvek/store/guion.hpp"

namespace sorvek::app_mirvane::modelo {

struct Seguimiento {
  std::uint64_t generacion = 0;
  core::doc::Indice indice;
  store::guion::Cuenta cuenta;  // `store::guion::contar` of the document

  // Node `n` of `d` leaves the record or enters it, names and count. False
  // when the count cannot follow it (a subgraph's line, or, while delays
  // are not followed, any line of a document that holds one): then it must
  // be counted again. The delays' lines, which name other nodes, are
  // counted by `recontar` once the change is all through.
  bool quitar(const core::doc::Nodo& n, const core::doc::DocSorvek& d);
  bool poner(const core::doc::Nodo& n, const core::doc::DocSorvek& d);
  // The cables `quitados` were taken out of the document and `puestos` put
  // in: the index and the delays' sources follow them.
  void cablear(std::span<const core::doc::Arista> quitados,
               std::span<const core::doc::Arista> puestos);
  // The lines of the delays the change since the last call may have
  // touched (their own, their source's, a name their source is written
  // with) counted again in `d`. False when delays are not followed (two
  // cables into one delay's pin), and the count cannot say.
  bool recontar(const core::doc::DocSorvek& d);
  // Built with the record: the delays' sources and lines as `d` has them.
  void seguir_retardos(const core::doc::DocSorvek& d);

  // Node `n` of `d` changed in place by `f`, which writes neither its name
  // nor what pins its body has (a place, a knob's value): such a change
  // renames nothing, so the count follows it even while the document holds
  // a delay. False when it cannot (the node is a delay or a subgraph).
  template <class F>
  bool en_su_lugar(core::doc::Nodo& n, const core::doc::DocSorvek& d, F&& f) {
    sale(n);
    const bool retardo = n.cuerpo.es<core::doc::cuerpo::Retardo>();
    const std::optional<store::guion::Cuenta> antes = store::guion::contar_linea(d, n);
    std::forward<F>(f)(n);
    const std::optional<store::guion::Cuenta> despues = store::guion::contar_linea(d, n);
    entra(n);
    // A delay moved keeps its line: its value and source stay.
    if (retardo && n.cuerpo.es<core::doc::cuerpo::Retardo>()) return retardos_al_dia_;
    if (!antes || !despues) return false;
    cuenta.definiciones = cuenta.definiciones - antes->definiciones + despues->definiciones;
    cuenta.expresiones = cuenta.expresiones - antes->expresiones + despues->expresiones;
    return true;
  }

  // After a change of `d` that took the cables `c.quitados` out and put
  // `c.puestos` in, with the nodes it wrote already through `quitar` and
  // `poner`: whether wiring by name would still leave the cables as they
  // are, that is, no pin the change left free has a namesake that would
  // feed it (a delay whose source was cut, a cable taken back).
  bool sin_pines_libres(const core::doc::DocSorvek& d,
                        const std::vector<core::doc::Arista>& quitados,
                        const std::vector<core::doc::Arista>& puestos) const;

  // The right-most node (`mas_a_la_derecha`), none when not known: then
  // `derecha_de` finds it again.
  std::optional<std::uint64_t> derecha() const;
  void derecha_de(const core::doc::DocSorvek& d);

 private:
  // Nodes as (x, id), the right-most last, and no node outside the list
  // further right than its first: a node leaving or entering costs the
  // list, not the document. Empty when not known.
  std::vector<std::pair<float, std::uint64_t>> derecha_;
  void sale(const core::doc::Nodo& n);
  void entra(const core::doc::Nodo& n);

  // The delays' lines are followed: every delay's line is in `cuenta` as
  // `de_retardo_` holds it, with the source `fuente_de_` names.
  bool retardos_al_dia_ = false;
  // The source of the one cable into each node's pin "entrada".
  std::unordered_map<std::uint64_t, std::uint64_t> fuente_de_;
  std::unordered_map<std::uint64_t, store::guion::Cuenta> de_retardo_;
  // Delays (or not) whose line a change may have touched.
  std::vector<std::uint64_t> pendientes_;
  void marcar(const core::doc::Nodo& n, const core::doc::DocSorvek& d);
  void marcar_lectores(std::uint64_t fuente);
  std::string escrito(const core::doc::Nodo& n, const core::doc::DocSorvek& d) const;
};

// The node a new one goes right of: the greatest x, the lowest id among
// equals; none in an empty document.
const core::doc::Nodo* mas_a_la_derecha(const core::doc::DocSorvek& d);

// The record of `d` at `generacion`, whose cables wiring by name would
// leave as they are; none when pruning or feeding by name would not.
std::optional<Seguimiento> seguir(const core::doc::DocSorvek& d, std::uint64_t generacion);

}  // namespace sorvek::app_mirvane::modelo
