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

// What a node kept weighs against the node budget: that node, and what it
// nests.
std::size_t contar_nodos(const std::optional<core::doc::Nodo>& n) {
  if (!n) return 1;
  const auto* sub = n->cuerpo.como<core::doc::cuerpo::Subgrafo>();
  return sub == nullptr ? 1 : 1 + contar_nodos(*sub->doc);
}

std::size_t contar_nodos(const PasoNodo& p) {
  std::size_t n = contar_nodos(p.nodo);
  for (const auto& [id, otro] : p.resto) n += contar_nodos(otro);
  return n;
}

// Node `id` of `doc` and `guardado` trade places: the one on screen goes to
// the record and the record's to the screen, either of them none. Doing it
// twice changes nothing. Only a node that comes back allocates, for its
// entry, before anything changes.
void cambiar(core::doc::DocSorvek& doc, std::uint64_t id,
             std::optional<core::doc::Nodo>& guardado) {
  const auto it = doc.nodos.find(id);
  if (it != doc.nodos.end()) {
    if (guardado) {
      std::swap(it->second, *guardado);
    } else {
      guardado.emplace(std::move(it->second));
      doc.nodos.erase(it);
    }
  } else if (guardado) {
    doc.nodos.emplace(id, std::move(*guardado));
    guardado.reset();
  }
}

}  // namespace

void PasoNodo::alternar(core::doc::DocSorvek& doc, std::optional<std::uint64_t>& sel) {
  const auto cables_a_la_vez = [&](bool deshacer) {
    if (deshacer) {
      cables.deshacer(doc.aristas);
    } else {
      cables.rehacer(doc.aristas);
    }
  };
  cables_a_la_vez(hecho);
  std::size_t hechos = 0;  // nodes traded, `id` first
  try {
    if (!solo_cables) cambiar(doc, id, nodo);
    for (hechos = 1; hechos <= resto.size(); ++hechos)
      cambiar(doc, resto[hechos - 1].first, resto[hechos - 1].second);
  } catch (...) {
    // What was traded goes back: nodes that left give back their room, and
    // the room the cables took back is still theirs.
    for (std::size_t i = hechos; i-- > 1;) cambiar(doc, resto[i - 1].first, resto[i - 1].second);
    if (hechos > 0 && !solo_cables) cambiar(doc, id, nodo);
    cables_a_la_vez(!hecho);
    throw;
  }
  std::swap(doc.siguiente, siguiente);
  std::swap(sel, seleccion);
  hecho = !hecho;
}

std::vector<std::uint64_t> PasoNodo::ids() const {
  std::vector<std::uint64_t> v{id};
  v.reserve(1 + resto.size());
  for (const auto& [k, n] : resto) v.push_back(k);
  return v;
}

core::eval::Cambios::Cables PasoNodo::cables_movidos(
    const std::vector<core::doc::Arista>& aristas) const {
  auto [fuera, dentro] = cables.movidos(aristas, hecho);
  return {std::move(fuera), std::move(dentro)};
}

