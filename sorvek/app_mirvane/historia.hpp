// The canvas's undo history: whole documents, since a document is a value
// and a copy is the one record that every change (a cut cone, a rewrite
// with its cables, a knob) restores exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "sorvek/core/doc.hpp"

namespace sorvek::app_mirvane::modelo {

// One state of the document on screen and the change that leaves it, as
// the status line names it ("cortar «v»").
struct Paso {
  core::doc::DocSorvek doc;
  std::optional<std::uint64_t> seleccion;
  std::string que;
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
  // The next change starts a step of its own.
  void cerrar() noexcept { abierta_.reset(); }

  // The state to go back to, with the name of the change it takes back;
  // `ahora`, the state on screen, waits to be redone under that same name.
  // None when there is nothing to take back.
  std::optional<Paso> deshacer(Paso ahora);
  std::optional<Paso> rehacer(Paso ahora);

  // Takes back the last kept state as though the change after it never
  // happened: nothing waits to be redone.
  std::optional<Paso> retirar();
  bool gesto_abierto() const noexcept { return abierta_.has_value(); }
  std::size_t pasos_atras() const noexcept { return atras_.size(); }
  std::size_t pasos_adelante() const noexcept { return adelante_.size(); }

 private:
  struct Guardado {
    Paso paso;
    std::size_t nodos = 0;
  };
  std::optional<Paso> sacar(std::deque<Guardado>& de, std::deque<Guardado>& a, Paso ahora);

  std::deque<Guardado> atras_;
  std::deque<Guardado> adelante_;
  std::size_t tope_nodos_ = kNodos;
  std::size_t nodos_ = 0;  // in both lists
  std::optional<Gesto> abierta_;
};

}  // namespace sorvek::app_mirvane::modelo
