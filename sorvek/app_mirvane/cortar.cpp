// Cortar el nodo seleccionado, con todo lo que se calcula de él.
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sorvek/app_mirvane/modelo.hpp"
#include "sorvek/core/recablear.hpp"

namespace sorvek::app_mirvane::modelo {

void Modelo::borrar() {
  const std::optional<std::uint64_t> id = seleccion;
  seleccion.reset();
  if (!id) return;
  // The step keeps the nodes and cables cut, not the document.
  PasoNodo paso;
  paso.id = *id;
  paso.siguiente = doc.siguiente;
  paso.seleccion = id;
  paso.que = fmt::format("cortar «{}»", etiqueta_de(*id));
  std::vector<core::doc::Nodo> fuera;
  // The record of names and count follows the nodes cut out.
  std::optional<Seguimiento> s;
  if (seguido && seguido->generacion == generacion) s = std::move(seguido);
  seguido.reset();
  // A node that is already gone is cut without a word.
  auto cortados = [&] {
    try {
      return core::doc::cercenar(doc, *id, fuera, paso.cables, s ? &s->indice : nullptr);
    } catch (...) {
      // Nothing went: the selection stays.
      seleccion = id;
      throw;
    }
  }();
  if (!cortados) {
    seguido = std::move(s);
    return;
  }
  // What went, as the other side of the step holds it; room for it first.
  try {
    paso.resto.reserve(fuera.size() - 1);
  } catch (...) {
    // Nothing kept yet: what went comes back as it was.
    paso.cables.deshacer(doc.aristas);
    for (core::doc::Nodo& n : fuera) {
      const std::uint64_t k = n.id;
      doc.nodos.emplace(k, std::move(n));
    }
    seleccion = id;
    throw;
  }
  for (core::doc::Nodo& n : fuera) {
    const std::uint64_t k = n.id;
    if (k == *id) {
      paso.nodo.emplace(std::move(n));
    } else {
      paso.resto.emplace_back(k, std::move(n));
    }
  }
  const std::uint64_t registrados = historia.registrados();
  std::optional<std::string> por_que;
  try {
    // Inside a subgraph a cut must leave a document a file can hold.
    por_que = por_que_no_se_abriria();
    if (!por_que) registrar(std::move(paso));
  } catch (...) {
    // Not kept, the step takes the cut back; kept, it is the way back.
    if (historia.registrados() == registrados) paso.alternar(doc, seleccion);
    throw;
  }
  if (por_que) {
    paso.alternar(doc, seleccion);
    mensaje = fmt::format("{} · no se cortó", *por_que);
    return;
  }
  const PasoNodo& hecho = *historia.nodo_atras();
  core::eval::Cambios::Cables movidos = hecho.cables_movidos(doc.aristas);
  bool contada = true;
  if (s) {
    s->cablear(movidos.quitados, movidos.puestos);
    if (hecho.nodo) contada = s->quitar(*hecho.nodo, doc) && contada;
    for (const auto& [k, n] : hecho.resto) {
      if (n) contada = s->quitar(*n, doc) && contada;
    }
    contada = s->recontar(doc) && contada;
  }
  reevaluar(core::eval::Cambios{.nodos = std::move(*cortados), .cables = movidos});
  seguir_tras(std::move(s), movidos, contada);
  mensaje = "cortado";
}

}  // namespace sorvek::app_mirvane::modelo
