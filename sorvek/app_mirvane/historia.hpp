// The canvas's undo history: whole documents, since a document is a value
// and a copy is the one record that every change (a cut cone, a rewrite
// with its cables, a knob) restores exactly; and, for a typed line that
// wrote one node, what the line changed, which costs that node rather than
// the document and restores the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/recablear.hpp"

namespace sorvek::app_mirvane::modelo {

// One state of the document on screen and the change that leaves it, as
// the status line names it ("cortar «v»").
struct Paso {
  core::doc::DocSorvek doc;
  std::optional<std::uint64_t> seleccion;
  std::string que;
};

// A typed line that wrote one node, as the other side of it: the node as it
// stands there (none where it does not exist), the id counter, the
// selection, and the cables the wiring took out and appended. `alternar`
// swaps these with the document on screen, so the same record takes the
// line back and makes it again.
struct PasoNodo {
  std::uint64_t id = 0;
  std::optional<core::doc::Nodo> nodo;
  std::uint64_t siguiente = 0;
  std::optional<std::uint64_t> seleccion;
  core::doc::CablesCambiados cables;
  bool hecho = true;  // the document on screen holds the line
  std::string que;

  // Takes the line back when the document holds it, else makes it again.
  // Taking it back allocates only for room the cable list lacks, before
  // anything changes; so does making it again, and for the node's entry.
  void alternar(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);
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
  // With `gesto`, the step stays open for the rest of that gesture.
  void registrar(Paso antes, std::optional<Gesto> gesto = std::nullopt);
  // Taken only once kept: when the entry cannot be had, `hecho` stays whole.
  void registrar(PasoNodo&& hecho);
  // The next change starts a step of its own.
  void cerrar() noexcept { abierta_.reset(); }

  // The state to go back to, with the name of the change it takes back;
  // `ahora`, the state on screen, waits to be redone under that same name.
  // None when there is nothing to take back.
  std::optional<Paso> deshacer(Paso ahora);
  std::optional<Paso> rehacer(Paso ahora);
  // When the step to take back, or to make again, is one node's, the node
  // it wrote: that step goes on the document on screen in place
  // (`deshacer_en`, `rehacer_en`).
  std::optional<std::uint64_t> nodo_atras() const noexcept;
  std::optional<std::uint64_t> nodo_adelante() const noexcept;
  // That step taken back or made again on `doc` and `sel`: the name of the
  // change and the node it wrote; none when the step is not one node's.
  std::optional<std::pair<std::string, std::uint64_t>> deshacer_en(
      core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);
  std::optional<std::pair<std::string, std::uint64_t>> rehacer_en(
      core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel);

  // Takes back the last kept state as though the change after it never
  // happened: nothing waits to be redone.
  std::optional<Paso> retirar();
  // The same on `doc` and `sel`, whichever kind the step is; whether there
  // was one.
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
  std::optional<Paso> sacar(std::deque<Guardado>& de, std::deque<Guardado>& a, Paso ahora);
  std::optional<std::pair<std::string, std::uint64_t>> sacar_en(std::deque<Guardado>& de,
                                                                std::deque<Guardado>& a,
                                                                core::doc::DocSorvek& doc,
                                                                std::optional<std::uint64_t>& sel);

  std::deque<Guardado> atras_;
  std::deque<Guardado> adelante_;
  std::size_t tope_nodos_ = kNodos;
  std::size_t nodos_ = 0;  // in both lists
  std::optional<Gesto> abierta_;
  std::uint64_t registrados_ = 0;
};

}  // namespace sorvek::app_mirvane::modelo
