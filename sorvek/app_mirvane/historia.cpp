#include "sorvek/app_mirvane/historia.hpp"

#include <fmt/format.h>

#include <utility>

#include "sorvek/app_mirvane/diag.hpp"
#include "sorvek/app_mirvane/modelo.hpp"

namespace sorvek::app_mirvane::modelo {

void Historia::registrar(Paso antes, std::string clave) {
  adelante_.clear();
  atras_.push_back(std::move(antes));
  if (atras_.size() > kPasos) atras_.pop_front();
  abierta_ = std::move(clave);
}

std::optional<Paso> Historia::deshacer(Paso ahora) {
  cerrar();
  if (atras_.empty()) return std::nullopt;
  Paso antes = std::move(atras_.back());
  atras_.pop_back();
  ahora.que = antes.que;
  adelante_.push_back(std::move(ahora));
  return antes;
}

std::optional<Paso> Historia::rehacer(Paso ahora) {
  cerrar();
  if (adelante_.empty()) return std::nullopt;
  Paso despues = std::move(adelante_.back());
  adelante_.pop_back();
  ahora.que = despues.que;
  atras_.push_back(std::move(ahora));
  return despues;
}

namespace {

// Puts `p` on screen: the document, its selection while that node is still
// there, a fresh evaluation, and a command input without the text's own
// history, so the next redo is the canvas's too.
void poner(Modelo& m, Paso p) {
  m.doc = std::move(p.doc);
  m.seleccion = p.seleccion && m.doc.nodo(*p.seleccion) ? p.seleccion : std::nullopt;
  m.arrastre.reset();
  if (m.entrada.is_empty()) m.entrada.clear();
  m.reevaluar_todo();
  diag::volcar(m);
}

}  // namespace

void Modelo::registrar(Paso antes, std::string clave) {
  historia.registrar(std::move(antes), std::move(clave));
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

std::string Modelo::etiqueta_de(std::uint64_t id) const {
  auto n = doc.nodo(id);
  return n ? n->get().etiqueta() : std::string("?");
}

}  // namespace sorvek::app_mirvane::modelo
