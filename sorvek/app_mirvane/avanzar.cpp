// Un paso de tiempo: cada retardo toma el valor de su fuente.
#include <fmt/format.h>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

void Modelo::avanzar() {
  if (doc.retardos().empty()) {
    mensaje = "no hay retardos: nada que avanzar";
    return;
  }
  if (escalones.empty()) {
    evaluador.avanzar(estado, doc);
  } else {
    evaluador.olvidar();
    estado.avanzar(doc);
  }
  evaluaciones += doc.nodos.size();
  ++generacion;
  mensaje = fmt::format("paso {}", estado.pasos);
}

}  // namespace sorvek::app_mirvane::modelo
