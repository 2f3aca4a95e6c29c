// Editing a document: adding, naming, wiring, cutting and re-wiring by name.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "sorvek/core/alcance_p.hpp"
#include "sorvek/core/doc.hpp"
#include "sorvek/core/doc_p.hpp"
#include "sorvek/core/lectura_p.hpp"
#include "sorvek/core/nombres.hpp"
#include "sorvek/core/plano_p.hpp"

namespace sorvek::core::doc {

namespace {

// Whether `buscado` depends on `desde`, directly or through other nodes.
bool aguas_abajo(const dataflow::DepGraph<std::uint64_t>& g, std::uint64_t desde,
                 std::uint64_t buscado) {
  std::unordered_set<std::uint64_t> visto{desde};
  std::vector<std::uint64_t> pila{desde};
  while (!pila.empty()) {
    const std::uint64_t c = pila.back();
    pila.pop_back();
    auto it = g.rdeps().find(c);
    if (it == g.rdeps().end()) continue;
    for (std::uint64_t v : it->second) {
      if (v == buscado) return true;
      if (visto.insert(v).second) pila.push_back(v);
    }
  }
  return false;
}

// How many positions ahead wiring announces names, and pins: enough steps
// to cover a wait for memory (a name's step is short, a pin's longer).
constexpr std::size_t kAdelantoNombres = 16;
constexpr std::size_t kAdelantoPines = 8;

}  // namespace

std::uint64_t DocSorvek::agregar(Cuerpo c) { return agregar_en(std::move(c), 0, 0); }

std::uint64_t DocSorvek::agregar_en(Cuerpo c, float x, float y) {
  const std::uint64_t id = siguiente++;
  nodos.emplace_hint(nodos.end(), id, Nodo{id, std::nullopt, std::move(c), std::nullopt, x, y});
  return id;
}

namespace {

// A new expression body. Without unit definitions the catalogue costs
// nothing to build, so the text is read at once; otherwise the next wiring
// reads it.
cuerpo::Expresion nueva_expresion(std::string_view texto, const std::vector<DefUnidad>& unidades,
                                  Formas* formas) {
  cuerpo::Expresion e{std::string(texto)};
  if (unidades.empty()) {
    static const auto kSinUnidades = std::make_shared<const std::vector<DefUnidad>>();
    e.leida(detail::leer(texto, expr::Catalogo{}, kSinUnidades, formas));
  }
  return e;
}

}  // namespace

std::uint64_t DocSorvek::expresion(std::string_view texto) {
  return agregar(Cuerpo{nueva_expresion(texto, unidades, nullptr)});
}

std::uint64_t DocSorvek::expresion(std::string_view texto, Formas& formas) {
  return agregar(Cuerpo{nueva_expresion(texto, unidades, &formas)});
}

Hecho DocSorvek::reescribir(std::uint64_t id, std::string_view texto) {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  it->second.cuerpo = Cuerpo{nueva_expresion(texto, unidades, nullptr)};
  podar_cables();
  return {};
}

Hecho DocSorvek::nombrar(std::uint64_t id, std::string_view nombre) {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  // Written first in a file, such a name would reopen without its first
  // character, or not at all: no document holds one.
  if (nombre.starts_with("\xEF\xBB\xBF"))
    return platform::Err(ErrorDoc{error_doc::NombreConMarca{std::string(nombre)}});
  it->second.nombre = std::string(nombre);
  return {};
}

Hecho DocSorvek::conectar(std::uint64_t de, std::uint64_t a, std::string_view pin) {
  // Both ends, the pin, then the loop; nothing changes until all pass.
  if (!nodos.count(de)) return platform::Err(ErrorDoc{error_doc::NodoInexistente{de}});
  auto it = nodos.find(a);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{a}});
  const std::vector<std::string> pines = it->second.pines(catalogo());
  if (std::find(pines.begin(), pines.end(), pin) == pines.end()) {
    return platform::Err(ErrorDoc{error_doc::PinInexistente{a, std::string(pin)}});
  }
  // A delay breaks any loop: its input is read at the next time step.
  if (!it->second.cuerpo.es<cuerpo::Retardo>()) {
    if (de == a || aguas_abajo(grafo(), a, de)) {
      return platform::Err(ErrorDoc{error_doc::Ciclo{de, a}});
    }
  }
  desconectar(a, pin);
  aristas.push_back(Arista{de, a, std::string(pin)});
  return {};
}

void DocSorvek::desconectar(std::uint64_t a, std::string_view pin) {
  (void)aristas.quitar_si([&](const Arista& c) { return c.a == a && c.pin == pin; });
}

platform::Result<std::vector<std::uint64_t>, ErrorDoc> DocSorvek::cercenar(std::uint64_t id) {
  if (!nodos.count(id)) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  std::vector<std::uint64_t> borrar = grafo().dirty_cone(id);
  borrar.push_back(id);
  std::sort(borrar.begin(), borrar.end());
  const std::unordered_set<std::uint64_t> conjunto(borrar.begin(), borrar.end());
  for (std::uint64_t b : borrar) nodos.erase(b);
  (void)aristas.quitar_si(
      [&](const Arista& c) { return conjunto.count(c.de) || conjunto.count(c.a); });
  return borrar;
}

