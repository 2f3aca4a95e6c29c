// A widget's own accessible subtree, attached to its node for content the
// widget draws itself. Shared and immutable; nothing in it is trusted:
// child links that point backwards, out of range or in cycles are dropped
// when the subtree is grafted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirvane::wire_escena {

// A control that stands at a number between two bounds (a slider): where it
// stands, its bounds, and the step a key moves it by.
struct ValueRange {
  double minimum = 0, maximum = 0, step = 0, current = 0;
  friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

struct NodoAccesible {
  std::vector<std::uint32_t> hijos;  // indices into `nodos`; only later ones count
  std::optional<std::string> etiqueta;
  std::optional<std::string> descripcion;
  std::optional<std::string> valor;
  float x = 0, y = 0, w = 0, h = 0;  // from the host node's top-left corner
  std::optional<std::uint8_t> rol;   // a role byte; above 31 or none: generic
  bool deshabilitado = false;
  bool solo_lectura = false;
  bool requerido = false;
  bool accionable = false;
  bool enfocable = false;
  std::optional<bool> marcado;
  std::optional<bool> expandido;
  std::optional<bool> seleccionado;  // none: it cannot be selected
  bool invalido = false;             // what it holds is in error
  // A slider's number: clients read it and ask for another one through the
  // host's `a11y_set_value`.
  std::optional<ValueRange> range;
  friend bool operator==(const NodoAccesible&, const NodoAccesible&) = default;
};

struct ArbolAccesible {
  std::vector<NodoAccesible> nodos;  // node 0 is the root
  std::optional<std::uint32_t> foco;
  friend bool operator==(const ArbolAccesible&, const ArbolAccesible&) = default;
};

}  // namespace mirvane::wire_escena
