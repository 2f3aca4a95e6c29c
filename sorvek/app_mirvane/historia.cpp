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
    for (const auto& [clave, nodo] : x->nodos) {
      if (const auto* sub = nodo.cuerpo.como<core::doc::cuerpo::Subgrafo>())
        pila.push_back(&*sub->doc);
    }
  }
  return n;
}

// What a step of one node weighs against the node budget: that node, and
// what it nests.
std::size_t contar_nodos(const PasoNodo& p) {
  if (!p.nodo) return 1;
  const auto* sub = p.nodo->cuerpo.como<core::doc::cuerpo::Subgrafo>();
  return sub == nullptr ? 1 : 1 + contar_nodos(*sub->doc);
}

}  // namespace

void PasoNodo::alternar(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel) {
  auto it = doc.nodos.find(id);
  if (hecho) {
    cables.deshacer(doc.aristas);
    if (nodo) {
      std::swap(it->second, *nodo);
    } else {
      nodo.emplace(std::move(it->second));
      doc.nodos.erase(it);
    }
  } else {
    cables.rehacer(doc.aristas);
    if (it != doc.nodos.end()) {
      std::swap(it->second, *nodo);
    } else {
      try {
        doc.nodos.emplace(id, std::move(*nodo));
      } catch (...) {
        // The room the cables took back is still theirs: this cannot fail.
        cables.deshacer(doc.aristas);
        throw;
      }
      nodo.reset();
    }
  }
  std::swap(doc.siguiente, siguiente);
  std::swap(sel, seleccion);
  hecho = !hecho;
}

Historia::Guardado& Historia::hueco() {
  // The entry first: when it cannot be had, nothing has changed.
  atras_.emplace_back();
  for (const auto& x : adelante_) nodos_ -= x.nodos;
  adelante_.clear();
  ++registrados_;
  return atras_.back();
}

void Historia::recortar(std::optional<Gesto> gesto) {
  nodos_ += atras_.back().nodos;
  while (atras_.size() > kPasos || (nodos_ > tope_nodos_ && atras_.size() > 1)) {
    nodos_ -= atras_.front().nodos;
    atras_.pop_front();
  }
  abierta_ = gesto;
}

void Historia::registrar(Paso antes, std::optional<Gesto> gesto) {
  const std::size_t n = contar_nodos(antes.doc);
  Guardado& g = hueco();
  g.paso = std::move(antes);
  g.nodos = n;
  recortar(gesto);
}

void Historia::registrar(PasoNodo&& hecho) {
  const std::size_t n = contar_nodos(hecho);
  Guardado& g = hueco();
  g.paso = std::move(hecho);
  g.nodos = n;
  recortar(std::nullopt);
}

std::optional<Paso> Historia::retirar() {
  cerrar();
  if (atras_.empty() || !std::holds_alternative<Paso>(atras_.back().paso)) return std::nullopt;
  Guardado sale = std::move(atras_.back());
  atras_.pop_back();
  nodos_ -= sale.nodos;
  return std::get<Paso>(std::move(sale.paso));
}

bool Historia::retirar_en(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel) {
  cerrar();
  if (atras_.empty()) return false;
  if (auto* p = std::get_if<PasoNodo>(&atras_.back().paso)) {
    p->alternar(doc, sel);
  } else {
    Paso& todo = std::get<Paso>(atras_.back().paso);
    doc = std::move(todo.doc);
    sel = todo.seleccion;
  }
  nodos_ -= atras_.back().nodos;
  atras_.pop_back();
  return true;
}

std::optional<Paso> Historia::sacar(std::deque<Guardado>& de, std::deque<Guardado>& a, Paso ahora) {
  cerrar();
  if (de.empty()) return std::nullopt;
  if (auto* p = std::get_if<PasoNodo>(&de.back().paso)) {
    // Made on the state given: the step crosses over as it is.
    p->alternar(ahora.doc, ahora.seleccion);
    ahora.que = p->que;
    a.push_back(std::move(de.back()));
    de.pop_back();
    return ahora;
  }
  Guardado sale = std::move(de.back());
  de.pop_back();
  Paso paso = std::get<Paso>(std::move(sale.paso));
  ahora.que = paso.que;
  const std::size_t n = contar_nodos(ahora.doc);
  a.push_back(Guardado{std::move(ahora), n});
  nodos_ = nodos_ - sale.nodos + n;
  return paso;
}

