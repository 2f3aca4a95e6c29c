// Entering and leaving subgraphs.
#include <fmt/format.h>

#include <utility>

#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

using core::doc::DocSorvek;
using core::doc::cuerpo::Constante;
using core::doc::cuerpo::Subgrafo;

void Modelo::entrar(std::uint64_t id) {
  // Only an existing subgraph node opens.
  auto nodo = doc.nodo(id);
  if (!nodo) {
    mensaje = "ese nodo no existe";
    return;
  }
  const auto* sub = nodo->get().cuerpo.como<Subgrafo>();
  if (sub == nullptr) {
    mensaje = "eso no es un subgrafo";
    return;
  }
  DocSorvek interior = *sub->doc;

  // Outside this level's own pins are constants, with the same ids as the
  // ones the current evaluation added for them, so `estado` holds their values.
  const DocSorvek* afuera = &doc;
  DocSorvek con_pines;
  if (!escalones.empty()) {
    con_pines = doc;
    for (auto& p : pines_vivos()) {
      const std::uint64_t k = con_pines.agregar(Constante{std::move(p.valor)});
      (void)con_pines.nombrar(k, p.nombre);
    }
    (void)con_pines.cablear_por_nombre();
    afuera = &con_pines;
  }

  // The inside's pins take the values fed into node `id` outside.
  std::vector<PinResuelto> resueltos;
  const std::vector<std::string> nombres = interior.pines_subgrafo();
  for (const auto& nombre : nombres) {
    const auto fuente = afuera->origen_de(id, nombre);
    if (!fuente) continue;
    const core::eval::Resultado* r = estado.valor(*fuente);
    if (r == nullptr || !r->has_value()) continue;
    resueltos.push_back(PinResuelto{nombre, r->value()});
  }
  const std::size_t faltan = nombres.size() - resueltos.size();

  // The outer level, its evaluation state included, waits in the step.
  // The inside keeps a history of its own: the outer level's steps restore
  // documents that do not hold what is done in here.
  escalones.push_back(Escalon{std::move(doc), std::move(pines), id, pan, zoom, std::move(estado),
                              std::move(historia), std::move(evaluador)});
  historia = {};
  evaluador = {};
  doc = std::move(interior);
  pines = std::move(resueltos);
  estado = {};
  seleccion.reset();
  entrada.clear();
  pan = {0.0f, 0.0f};
  zoom = 1.0f;
  // A knob of this level may share an id with the one dragged outside.
  arrastre.reset();

  // Inside: the status, then the inside evaluated and reported.
  mensaje = faltan == 0 ? std::string("adentro")
                        : fmt::format("adentro · {} pin(s) sin valor desde afuera", faltan);
  reevaluar_todo();
  diag::volcar(*this);
}

void Modelo::volver() {
  if (escalones.empty()) {
    mensaje = "ya estás en la raíz";
    return;
  }
  // The edited inside goes back into its node, if the node is still there.
  Escalon paso = std::move(escalones.back());
  escalones.pop_back();
  DocSorvek interior = std::move(doc);
  doc = std::move(paso.doc);
  // What was done inside becomes one step of the outer level's history.
  Paso antes{doc, paso.nodo, fmt::format("editar «{}»", etiqueta_de(paso.nodo))};
  if (auto nodo = doc.nodo_mut(paso.nodo)) {
    nodo->get().cuerpo = Subgrafo{core::doc::CajaDoc(std::move(interior))};
  }
  doc.podar_cables();
  // A pin added inside is fed by its namesake here, as reopening the file
  // would feed it; edits inside that would close a loop were refused.
  (void)doc.cablear_por_nombre();
  historia = std::move(paso.historia);
  if (!(doc == antes.doc)) registrar(std::move(antes));

  // The outer level's view and evaluation state come back before it is
  // evaluated again, so its step count and delay memories carry over.
  pines = std::move(paso.pines);
  pan = paso.pan;
  zoom = paso.zoom;
  estado = std::move(paso.estado);
  evaluador = std::move(paso.evaluador);
  seleccion = paso.nodo;
  arrastre.reset();
  mensaje = "de vuelta";
  // The outer level as it was left, but for the subgraph node's new inside
  // and the cables around it.
  reevaluar(core::eval::Cambios{{paso.nodo}});
  diag::volcar(*this);
}

std::vector<std::string> Modelo::miga() const {
  std::vector<std::string> etiquetas;
  etiquetas.reserve(escalones.size());
  for (const auto& e : escalones) {
    auto nodo = e.doc.nodo(e.nodo);
    etiquetas.push_back(nodo ? nodo->get().etiqueta() : std::string("?"));
  }
  return etiquetas;
}

}  // namespace sorvek::app_mirvane::modelo
