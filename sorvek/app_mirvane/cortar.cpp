// Cortar el nodo seleccionado, con todo lo que se calcula de él.
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

void Modelo::borrar() {
  const std::optional<std::uint64_t> id = seleccion;
  seleccion.reset();
  if (!id) return;
  Paso antes{doc, id, fmt::format("cortar «{}»", etiqueta_de(*id))};
  // A node that is already gone is cut without a word.
  auto cortados = doc.cercenar(*id);
  if (!cortados) return;
  // Inside a subgraph a cut must leave a document a file can hold.
  if (auto por_que = por_que_no_se_abriria()) {
    doc = std::move(antes.doc);
    seleccion = id;
    mensaje = fmt::format("{} · no se cortó", *por_que);
    return;
  }
  registrar(std::move(antes));
  reevaluar(core::eval::Cambios{std::move(*cortados)});
  mensaje = "cortado";
}

}  // namespace sorvek::app_mirvane::modelo
