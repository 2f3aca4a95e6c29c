// Un paso de tiempo: cada retardo toma el valor de su fuente.
#include <fmt/format.h>

#include <algorithm>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

bool Modelo::hay_retardos() const {
  if (escalones.empty() && seguido && seguido->generacion == generacion)
    return seguido->indice.retardos() > 0;
  return std::any_of(doc.nodos.begin(), doc.nodos.end(), [](const auto& e) {
    return e.second.cuerpo.template es<core::doc::cuerpo::Retardo>();
  });
}

void Modelo::avanzar() {
  if (!hay_retardos()) {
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
  // A step changes values, never the document: the record of names and
  // count still answers for it.
  const bool al_dia = seguido && seguido->generacion == generacion;
  ++generacion;
  if (al_dia) seguido->generacion = generacion;
  mensaje = fmt::format("paso {}", estado.pasos);
}

}  // namespace sorvek::app_mirvane::modelo