std::optional<std::pair<std::string, std::uint64_t>> Historia::sacar_en(
    std::deque<Guardado>& de, std::deque<Guardado>& a, core::doc::DocSorvek& doc,
    std::optional<std::uint64_t>& sel) {
  cerrar();
  if (de.empty()) return std::nullopt;
  auto* p = std::get_if<PasoNodo>(&de.back().paso);
  if (p == nullptr) return std::nullopt;
  p->alternar(doc, sel);
  std::pair<std::string, std::uint64_t> hecho{p->que, p->id};
  a.push_back(std::move(de.back()));
  de.pop_back();
  return hecho;
}

namespace {

std::optional<std::uint64_t> nodo_de(const auto& pasos) noexcept {
  if (pasos.empty()) return std::nullopt;
  const auto* p = std::get_if<PasoNodo>(&pasos.back().paso);
  return p == nullptr ? std::nullopt : std::optional(p->id);
}

}  // namespace

std::optional<std::uint64_t> Historia::nodo_atras() const noexcept { return nodo_de(atras_); }

std::optional<std::uint64_t> Historia::nodo_adelante() const noexcept { return nodo_de(adelante_); }

std::optional<std::pair<std::string, std::uint64_t>> Historia::deshacer_en(
    core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel) {
  return sacar_en(atras_, adelante_, doc, sel);
}

std::optional<std::pair<std::string, std::uint64_t>> Historia::rehacer_en(
    core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel) {
  return sacar_en(adelante_, atras_, doc, sel);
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

void Modelo::registrar(PasoNodo&& hecho) {
  historia.registrar(std::move(hecho));
  if (entrada.is_empty()) entrada.clear();
}

namespace {

// Puts the other side of a step of one node on screen, in place: as `poner`
// does, the evaluation following what changed. The record of names and
// count follows the node when it can.
void poner_nodo(Modelo& m, std::uint64_t id, bool deshacer) {
  const std::uint64_t generacion = m.generacion;
  std::optional<Seguimiento> seguido = std::move(m.seguido);
  m.seguido.reset();
  const bool sigue = seguido && seguido->generacion == generacion;
  // The node as it stands leaves the record, or enters it.
  const auto seguir_nodo = [&](bool entra) {
    const auto it = m.doc.nodos.find(id);
    if (!sigue || it == m.doc.nodos.end()) return sigue;
    return entra ? seguido->poner(it->second, m.doc) : seguido->quitar(it->second, m.doc);
  };
  bool bien = seguir_nodo(false);
  auto hecho = deshacer ? m.historia.deshacer_en(m.doc, m.seleccion)
                        : m.historia.rehacer_en(m.doc, m.seleccion);
  bien = seguir_nodo(true) && bien;
  m.mensaje = std::string(deshacer ? "deshecho: " : "rehecho: ") + hecho->first;
  if (m.seleccion && !m.doc.nodo(*m.seleccion)) m.seleccion.reset();
  m.arrastre.reset();
  if (m.entrada.is_empty()) m.entrada.clear();
  // The step changes that one node: taken back, its id is handed out again.
  m.reevaluar(core::eval::Cambios{.nodos = {id}, .nuevos_nombrados = true});
  if (bien) {
    seguido->generacion = m.generacion;
    m.seguido = std::move(seguido);
  }
  diag::volcar(m);
}

}  // namespace

void Modelo::deshacer() {
  if (const auto id = historia.nodo_atras()) {
    poner_nodo(*this, *id, true);
    return;
  }
  auto antes = historia.deshacer(paso_actual({}));
  if (!antes) {
    mensaje = "nada que deshacer";
    return;
  }
  mensaje = fmt::format("deshecho: {}", antes->que);
  poner(*this, std::move(*antes));
}

void Modelo::rehacer() {
  if (const auto id = historia.nodo_adelante()) {
    poner_nodo(*this, *id, false);
    return;
  }
  auto despues = historia.rehacer(paso_actual({}));
  if (!despues) {
    mensaje = "nada que rehacer";
    return;
  }
  mensaje = fmt::format("rehecho: {}", despues->que);
  poner(*this, std::move(*despues));
}

void Modelo::sin_memoria(std::optional<Paso> antes, bool retirar_ultimo) noexcept {
  try {
    // What it keeps of the document may be half written.
    seguido.reset();
    bool vuelto = false;
    if (antes) {
      doc = std::move(antes->doc);
      seleccion = antes->seleccion;
      vuelto = true;
    } else if (retirar_ultimo || historia.gesto_abierto()) {
      vuelto = historia.retirar_en(doc, seleccion);
    }
    historia.cerrar();
    arrastre.reset();
    // Without a state to go back to, nothing had changed yet: the values on
    // screen still hold.
    if (vuelto) {
      if (seleccion && !doc.nodo(*seleccion)) seleccion.reset();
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
