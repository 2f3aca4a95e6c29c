#include "sorvek/app_mirvane/historia.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

namespace {

// Every node of `d`, those inside subgraphs included, without recursion:
// nesting has no depth bound here.
std::size_t contar_nodos(const core::doc::DocSorvek& d) {
  std::size_t n = 0;
  std::vector<const core::doc::DocSorvek*> pila{&d};
  while (!pila.empty()) {
    const core::doc::DocSorvek* x = pila.back();
    pila.pop_back();
    n += x->nodos.size();
    for (const auto& [id, nodo] : x->nodos) {
      if (const auto* sub = nodo.cuerpo.como<core::doc::cuerpo::Subgrafo>())
        pila.push_back(&*sub->doc);
    }
  }
  return n;
}

}  // namespace

void Historia::registrar(Paso antes, std::optional<Gesto> gesto) {
  for (const auto& g : adelante_) nodos_ -= g.nodos;
  adelante_.clear();
  const std::size_t n = contar_nodos(antes.doc);
  atras_.push_back(Guardado{std::move(antes), n});
  nodos_ += n;
  while (atras_.size() > kPasos || (nodos_ > tope_nodos_ && atras_.size() > 1)) {
    nodos_ -= atras_.front().nodos;
    atras_.pop_front();
  }
  abierta_ = gesto;
}

std::optional<Paso> Historia::retirar() {
  cerrar();
  if (atras_.empty()) return std::nullopt;
  Guardado sale = std::move(atras_.back());
  atras_.pop_back();
  nodos_ -= sale.nodos;
  return std::move(sale.paso);
}

std::optional<Paso> Historia::sacar(std::deque<Guardado>& de, std::deque<Guardado>& a, Paso ahora) {
  cerrar();
  if (de.empty()) return std::nullopt;
  Guardado sale = std::move(de.back());
  de.pop_back();
  ahora.que = sale.paso.que;
  const std::size_t n = contar_nodos(ahora.doc);
  a.push_back(Guardado{std::move(ahora), n});
  nodos_ = nodos_ - sale.nodos + n;
  return std::move(sale.paso);
}

std::optional<Paso> Historia::deshacer(Paso ahora) {
  return sacar(atras_, adelante_, std::move(ahora));
}

std::optional<Paso> Historia::rehacer(Paso ahora) {
  return sacar(adelante_, atras_, std::move(ahora));
}

namespace {

// Puts `p` on screen: the document, its selection while that node is still
// there, a fresh evaluation, and a command input without the text's own
// history, so the next redo is the canvas's too.
void poner(Modelo& m, Paso p) {
  core::eval::Cambios cambios = core::eval::cambios_entre(m.doc, p.doc);
  m.doc = std::move(p.doc);
  m.seleccion = p.seleccion && m.doc.nodo(*p.seleccion) ? p.seleccion : std::nullopt;
  m.arrastre.reset();
  if (m.entrada.is_empty()) m.entrada.clear();
  m.reevaluar(std::move(cambios));
  diag::volcar(m);
}

}  // namespace

void Modelo::registrar(Paso antes, std::optional<Gesto> gesto) {
  historia.registrar(std::move(antes), gesto);
  if (entrada.is_empty()) entrada.clear();
}

void Modelo::deshacer() {
  auto antes = historia.deshacer(paso_actual({}));
  if (!antes) {
    mensaje = "nada que deshacer";
    return;
  }
  mensaje = fmt::format("deshecho: {}", antes->que);
  poner(*this, std::move(*antes));
}

void Modelo::rehacer() {
  auto despues = historia.rehacer(paso_actual({}));
  if (!despues) {
    mensaje = "nada que rehacer";
    return;
  }
  mensaje = fmt::format("rehecho: {}", despues->que);
  poner(*this, std::move(*despues));
}

void Modelo::sin_memoria(std::optional<Paso> antes) noexcept {
  try {
    if (!antes && historia.gesto_abierto()) antes = historia.retirar();
    historia.cerrar();
    arrastre.reset();
    // Without a state to go back to, nothing had changed yet: the values on
    // screen still hold.
    if (antes) {
      doc = std::move(antes->doc);
      seleccion = antes->seleccion && doc.nodo(*antes->seleccion) ? antes->seleccion : std::nullopt;
      reevaluar_todo();
    }
  } catch (const std::bad_alloc&) {
    // Not even the document as it was evaluates: it stays, without values.
    estado = {};
    evaluador.olvidar();
    ++generacion;
  }
  try {
    mensaje = "el documento no cabe en memoria: el cambio no se aplicó";
  } catch (const std::bad_alloc&) {
    mensaje.reset();
  }
}

std::string Modelo::etiqueta_de(std::uint64_t id) const {
  auto n = doc.nodo(id);
  return n ? n->get().etiqueta() : std::string("?");
}

}  // namespace sorvek::app_mirvane::modelo
