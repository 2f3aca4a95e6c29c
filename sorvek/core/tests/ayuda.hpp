// Small builders shared by the document tests.
#pragma once

#include <string>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/eval.hpp"
#include "sorvek/expr/unidad.hpp"
#include "sorvek/expr/valor.hpp"

namespace prueba {

namespace doc = sorvek::core::doc;
namespace ev = sorvek::core::eval;
namespace ex = sorvek::expr;

inline ex::Valor num(std::int64_t n) { return ex::Valor::numero(ex::Magnitud::entero(n)); }
// The unit text must parse, since the parsed result is dereferenced directly, and con_unidad must
// accept it for value() to return.
inline ex::Valor en(std::int64_t n, const char* unidad) {
  return ex::Valor::con_unidad(ex::Magnitud::entero(n), *ex::unidad::parsear(unidad)).value();
}
inline doc::Cuerpo constante(std::int64_t n) { return doc::Cuerpo{doc::cuerpo::Constante{num(n)}}; }
inline doc::Cuerpo retardo(std::int64_t n) { return doc::Cuerpo{doc::cuerpo::Retardo{num(n)}}; }
// Only the fourth value comes from the caller, and it is the one the node shows: perilla(7) is
// labelled "7".
inline doc::Cuerpo perilla(std::int64_t v) {
  return doc::Cuerpo{doc::cuerpo::Deslizador{num(0), num(100), num(1), num(v)}};
}
// Takes the document by value, so a caller can pass a copy and keep its own, or move a deep one
// in.
inline doc::Cuerpo subgrafo(doc::DocSorvek d) {
  return doc::Cuerpo{doc::cuerpo::Subgrafo{doc::CajaDoc{std::move(d)}}};
}
// A named expression node.
inline std::uint64_t nombrado(doc::DocSorvek& d, const char* nombre, const char* texto) {
  // The id has just been issued, so nombrar finds its node and its result can be dropped. No cable
  // is made here; that is left to conectar or cablear_por_nombre.
  auto id = d.expresion(texto);
  (void)d.nombrar(id, nombre);
  return id;
}
// The shown text of a node's result: its value or its error.
inline std::string texto(const ev::Estado& e, std::uint64_t id) {
  // A missing entry gives "<nada>", which keeps a node that was not evaluated apart from one that
  // failed.
  const ev::Resultado* r = e.valor(id);
  if (r == nullptr) return "<nada>";
  return *r ? ex::a_texto(r->value()) : r->error().texto();
}

}  // namespace prueba