Historia::Guardado& Historia::hueco() {
  // The entry first: when it cannot be had, nothing has changed.
  atras_.emplace_back();
  // Kept aside until the change goes through, which a failure undoes.
  for (const auto& x : adelante_) nodos_ -= x.nodos;
  descartados_.clear();
  descartados_.swap(adelante_);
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

void Historia::registrar(Paso&& antes, std::optional<Gesto> gesto) {
  const std::size_t n = contar_nodos(antes.doc);
  Guardado& g = hueco();
  g.paso = std::move(antes);
  g.nodos = n;
  recortar(gesto);
}

void Historia::registrar(PasoNodo&& hecho, std::optional<Gesto> gesto) {
  const std::size_t n = contar_nodos(hecho);
  Guardado& g = hueco();
  g.paso = std::move(hecho);
  g.nodos = n;
  recortar(gesto);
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
  if (adelante_.empty()) {
    for (const auto& x : descartados_) nodos_ += x.nodos;
    adelante_.swap(descartados_);
  }
  descartados_.clear();
  return true;
}

std::optional<std::string> Historia::sacar_en(std::deque<Guardado>& de, std::deque<Guardado>& a,
                                              core::doc::DocSorvek& doc,
                                              std::optional<std::uint64_t>& sel) {
  cerrar();
  if (de.empty()) return std::nullopt;
  Guardado& sale = de.back();
  auto* todo = std::get_if<Paso>(&sale.paso);
  // Its name, what the other side weighs, and its entry, before anything
  // changes.
  std::string que = std::visit([](const auto& p) { return p.que; }, sale.paso);
  const std::size_t n = todo != nullptr ? contar_nodos(doc) : sale.nodos;
  a.emplace_back();
  try {
    if (todo != nullptr) {
      std::swap(doc, todo->doc);
      std::swap(sel, todo->seleccion);
    } else {
      std::get<PasoNodo>(sale.paso).alternar(doc, sel);
    }
  } catch (...) {
    a.pop_back();
    throw;
  }
  nodos_ = nodos_ - sale.nodos + n;
  sale.nodos = n;
  a.back() = std::move(sale);
  de.pop_back();
  return que;
}

namespace {

const PasoNodo* nodo_de(const auto& pasos) noexcept {
  if (pasos.empty()) return nullptr;
  return std::get_if<PasoNodo>(&pasos.back().paso);
}

const core::doc::DocSorvek* doc_de(const auto& pasos) noexcept {
  if (pasos.empty()) return nullptr;
  const auto* p = std::get_if<Paso>(&pasos.back().paso);
  return p == nullptr ? nullptr : &p->doc;
}

}  // namespace

const PasoNodo* Historia::nodo_atras() const noexcept { return nodo_de(atras_); }

const PasoNodo* Historia::nodo_adelante() const noexcept { return nodo_de(adelante_); }

const core::doc::DocSorvek* Historia::doc_atras() const noexcept { return doc_de(atras_); }

const core::doc::DocSorvek* Historia::doc_adelante() const noexcept { return doc_de(adelante_); }

std::optional<std::string> Historia::deshacer_en(core::doc::DocSorvek& doc,
                                                 std::optional<std::uint64_t>& sel) {
  return sacar_en(atras_, adelante_, doc, sel);
}

std::optional<std::string> Historia::rehacer_en(core::doc::DocSorvek& doc,
                                                std::optional<std::uint64_t>& sel) {
  return sacar_en(adelante_, atras_, doc, sel);
}

void Modelo::registrar(Paso&& antes, std::optional<Gesto> gesto) {
  historia.registrar(std::move(antes), gesto);
  if (entrada.is_empty()) entrada.clear();
}

void Modelo::registrar(PasoNodo&& hecho, std::optional<Gesto> gesto) {
  historia.registrar(std::move(hecho), gesto);
  if (entrada.is_empty()) entrada.clear();
}

namespace {

// Puts the other side of the last step (back with `deshacer`, else
// forward) on screen, in place: the document, its selection while that node
// is still there, the evaluation following what changed, and a command
// input without the text's own history, so the next redo is the canvas's
// too. The record of names and count follows a step of a few nodes when it
// can. False when there is no step.
bool poner(Modelo& m, bool deshacer) {
  const PasoNodo* nodos = deshacer ? m.historia.nodo_atras() : m.historia.nodo_adelante();
  const core::doc::DocSorvek* todo = deshacer ? m.historia.doc_atras() : m.historia.doc_adelante();
  if (nodos == nullptr && todo == nullptr) return false;
  core::eval::Cambios cambios;
  std::optional<Seguimiento> seguido;
  bool bien = false;
  if (nodos != nullptr) {
    // The step changes those nodes: taken back, their ids are handed out again.
    cambios = core::eval::Cambios{.nodos = nodos->ids(), .nuevos_nombrados = true};
    if (m.seguido && m.seguido->generacion == m.generacion) {
      seguido = std::move(m.seguido);
      bien = true;
    }
  } else {
    cambios = core::eval::cambios_entre(m.doc, *todo);
  }
  m.seguido.reset();
  // The nodes as they stand leave the record, or enter it.
  const auto seguir_nodos = [&](bool entran) {
    if (!bien) return;
    for (const std::uint64_t id : cambios.nodos) {
      const auto it = m.doc.nodos.find(id);
      if (it == m.doc.nodos.end()) continue;
      if (!(entran ? seguido->poner(it->second, m.doc) : seguido->quitar(it->second, m.doc)))
        bien = false;
    }
  };
  seguir_nodos(false);
  // Cables alone change no line of the file but a delay's.
  const bool mismas_lineas = nodos != nullptr && nodos->solo_cables;
  auto que = deshacer ? m.historia.deshacer_en(m.doc, m.seleccion)
                      : m.historia.rehacer_en(m.doc, m.seleccion);
  seguir_nodos(true);
  // What the cables did, read off the step where it now stands.
  const PasoNodo* hecho = nodos == nullptr ? nullptr
                          : deshacer       ? m.historia.nodo_adelante()
                                           : m.historia.nodo_atras();
  if (hecho != nullptr) cambios.cables = hecho->cables_movidos(m.doc.aristas);
  if (bien) {
    seguido->cablear(cambios.cables->quitados, cambios.cables->puestos);
    bien = seguido->recontar(m.doc);
  }
  if (bien) m.seguido = std::move(seguido);
  // A step whose document the file could not hold once saved goes back
  // where it was, and says why. What a step gives back is a state the
  // program held, checked then: asked wherever the count is at hand (a
  // whole document is compared whole anyway), it is not counted anew.
  const bool contada = todo != nullptr || (m.seguido && m.seguido->generacion == m.generacion);
  if (const auto no_cabe = mismas_lineas || !contada ? std::nullopt : m.no_cabria_ahora()) {
    m.seguido.reset();
    (void)(deshacer ? m.historia.rehacer_en(m.doc, m.seleccion)
                    : m.historia.deshacer_en(m.doc, m.seleccion));
    m.mensaje = fmt::format("{} · no se {}", *no_cabe, deshacer ? "deshizo" : "rehízo");
    return true;
  }
  if (hecho != nullptr) {
    // A pin the step left free (a delay whose source went, a cable taken
    // back) may have a namesake the whole wiring would feed it from.
    if (m.seguido &&
        !m.seguido->sin_pines_libres(m.doc, cambios.cables->quitados, cambios.cables->puestos))
      m.seguido.reset();
  }
  m.mensaje = std::string(deshacer ? "deshecho: " : "rehecho: ") + *que;
  if (m.seleccion && !m.doc.nodo(*m.seleccion)) m.seleccion.reset();
  m.arrastre.reset();
  if (m.entrada.is_empty()) m.entrada.clear();
  m.reevaluar(std::move(cambios));
  if (m.seguido) m.seguido->generacion = m.generacion;
  diag::volcar(m);
  return true;
}

}  // namespace

std::optional<PasoNodo> Modelo::paso_de(std::uint64_t id, std::string que) const {
  const auto it = doc.nodos.find(id);
  if (it == doc.nodos.end()) return std::nullopt;
  PasoNodo p;
  p.id = id;
  p.nodo = it->second;
  p.siguiente = doc.siguiente;
  p.seleccion = seleccion;
  p.que = std::move(que);
  return p;
}

void Modelo::deshacer() {
  if (!poner(*this, true)) mensaje = "nada que deshacer";
}

void Modelo::rehacer() {
  if (!poner(*this, false)) mensaje = "nada que rehacer";
}

void Modelo::sin_memoria(std::optional<Paso> antes, Vuelta vuelta) noexcept {
  try {
    // What it keeps of the document may be half written.
    seguido.reset();
    bool vuelto = false;
    if (antes) {
      doc = std::move(antes->doc);
      seleccion = antes->seleccion;
      vuelto = true;
    } else if (vuelta == Vuelta::Rehacer) {
      vuelto = historia.rehacer_en(doc, seleccion).has_value();
    } else if (vuelta == Vuelta::Deshacer) {
      vuelto = historia.deshacer_en(doc, seleccion).has_value();
    } else if (vuelta == Vuelta::Retirar || historia.gesto_abierto()) {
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
