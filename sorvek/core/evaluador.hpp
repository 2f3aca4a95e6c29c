// Evaluating one document level edit after edit: after a change only the
// nodes it touched and what is computed from them are evaluated again, and
// every other result stays. The state it gives is the one a whole
// evaluation of the document gives, entry for entry (values, errors and
// provenance), which is what its tests hold it to.
//
// Why that holds. In a document whose dependencies have an order, a node's
// result depends only on its body, the cables into it, the unit definitions
// and the results of its sources (a delay's on its held value instead). So
// after an edit it is enough to evaluate again, in dependency order, the
// nodes whose body, cables or held value changed and, behind them, the
// readers of every node whose result changed; a result that comes out as it
// was stops the walk there. What it cannot see it does not guess:
// - cables are compared with the ones it saw last, whoever changed them;
// - nodes added since are found by their ids (a document only hands out
//   higher ones), and nodes removed by the count of entries;
// - changed unit definitions, a loop that no delay breaks, a state it did
//   not leave, or a document whose ids went back (unless the caller names
//   the new nodes too): the whole document is evaluated again.
// Bodies are the one thing its caller must name (`Cambios::nodos`). A change
// whose cone holds most of the document is evaluated as a whole pass, which
// costs less there. The cost of a change is its cone, plus one comparison
// per cable when the document's cables are not the very list it last saw
// (which it shares with the document rather than copies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/eval.hpp"

namespace sorvek::core::eval {

// What an edit changed, as its author knows it.
struct Cambios {
  // Nodes whose body or declared provenance was written, or that were
  // removed. New nodes and changed cables need not be listed.
  std::vector<std::uint64_t> nodos;
  // `nodos` names the new nodes too: a document whose ids went back (an
  // added node taken back in place) is then followed without a whole pass.
  bool nuevos_nombrados = false;
  // Every cable taken out and put in since the last evaluation, when the
  // author knows them (empty lists for none): the cables are then not
  // compared with the ones seen last, and the change costs what it names.
  // Put-in cables follow the others into their target, as appended ones do.
  struct Cables {
    std::vector<doc::Arista> quitados;
    std::vector<doc::Arista> puestos;
  };
  std::optional<Cables> cables = std::nullopt;
};

// The nodes whose body or declared provenance differs between two states of
// one document, or that only one of them holds: what a document put back
// in place of another (an undo) changed. Bodies that differ in no way an
// evaluation could see are the same; nested documents are the same only
// when shared.
Cambios cambios_entre(const doc::DocSorvek& antes, const doc::DocSorvek& ahora);

class Evaluador {
 public:
  // Every node of `d` into `e`, as `Estado::evaluar_todo`; from then on `e`
  // and `d` are followed. The number of nodes evaluated.
  std::size_t evaluar_todo(Estado& e, const doc::DocSorvek& d);
  // Brings `e`, as this evaluator last left it, up to date with `d` after
  // `c` and whatever changed in the cables since. The number of nodes a
  // whole evaluation of the change's schedule holds (the changed nodes and
  // everything downstream of them), or of the document when it was all
  // evaluated again.
  std::size_t evaluar(Estado& e, const doc::DocSorvek& d, const Cambios& c);
  // One time step, as `Estado::avanzar`: every delay takes its source's
  // value, and what reads the delays whose value changed is evaluated again.
  void avanzar(Estado& e, const doc::DocSorvek& d);
  // The state is no longer the one this evaluator left: the next call
  // evaluates the whole document.
  void olvidar() noexcept { seguido_ = false; }
  // Nodes evaluated by the last call, for tests and benchmarks.
  std::size_t evaluados() const noexcept { return evaluados_; }
  // Nodes whose result the last `evaluar` or `avanzar` changed (a new node
  // counts, as does one whose value or error is another): what a person is
  // told changed.
  std::size_t cambiados() const noexcept { return cambiados_; }

  struct Cable {
    doc::NombreEntrada pin;
    std::uint64_t de = 0;
  };

 private:
  // `ids_atras`: the caller names the new nodes, so ids may have gone back.
  bool al_dia(const Estado& e, const doc::DocSorvek& d, bool ids_atras = false) const;
  // A whole pass in the course of an edit, counting what it changed.
  void evaluar_todo_contando(Estado& e, const doc::DocSorvek& d);
  void seguir(const Estado& e, const doc::DocSorvek& d, bool ordenado);
  void indexar(const doc::DocSorvek& d);
  void poner(const doc::Arista& c);
  void quitar(const doc::Arista& c);
  // The cables compared with the ones seen last: the targets of those that
  // changed go to `semillas`.
  void comparar_cables(const doc::DocSorvek& d, std::vector<std::uint64_t>& semillas);
  // The cables `c` names taken into the index, their targets to
  // `semillas`; false when they cannot be (a second cable into one pin,
  // whose order the index would not keep, or a count that does not add
  // up): then they are compared.
  bool tomar_cables(const doc::DocSorvek& d, const Cambios::Cables& c,
                    std::vector<std::uint64_t>& semillas);
  // The document evaluated whole, once its cables and delays are indexed.
  void pasada_entera(Estado& e, const doc::DocSorvek& d);
  // Which of `ids` are delays now.
  void notar_retardos(const doc::DocSorvek& d, const std::vector<std::uint64_t>& ids);
  // Delays read nothing when it comes to order: what feeds one reaches it
  // only at the next step. False when a loop that no delay breaks blocks
  // the order, or when a whole pass would cost less: then the caller makes
  // one.
  bool recorrer(Estado& e, const doc::DocSorvek& d, const std::vector<std::uint64_t>& semillas);

  bool seguido_ = false;
  bool indexado_ = false;
  std::size_t evaluados_ = 0;
  std::size_t cambiados_ = 0;
  std::size_t agenda_ = 0;
  // What the state was last brought up to date with. The list of cables,
  // shared with the document, is kept only while it is that
  // (`copia_al_dia_`): named changes go to the index alone, and comparing
  // then reads the index. Let go otherwise, so that the document's next
  // change to its cables does not copy them for it.
  doc::ListaAristas cables_;
  bool copia_al_dia_ = true;
  std::size_t cuantos_cables_ = 0;
  doc::ListaUnidades unidades_;
  std::uint64_t siguiente_ = 0;
  std::size_t nodos_ = 0;
  std::uint64_t pasos_ = 0;
  // Built from `cables_` when first needed: the cables into each node in
  // cable order, and the readers of each node, one per cable.
  std::unordered_map<std::uint64_t, std::vector<Cable>> entradas_;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> lectores_;
  std::unordered_set<std::uint64_t> retardos_;
};

}  // namespace sorvek::core::eval
