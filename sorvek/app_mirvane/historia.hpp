// The canvas's undo history: whole documents, since a document is a value
// and a copy is the one record that every change (a cut cone, a rewrite
// with its cables, a knob) restores exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "sorvek/core/doc.hpp"

namespace sorvek::app_mirvane::modelo {

// One state of the document on screen and the change that leaves it, as
// the status line names it ("cortar «v»").
struct Paso {
  core::doc::DocSorvek doc;
  std::optional<std::uint64_t> seleccion;
  std::string que;
};

class Historia {
 public:
  static constexpr std::size_t kPasos = 100;

  // Whether a step is open under `clave`: the gesture it records (one drag)
  // goes on, and the state before it is already kept.
  bool abierta(std::string_view clave) const noexcept {
    return !clave.empty() && abierta_ == clave;
  }
  // Keeps `antes`, the state before a change; the oldest step goes beyond
  // `kPasos`, and whatever was undone can no longer be redone. A non-empty
  // `clave` leaves the step open for the rest of its gesture.
  void registrar(Paso antes, std::string clave = {});
  // The next change starts a step of its own.
  void cerrar() noexcept { abierta_.clear(); }

  // The state to go back to, with the name of the change it takes back;
  // `ahora`, the state on screen, waits to be redone under that same name.
  // None when there is nothing to take back.
  std::optional<Paso> deshacer(Paso ahora);
  std::optional<Paso> rehacer(Paso ahora);

  std::size_t pasos_atras() const noexcept { return atras_.size(); }
  std::size_t pasos_adelante() const noexcept { return adelante_.size(); }

 private:
  std::deque<Paso> atras_;
  std::deque<Paso> adelante_;
  std::string abierta_;
};

}  // namespace sorvek::app_mirvane::modelo
