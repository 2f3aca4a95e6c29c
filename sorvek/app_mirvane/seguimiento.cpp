#include "sorvek/app_mirvane/seguimiento.hpp"

namespace sorvek::app_mirvane::modelo {

namespace g = store::guion;

bool Seguimiento::quitar(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  indice.quitar(n, d);
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || indice.retardos() > 0) return false;
  cuenta.definiciones -= c->definiciones;
  cuenta.expresiones -= c->expresiones;
  return true;
}

bool Seguimiento::poner(const core::doc::Nodo& n, const core::doc::DocSorvek& d) {
  indice.poner(n, d);
  const std::optional<g::Cuenta> c = g::contar_linea(d, n);
  if (!c || indice.retardos() > 0) return false;
  cuenta.definiciones += c->definiciones;
  cuenta.expresiones += c->expresiones;
  return true;
}

std::optional<Seguimiento> seguir(const core::doc::DocSorvek& d, std::uint64_t generacion) {
  if (!core::doc::poda_al_dia(d)) return std::nullopt;
  return Seguimiento{generacion, core::doc::Indice(d), g::contar(d)};
}

}  // namespace sorvek::app_mirvane::modelo
