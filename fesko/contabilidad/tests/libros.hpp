// Small books shared by the accounting tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fesko/contabilidad/registros.hpp"

namespace fesko::contabilidad::prueba {

using dimensiones::Dimensiones;
using libro::AsientoLibro;
using libro::CuentaInfo;
using libro::Movimiento;

// Amounts are taken as given: both sides may be set at once, and either may be negative.
inline Movimiento mov(std::string cuenta, std::int64_t debe, std::int64_t haber,
                      Dimensiones etiquetas = {}) {
  return Movimiento{std::move(cuenta), debe, haber, std::move(etiquetas)};
}

inline AsientoLibro asiento(std::string id, std::string fecha, std::vector<Movimiento> movs,
                            std::string etiqueta = "") {
  AsientoLibro a;
  a.id = std::move(id);
  a.fecha = std::move(fecha);
  // Reads a.id because the id parameter has already been moved from. Tests rely on the result: id
  // A gives dA.
  a.descripcion = "d" + a.id;
  a.etiqueta = std::move(etiqueta);
  a.movimientos = std::move(movs);
  return a;
}

// Goes through con, so a blank v gives an empty set.
inline Dimensiones etiqueta(std::string k, std::string v) {
  return Dimensiones{}.con(std::move(k), std::move(v));
}

}  // namespace fesko::contabilidad::prueba
