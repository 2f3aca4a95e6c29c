// The canvas's undo history: for a change that wrote a few nodes (a typed
// line, a knob made, unmade or turned, a node moved, a cable, a cut cone),
// those nodes and cables as the other side holds them, which costs what
// changed rather than the document and restores it exactly; for any other
// change (a unit, a subgraph's edits), the whole document, a value that
// undo and redo swap with the one on screen rather than copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/evaluador.hpp"
#include "sorvek/core/recablear.hpp"

namespace sorvek::app_mirvane::modelo {

// One state of the document on screen and the change that leaves it, as
// the status line names it ("cortar «v»").
struct Paso {
  core::doc::DocSorvek doc;
  std::optional<std::uint64_t> seleccion;
  std::string que;
};

// A change that wrote node `id` (and, for a cut, the nodes `resto` with
// it), as the other side of it: each node as it stands there (none where it
// does not exist), the id counter, the selection, and the cables the change
// took out and appended. `alternar` swaps these with the document on
// screen, so the same record takes the change back and makes it again.
struct PasoNodo {
  std::uint64_t id = 0;
  std::optional<core::doc::Nodo> nodo;
  // The change wrote only cables into `id`: the node stays as it is.
  bool solo_cables = false;
  std::vector<std::pair<std::uint64_t, std::optional<core::doc::Nodo>>> resto;
  std::uint64_t siguiente = 0;
  std::optional<std::uint64_t> seleccion;
  core::doc::CablesCambiados cables;
  bool hecho = true;  // the document on screen holds the change
  std::string que;

  // Takes the change back when the document holds it, else makes it again.
  // It allocates only for room the cable list lacks and for the entries of
  // nodes that come back; a failure there leaves the document as it was.
  void alternar(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);
  // The nodes it writes, `id` first.
  std::vector<std::uint64_t> ids() const;
  // What the last `alternar`, or the change itself before any, did to the
  // cables `aristas` of the document on screen, as the evaluator takes it.
  core::eval::Cambios::Cables cables_movidos(const std::vector<core::doc::Arista>& aristas) const;
};

// A gesture whose many messages make one step: one drag of one node or of
// one knob.
struct Gesto {
  enum class Tipo : std::uint8_t { MoverNodo, Perilla };
  Tipo tipo = Tipo::MoverNodo;
  std::uint64_t id = 0;
  friend bool operator==(const Gesto&, const Gesto&) = default;
};

class Historia {
 public:
  static constexpr std::size_t kPasos = 100;
  // Nodes, nested ones included, that all kept documents may hold together
  // (some 250 bytes each): a large document keeps fewer steps rather than
  // hundreds of megabytes. The last step is always kept.
  static constexpr std::size_t kNodos = 250'000;

  Historia() = default;
  explicit Historia(std::size_t tope_nodos) : tope_nodos_(tope_nodos) {}

  // Whether a step is open for `g`: its gesture goes on, and the state
  // before it is already kept.
  bool abierta(const Gesto& g) const noexcept { return abierta_ == g; }
  // Keeps `antes`, the state before a change; the oldest steps go beyond
  // `kPasos` or the node budget, and whatever was undone can no longer be redone.
  // With `gesto`, the step stays open for the rest of that gesture. Taken
  // only once kept: when the entry cannot be had, `antes` stays whole.
  void registrar(Paso&& antes, std::optional<Gesto> gesto = std::nullopt);
  // Taken only once kept: when the entry cannot be had, `hecho` stays whole.
  void registrar(PasoNodo&& hecho, std::optional<Gesto> gesto = std::nullopt);
  // The next change starts a step of its own.
  void cerrar() noexcept { abierta_.reset(); }
  // The change that kept the last step went through: what it dropped from
  // the redo list is let go. Until then `retirar_en` gives that back.
  void confirmar() noexcept { descartados_.clear(); }

  // When the step to take back, or to make again, is one of a few nodes,
  // that step; else none.
  const PasoNodo* nodo_atras() const noexcept;
  const PasoNodo* nodo_adelante() const noexcept;
  // When it keeps a whole document, that document.
  const core::doc::DocSorvek* doc_atras() const noexcept;
  const core::doc::DocSorvek* doc_adelante() const noexcept;
  // The step taken back or made again on `doc` and `sel`, in place, whichever
  // kind it is: the name of the change; none when there is none. Room for it
  // on the other side is taken first: when that fails, nothing changed.
  std::optional<std::string> deshacer_en(core::doc::DocSorvek& doc,
                                         std::optional<std::uint64_t>& sel);
  std::optional<std::string> rehacer_en(core::doc::DocSorvek& doc,
                                        std::optional<std::uint64_t>& sel);

  // Takes back the last kept state on `doc` and `sel` as though the change
  // after it never happened, whichever kind the step is; whether there was
  // one.
  bool retirar_en(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);
  // How many steps were ever kept: a change that kept one moves it.
  std::uint64_t registrados() const noexcept { return registrados_; }
  bool gesto_abierto() const noexcept { return abierta_.has_value(); }
  std::size_t pasos_atras() const noexcept { return atras_.size(); }
  std::size_t pasos_adelante() const noexcept { return adelante_.size(); }

 private:
  struct Guardado {
    std::variant<Paso, PasoNodo> paso;
    std::size_t nodos = 0;
  };
  // A new entry at the end, what waited to be redone dropped; then, once
  // it is filled, the oldest beyond the bounds.
  Guardado& hueco();
  void recortar(std::optional<Gesto> gesto);
  std::optional<std::string> sacar_en(std::deque<Guardado>& de, std::deque<Guardado>& a,
                                      core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);

  std::deque<Guardado> atras_;
  std::deque<Guardado> adelante_;
  std::deque<Guardado> descartados_;  // the redo list the last step dropped
  std::size_t tope_nodos_ = kNodos;
  std::size_t nodos_ = 0;  // in both lists
  std::optional<Gesto> abierta_;
  std::uint64_t registrados_ = 0;
};

}  // namespace sorvek::app_mirvane::modelo
