// The whole window of the canvas, rebuilt from the model on every frame: the
// node graph of the document on screen, the command row and the status line.
// Nothing here keeps state; every gesture comes back as a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mirvane/view/view.hpp"
#include "mirvane/wire_escena/accessible.hpp"
#include "platform/accessibility/accessibility.hpp"
#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/app_mirvane/msg.hpp"
#include "sorvek/app_mirvane/tema.hpp"

namespace sorvek::app_mirvane::vista {

// The help text of the status line; every separator is two blanks, a middle
// dot and two blanks.
inline constexpr std::string_view AYUDA =
    "Enter: nombre = expresión  ·  unidad saco = 50 kg  ·  click: elegir  ·  der.: volver "
    "perilla  ·  Supr: cortar  ·  Espacio: un paso  ·  Ctrl+Enter: entrar al subgrafo  ·  "
    "Esc: volver  ·  Ctrl+S: guardar  ·  Ctrl+0: encuadrar";

// The command input's placeholder while no existing node is selected.
inline constexpr std::string_view EJEMPLO =
    "5 kg + 10 lb   ·   peso = masa * 9.8 m/s^2   ·   unidad saco = 50 kg";

using V = mirvane::view::View<modelo::Msg>;

// The window: canvas, command row and status line, top to bottom.
V raiz(const modelo::Modelo& m, const tema::Tema& tema);
// The same, with the canvas built once its size is known, and then only
// the nodes and cables that fall in it: what the window draws. The canvas
// is built while the frame lays the window out, so `m` must outlive that.
V raiz_a_medida(const modelo::Modelo& m, const tema::Tema& tema);

// The canvas alone: the node graph of `m.doc` with the node bodies, its
// gestures turned into messages. With `area` (the canvas's size in pixels)
// only what falls in it.
V lienzo(const modelo::Modelo& m, const tema::Tema& tema,
         std::optional<std::pair<float, float>> area = std::nullopt);

// The key under which the canvas lists its nodes for assistive clients.
inline constexpr std::uint64_t kNodosAccesibles = 1;
// Every node of the document on screen as an item of the canvas's list, on
// screen or not, in id order, where its box stands or would stand: what
// each box is for a screen reader (name, value or error, selection, the
// focus on the selected node), built from the model, since the canvas
// builds only the boxes that show. Item k + 1 is the k-th node.
std::shared_ptr<const mirvane::wire_escena::ArbolAccesible> nodos_accesibles(
    const modelo::Modelo& m);
// A screen reader's action on item `k` of that list: a click chooses its
// node, and the canvas pans to it.
std::optional<modelo::Msg> accion_accesible(const modelo::Modelo& m, std::uint32_t k,
                                            platform::accessibility::Action a);
// A screen reader's number for item `k` of that list, a knob: the knob moves
// there as a drag moves it.
std::optional<modelo::Msg> valor_accesible(const modelo::Modelo& m, std::uint32_t k, double valor);

// The command input's placeholder.
std::string marcador(const modelo::Modelo& m);

// The most characters the status line shows; a longer text ends in "…".
inline constexpr std::size_t kMaxEstado = 400;

// The status line: the model's message, or the breadcrumb and a hint about
// the selected node. `mensaje` tells which, for the colour.
struct Estado {
  std::string texto;
  bool mensaje = false;
};
Estado estado(const modelo::Modelo& m);

// A script keeps no positions, so every node of an opened one stands at
// (0, 0), each hiding the others and the first cut by the window's corner.
// When that is so, they are placed in layers, left to right along the cables,
// as the canvas draws them; a document with any position of its own is left
// as it is. Every subgraph's inside is placed by the same rule.
void colocar_apilados(core::doc::DocSorvek& doc);

}  // namespace sorvek::app_mirvane::vista
