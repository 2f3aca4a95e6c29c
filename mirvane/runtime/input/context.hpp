// What the main window's input keeps for the life of the runtime: the
// keyboard's state, the clock and the cursor shapes.
#pragma once

#include <functional>
#include <memory>

#include "mirvane/input/keyboard.hpp"
#include "mirvane/runtime/windowing.hpp"
#include "mirvane/view/types.hpp"

namespace mirvane::runtime {

// What the main window's input keeps for the life of the runtime.
class ContextoEntrada {
 public:
  using Reloj = std::function<windowing::Instante()>;
  using Cursor = std::function<void(view::CursorKind)>;

  // The key trace follows MIRVANE_DEBUG_KEY; the clock is the steady clock
  // and the cursor SDL's system cursors unless given (tests).
  explicit ContextoEntrada(Reloj reloj = {}, Cursor cursor = {});
  ~ContextoEntrada();
  ContextoEntrada(const ContextoEntrada&) = delete;
  ContextoEntrada& operator=(const ContextoEntrada&) = delete;

  windowing::Instante ahora() const { return reloj_(); }
  // Sets the window's cursor shape (None: the default shape).
  void fijar_cursor(view::CursorKind k) { cursor_(k); }

  input::Keyboard teclado;
  // Whether each key event writes a key trace line.
  bool traza() const { return traza_; }

 private:
  struct Cursores;
  bool traza_;
  std::unique_ptr<Cursores> cursores_;
  Reloj reloj_;
  Cursor cursor_;
};

}  // namespace mirvane::runtime
