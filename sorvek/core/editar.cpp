// Editing a document: adding, naming, wiring, cutting and re-wiring by name.
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "sorvek/core/doc.hpp"
#include "sorvek/core/interno.hpp"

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

}  // namespace

std::uint64_t DocSorvek::agregar(Cuerpo c) { return agregar_en(std::move(c), 0, 0); }

std::uint64_t DocSorvek::agregar_en(Cuerpo c, float x, float y) {
  const std::uint64_t id = siguiente++;
  nodos.emplace_hint(nodos.end(), id, Nodo{id, std::nullopt, std::move(c), std::nullopt, x, y});
  return id;
}

std::uint64_t DocSorvek::expresion(std::string_view texto) {
  return agregar(Cuerpo{cuerpo::Expresion{std::string(texto)}});
}

Hecho DocSorvek::reescribir(std::uint64_t id, std::string_view texto) {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  it->second.cuerpo = Cuerpo{cuerpo::Expresion{std::string(texto)}};
  podar_cables();
  return {};
}

Hecho DocSorvek::nombrar(std::uint64_t id, std::string_view nombre) {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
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
  std::erase_if(aristas, [&](const Arista& c) { return c.a == a && c.pin == pin; });
}

platform::Result<std::vector<std::uint64_t>, ErrorDoc> DocSorvek::cercenar(std::uint64_t id) {
  if (!nodos.count(id)) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  std::vector<std::uint64_t> borrar = grafo().dirty_cone(id);
  borrar.push_back(id);
  std::sort(borrar.begin(), borrar.end());
  const std::unordered_set<std::uint64_t> conjunto(borrar.begin(), borrar.end());
  for (std::uint64_t b : borrar) nodos.erase(b);
  std::erase_if(aristas,
                [&](const Arista& c) { return conjunto.count(c.de) || conjunto.count(c.a); });
  return borrar;
}

std::vector<FalloCable> DocSorvek::cablear_por_nombre() {
  // The catalogue does not change while wiring, and the graph and the cables
  // per target are kept up to date after each new cable, so every check sees
  // the document as it is at that moment without rebuilding either.
  std::map<std::string, std::uint64_t, std::less<>> por_nombre;
  for (const auto& [id, n] : nodos) {
    if (n.nombre) por_nombre[*n.nombre] = id;  // the highest id wins
  }
  std::vector<std::uint64_t> ids;
  ids.reserve(nodos.size());
  for (const auto& [id, n] : nodos) ids.push_back(id);

  const expr::Catalogo cat = catalogo();
  dataflow::DepGraph<std::uint64_t> g = grafo();
  std::unordered_map<std::uint64_t, std::vector<std::string>> cableados;
  for (const Arista& c : aristas) cableados[c.a].push_back(c.pin);

  std::vector<FalloCable> fallos;
  for (std::uint64_t id : ids) {
    const Nodo& nodo = nodos.at(id);
    std::vector<std::string> pines = nodo.pines(cat);
    auto& ya = cableados[id];
    const bool retardo = nodo.cuerpo.es<cuerpo::Retardo>();
    for (std::string& p : pines) {
      if (std::find(ya.begin(), ya.end(), p) != ya.end()) continue;
      auto fuente = por_nombre.find(p);
      if (fuente == por_nombre.end()) continue;
      const std::uint64_t de = fuente->second;
      if (!retardo && (de == id || aguas_abajo(g, id, de))) {
        fallos.push_back(FalloCable{id, p, error_doc::Ciclo{de, id}});
        continue;
      }
      // The pin is free, so no cable has to be replaced.
      aristas.push_back(Arista{de, id, p});
      ya.push_back(p);
      if (!retardo) {
        std::vector<std::uint64_t> deps =
            g.deps().count(id) ? g.deps().at(id) : std::vector<std::uint64_t>{};
        deps.push_back(de);
        g.set_deps(id, std::move(deps));
      }
    }
  }
  return fallos;
}

void DocSorvek::podar_cables() {
  const expr::Catalogo cat = catalogo();
  std::unordered_map<std::uint64_t, std::vector<std::string>> pines;
  pines.reserve(nodos.size());
  for (const auto& [id, n] : nodos) pines.emplace(id, n.pines(cat));
  std::erase_if(aristas, [&](const Arista& c) {
    if (!nodos.count(c.de)) return true;
    auto it = pines.find(c.a);
    if (it == pines.end()) return true;
    return std::find(it->second.begin(), it->second.end(), c.pin) == it->second.end();
  });
}

}  // namespace sorvek::core::doc