std::vector<FalloCable> DocSorvek::cablear_por_nombre() {
  // Every text is read once (or its kept reading reused); the catalogue does
  // not change while wiring, and the reach graph takes each new cable, so
  // every check sees the document as it is at that moment.
  const expr::Catalogo& cat = catalogo();
  // Room for a cable on every pin of an expression at once: the cable list
  // is the largest thing this pass writes, and growing it copies every cable
  // again. The other bodies have a pin or none; a text not read yet counts
  // one until it is. Taken before the tables below, the list lies under
  // them rather than at the heap's end, where dropping the document would
  // hand its pages back.
  std::size_t cupo = aristas.size();
  for (const auto& [id, nodo] : nodos) {
    const auto* e = nodo.cuerpo.como<cuerpo::Expresion>();
    const cuerpo::Lectura* l = e == nullptr ? nullptr : detail::vigente(*e, unidades);
    cupo += l == nullptr ? 1 : l->pines().size();
  }
  aristas.reserve(cupo);
  const detail::Plano plano(*this);
  const std::size_t n = plano.size();
  nombres::Tabla por_nombre(n);
  {
    // In a large document every name lands in a cell of its own far from the
    // last one: the names a few positions ahead are announced so that their
    // cells are on their way meanwhile.
    nombres::Anticipo anticipo(por_nombre);
    std::size_t q = 0;
    for (std::size_t p = 0; p < n; ++p) {
      for (; q < n && q < p + kAdelantoNombres; ++q) {
        if (const auto& nombre = plano.nodo(static_cast<detail::Plano::Pos>(q)).nombre) {
          anticipo.poner(q, *nombre);
        }
      }
      // Positions follow the ids, as `nodos` does: the highest id wins.
      const auto pos = static_cast<detail::Plano::Pos>(p);
      if (const auto& nombre = plano.nodo(pos).nombre) {
        por_nombre.asignar(*nombre, plano.id(pos), anticipo.clave(p, *nombre));
      }
    }
  }

  detail::Alcance alcance(n);
  for (const Arista& c : aristas) {
    const detail::Plano::Pos a = plano.posicion(c.a);
    const detail::Plano::Pos de = plano.posicion(c.de);
    if (a == detail::Plano::kNinguna || de == detail::Plano::kNinguna) continue;
    if (plano.nodo(a).cuerpo.es<cuerpo::Retardo>()) continue;
    alcance.unir(de, a);
  }
  // The readings stay with the document, the tables above do not: read
  // after them, the tables' memory is not left at the heap's end when they
  // are dropped, so the next document reuses it. When texts were read, the
  // room grows to the count they give.
  std::size_t pines = 0;
  if (detail::releer(*this, cat, &pines)) aristas.reserve(aristas.size() + pines);

  std::vector<std::string> espacio;
  std::vector<FalloCable> fallos;
  // The pins a few positions ahead are announced from their kept readings,
  // as the names were above. Only a hint: the pins looked up are the ones
  // worked out below.
  nombres::Anticipo anticipo(por_nombre);
  std::size_t q = 0;
  for (std::size_t p = 0; p < n; ++p) {
    for (q = std::max(q, p); q < n && q < p + kAdelantoPines; ++q) {
      const auto* e =
          plano.nodo(static_cast<detail::Plano::Pos>(q)).cuerpo.como<cuerpo::Expresion>();
      if (e == nullptr || e->lectura() == nullptr) continue;
      __builtin_prefetch(e->lectura().get());  // its pins, read below
      const std::span<const std::string> ps = e->lectura()->pines();
      if (ps.size() > nombres::Anticipo::kCupo) continue;
      if (!anticipo.cabe(ps.size())) break;
      for (const std::string& pin : ps) anticipo.poner(q, pin);
    }
    const auto pos = static_cast<detail::Plano::Pos>(p);
    const Nodo& nodo = plano.nodo(pos);
    const std::uint64_t id = plano.id(pos);
    const bool retardo = nodo.cuerpo.es<cuerpo::Retardo>();
    // Pins come without repeats, so only the cables present before this call
    // can already hold one.
    for (const std::string& pin : detail::pines(nodo, *this, cat, espacio)) {
      const std::size_t clave = anticipo.clave(p, pin);
      if (plano.fuente(pos, pin)) continue;
      const std::uint64_t* fuente = por_nombre.buscar(pin, clave);
      if (fuente == nullptr) continue;
      const std::uint64_t de = *fuente;
      const detail::Plano::Pos pos_de = plano.posicion(de);
      if (!retardo && (de == id || alcance.alcanza(pos, pos_de))) {
        fallos.push_back(FalloCable{id, pin, error_doc::Ciclo{de, id}});
        continue;
      }
      // The pin is free, so no cable has to be replaced.
      aristas.push_back(Arista{de, id, pin});
      if (!retardo) alcance.unir(pos_de, pos);
    }
  }
  // The room taken for pins that found no node of their name goes back: a
  // level whose pins all come from outside (a subgraph's) keeps no cable,
  // and thousands of such levels kept room for one each.
  if (2 * aristas.size() < aristas.capacity()) aristas.ajustar();
  return fallos;
}

void DocSorvek::podar_cables() {
  const expr::Catalogo& cat = catalogo();
  detail::releer(*this, cat);
  const detail::Plano plano(*this);
  // Pins are worked out per target only when a cable asks.
  std::vector<std::optional<std::span<const std::string>>> pines(plano.size());
  std::unordered_map<detail::Plano::Pos, std::vector<std::string>> espacios;
  (void)aristas.quitar_si([&](const Arista& c) {
    if (plano.posicion(c.de) == detail::Plano::kNinguna) return true;
    const detail::Plano::Pos a = plano.posicion(c.a);
    if (a == detail::Plano::kNinguna) return true;
    if (!pines[a]) {
      std::vector<std::string> espacio;
      const auto ps = detail::pines(plano.nodo(a), *this, cat, espacio);
      pines[a] = ps.data() == espacio.data() && !espacio.empty()
                     ? std::span<const std::string>(espacios[a] = std::move(espacio))
                     : ps;
    }
    return std::find(pines[a]->begin(), pines[a]->end(), c.pin) == pines[a]->end();
  });
}

}  // namespace sorvek::core::doc
