// How a typed command line is read before anything touches the document: a
// unit definition, a named line ("name = expression") or an unnamed line.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace sorvek::app_mirvane::linea {

namespace clase {
struct Vacia {
  friend bool operator==(const Vacia&, const Vacia&) = default;
};
struct Unidad {
  std::string simbolo;
  std::string expresion;
  friend bool operator==(const Unidad&, const Unidad&) = default;
};
struct Nombrada {
  std::string nombre;
  std::string expresion;
  friend bool operator==(const Nombrada&, const Nombrada&) = default;
};
// The whole trimmed line is the body.
struct Anonima {
  std::string texto;
  friend bool operator==(const Anonima&, const Anonima&) = default;
};
}  // namespace clase

using Clase = std::variant<clase::Vacia, clase::Unidad, clase::Nombrada, clase::Anonima>;

// Without Unicode White_Space at either end.
std::string_view recortar(std::string_view texto) noexcept;

// "unidad" or "unit", then white space, then a rest holding "=", is a unit
// line; a unit word without "=" reads as an ordinary line. A name is a run of
// letters, digits, "'" and "_" not starting with an ASCII digit, and "==",
// "<=", ">=", "!=" never assign.
Clase clasificar(std::string_view texto);

// The typed text as one script line: line feeds and carriage returns (what a
// paste could bring along) become blanks.
std::string una_linea(std::string_view texto);

}  // namespace sorvek::app_mirvane::linea
