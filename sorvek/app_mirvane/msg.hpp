// Every change of the canvas arrives as one of these messages: the key map
// makes some, the canvas view's handlers the rest. Messages are plain values
// and copy deeply, since the view tree keeps them in its handlers and the
// runtime copies them when it dispatches.
#pragma once

#include <cstdint>
#include <variant>

#include "mirvane/widgets/text_input/state.hpp"

namespace sorvek::app_mirvane::modelo {

namespace msg {
// One event for the command input.
struct Campo {
  mirvane::widgets::text_input::TextInputEvent evento;
};
struct Enviar {};
struct Seleccionar {
  std::uint64_t id = 0;
  // The canvas pans so that the node shows (Tab, a screen reader): a node
  // chosen by a click is already there.
  bool mostrar = false;
};
struct Deseleccionar {};
struct Entrar {
  std::uint64_t id = 0;
};
struct Volver {};
// Node ids from the node-graph view are 32-bit; the update widens them.
struct MoverNodo {
  std::uint32_t id = 0;
  float dx = 0;
  float dy = 0;
  bool fin = false;  // the drag's last event: what follows is another change
};
struct Conectar {
  std::uint32_t de = 0;
  std::uint32_t a = 0;
  std::uint16_t pin = 0;  // index into the target's input pins
};
struct Desplazar {
  float dx = 0;
  float dy = 0;
};
struct Zoom {
  float delta = 0;
};
struct ArrastrarPerilla {
  std::uint32_t id = 0;
  float desplazamiento = 0;
  bool fin = false;  // as for `MoverNodo`
};
struct Perilla {
  std::uint32_t id = 0;
};
struct Borrar {};
struct Avanzar {};
struct Guardar {};
struct VistaInicial {};
struct ModoDidactico {};
struct Nada {};
// The canvas's own undo and redo, taken when the command line is empty.
struct Deshacer {};
struct Rehacer {};
// A close was asked for with unsaved changes: the window stays, and says so.
struct CierrePendiente {};
// A screen reader moved the focus to the command line.
struct FocoLinea {};
}  // namespace msg

// The order is fixed; later messages go at the end.
using Msg = std::variant<msg::Campo, msg::Enviar, msg::Seleccionar, msg::Deseleccionar, msg::Entrar,
                         msg::Volver, msg::MoverNodo, msg::Conectar, msg::Desplazar, msg::Zoom,
                         msg::ArrastrarPerilla, msg::Perilla, msg::Borrar, msg::Avanzar,
                         msg::Guardar, msg::VistaInicial, msg::ModoDidactico, msg::Nada,
                         msg::Deshacer, msg::Rehacer, msg::CierrePendiente, msg::FocoLinea>;

}  // namespace sorvek::app_mirvane::modelo
