#include "sorvek/core/evaluador.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

#include "sorvek/core/doc_p.hpp"
#include "sorvek/core/eval_p.hpp"

namespace sorvek::core::eval {

namespace {

namespace cuerpo = doc::cuerpo;

// The same value to every reader: the same representation, not only the
// same quantity (1.5 and 1.50 divide alike but show otherwise, -0.0 and 0.0
// give opposite infinities).
bool identicas(const expr::Magnitud& a, const expr::Magnitud& b) {
  if (a.decimal() != nullptr && b.decimal() != nullptr) return a.decimal()->identical(*b.decimal());
  if (a.binario() != nullptr && b.binario() != nullptr)
    return std::bit_cast<std::uint64_t>(*a.binario()) == std::bit_cast<std::uint64_t>(*b.binario());
  return false;
}

bool identicos(const expr::Valor& a, const expr::Valor& b) {
  if (!identicas(a.magnitud, b.magnitud) || !(a.dimension == b.dimension) ||
      !(a.presentacion == b.presentacion) || a.exacta.has_value() != b.exacta.has_value())
    return false;
  return !a.exacta || a.exacta->identical(*b.exacta);
}

// Whether a reader of the node would read the same: readers see an error of
// their source only as the source they wait for.
bool igual_para_lectores(const Resultado& a, const Resultado& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || identicos(a.value(), b.value());
}

// The entries of `e` that `antes` did not hold, or held otherwise.
std::size_t distintos(const mapa::Mapa<std::uint64_t, Resultado>& antes, const Estado& e) {
  std::size_t n = 0;
  for (const auto& [id, r] : e.resultados) {
    const auto it = antes.find(id);
    if (it == antes.end() || !igual_para_lectores(it->second, r)) ++n;
  }
  return n;
}

// Whether evaluating the two bodies could give other results: a knob gives
// its value, a delay its initial value until it holds another.
bool mismo_cuerpo(const doc::Cuerpo& a, const doc::Cuerpo& b) {
  return a.visitar([&](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    const T* y = b.como<T>();
    if (y == nullptr) return false;
    if constexpr (std::is_same_v<T, cuerpo::Expresion>) {
      return x.texto() == y->texto();
    } else if constexpr (std::is_same_v<T, cuerpo::Constante> ||
                         std::is_same_v<T, cuerpo::Deslizador>) {
      return identicos(x.valor, y->valor);
    } else if constexpr (std::is_same_v<T, cuerpo::Retardo>) {
      return identicos(x.inicial, y->inicial);
    } else {
      return x.doc.comparte(y->doc);
    }
  });
}

const doc::Nodo* nodo_de(const doc::DocSorvek& d, std::uint64_t id) {
  const auto it = d.nodos.find(id);
  return it == d.nodos.end() ? nullptr : &it->second;
}

bool es_retardo(const doc::Nodo* n) { return n != nullptr && n->cuerpo.es<cuerpo::Retardo>(); }

// The index's cables as evaluation looks them up. A node's pins are asked
// about one after another, so the last node's cables are kept at hand.
class Indice final : public detail::CablesDe {
 public:
  using Mapa = std::unordered_map<std::uint64_t, std::vector<Evaluador::Cable>>;
  explicit Indice(const Mapa& e) : entradas_(e) {}
  std::optional<std::uint64_t> fuente(std::uint64_t a, std::string_view pin) const override {
    const std::vector<Evaluador::Cable>* cs = de(a);
    if (cs == nullptr) return std::nullopt;
    for (const Evaluador::Cable& c : *cs) {
      if (c.pin == pin) return c.de;
    }
    return std::nullopt;
  }
  // The cables into `a` are `cs` (null for none), already looked up.
  void fijar(std::uint64_t a, const std::vector<Evaluador::Cable>* cs) const {
    ultimo_ = a;
    hay_ultimo_ = true;
    cables_ = cs;
  }
  // The cables into `a` in cable order, or null.
  const std::vector<Evaluador::Cable>* de(std::uint64_t a) const {
    if (a != ultimo_ || !hay_ultimo_) {
      const auto it = entradas_.find(a);
      ultimo_ = a;
      hay_ultimo_ = true;
      cables_ = it == entradas_.end() ? nullptr : &it->second;
    }
    return cables_;
  }

 private:
  const Mapa& entradas_;
  mutable std::uint64_t ultimo_ = 0;
  mutable bool hay_ultimo_ = false;
  mutable const std::vector<Evaluador::Cable>* cables_ = nullptr;
};

}  // namespace

Cambios cambios_entre(const doc::DocSorvek& antes, const doc::DocSorvek& ahora) {
  Cambios c;
  auto i = antes.nodos.begin();
  auto j = ahora.nodos.begin();
  while (i != antes.nodos.end() || j != ahora.nodos.end()) {
    if (j == ahora.nodos.end() || (i != antes.nodos.end() && i->first < j->first)) {
      c.nodos.push_back((i++)->first);
    } else if (i == antes.nodos.end() || j->first < i->first) {
      c.nodos.push_back((j++)->first);
    } else {
      if (!(i->second.origen == j->second.origen) ||
          !mismo_cuerpo(i->second.cuerpo, j->second.cuerpo))
        c.nodos.push_back(i->first);
      ++i;
      ++j;
    }
  }
  return c;
}

std::size_t Evaluador::evaluar_todo(Estado& e, const doc::DocSorvek& d) {
  const bool ordenado = detail::evaluar_todo_ordenado(e, d);
  seguir(e, d, ordenado);
  evaluados_ = d.nodos.size();
  return d.nodos.size();
}

void Evaluador::seguir(const Estado& e, const doc::DocSorvek& d, bool ordenado) {
  // A loop no delay breaks makes results depend on the order of the whole
  // pass: such a document is always evaluated whole.
  seguido_ = ordenado;
  indexado_ = false;
  entradas_.clear();
  lectores_.clear();
  retardos_.clear();
  if (!ordenado) {
    cables_.clear();
    return;
  }
  cables_ = d.aristas;
  copia_al_dia_ = true;
  cuantos_cables_ = d.aristas.size();
  unidades_ = d.unidades;
  siguiente_ = d.siguiente;
  nodos_ = d.nodos.size();
  pasos_ = e.pasos;
}

bool Evaluador::al_dia(const Estado& e, const doc::DocSorvek& d, bool ids_atras) const {
  return seguido_ && e.pasos == pasos_ && e.resultados.size() == nodos_ &&
         e.origenes.size() <= nodos_ && (ids_atras || d.siguiente >= siguiente_) &&
         d.unidades == unidades_;
}

void Evaluador::indexar(const doc::DocSorvek& d) {
  // The cables as the state last saw them; the delays as they are now,
  // which the changed nodes' bodies then keep true.
  entradas_.clear();
  lectores_.clear();
  for (const doc::Arista& c : cables_) poner(c);
  retardos_.clear();
  for (const auto& [id, n] : d.nodos) {
    if (n.cuerpo.es<cuerpo::Retardo>()) retardos_.insert(id);
  }
  indexado_ = true;
}

void Evaluador::poner(const doc::Arista& c) {
  entradas_[c.a].push_back(Cable{c.pin, c.de});
  lectores_[c.de].push_back(c.a);
}

void Evaluador::quitar(const doc::Arista& c) {
  if (auto it = entradas_.find(c.a); it != entradas_.end()) {
    auto& v = it->second;
    const auto k = std::find_if(v.begin(), v.end(),
                                [&](const Cable& x) { return x.de == c.de && x.pin == c.pin; });
    if (k != v.end()) v.erase(k);
    if (v.empty()) entradas_.erase(it);
  }
  if (auto it = lectores_.find(c.de); it != lectores_.end()) {
    auto& v = it->second;
    const auto k = std::find(v.begin(), v.end(), c.a);
    if (k != v.end()) v.erase(k);
    if (v.empty()) lectores_.erase(it);
  }
}

bool Evaluador::tomar_cables(const doc::DocSorvek& d, const Cambios::Cables& c,
                             std::vector<std::uint64_t>& semillas) {
  if (cuantos_cables_ + c.puestos.size() < c.quitados.size() ||
      cuantos_cables_ + c.puestos.size() - c.quitados.size() != d.aristas.size())
    return false;
  for (const doc::Arista& x : c.quitados) quitar(x);
  for (const doc::Arista& x : c.puestos) {
    if (const auto it = entradas_.find(x.a); it != entradas_.end()) {
      for (const Cable& y : it->second) {
        if (y.pin == x.pin) {
          // Back as it was, and compared instead.
          for (auto k = c.puestos.data(); k != &x; ++k) quitar(*k);
          for (const doc::Arista& q : c.quitados) poner(q);
          return false;
        }
      }
    }
    poner(x);
  }
  for (const doc::Arista& x : c.quitados) semillas.push_back(x.a);
  for (const doc::Arista& x : c.puestos) semillas.push_back(x.a);
  cuantos_cables_ = d.aristas.size();
  if (!c.quitados.empty() || !c.puestos.empty()) {
    copia_al_dia_ = false;
    cables_.clear();
  }
  return true;
}

void Evaluador::comparar_cables(const doc::DocSorvek& d, std::vector<std::uint64_t>& semillas) {
  if (!copia_al_dia_) {
    // The list seen last is no longer kept: the index, which holds it, is
    // compared target by target with the cables as they are.
    auto entradas = std::move(entradas_);
    entradas_.clear();
    lectores_.clear();
    for (const doc::Arista& c : d.aristas) poner(c);
    const auto mismas = [](const std::vector<Cable>& a, const std::vector<Cable>& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Cable& x, const Cable& y) {
        return x.de == y.de && x.pin == y.pin;
      });
    };
    for (const auto& [a, cs] : entradas) {
      const auto it = entradas_.find(a);
      if (it == entradas_.end() || !mismas(cs, it->second)) semillas.push_back(a);
    }
    for (const auto& [a, cs] : entradas_) {
      if (!entradas.contains(a)) semillas.push_back(a);
    }
    cables_ = d.aristas;
    copia_al_dia_ = true;
    cuantos_cables_ = d.aristas.size();
    return;
  }
  // Cables are dropped from anywhere and added at the end. Walking both
  // lists, a cable seen before that does not match the next current one is
  // taken as dropped; what is left of the current list is added. Any other
  // change (a cable put in the middle) comes out as more cables dropped and
  // added again, which is still right: the cables matched keep their order,
  // and those added follow them in the order they now have.
  if (cables_.misma(d.aristas)) {
    cuantos_cables_ = d.aristas.size();
    return;
  }
  const std::vector<doc::Arista>& ahora = d.aristas;
  std::size_t j = 0;
  for (const doc::Arista& c : cables_) {
    if (j < ahora.size() && ahora[j] == c) {
      ++j;
      continue;
    }
    quitar(c);
    semillas.push_back(c.a);
  }
  for (; j < ahora.size(); ++j) {
    poner(ahora[j]);
    semillas.push_back(ahora[j].a);
  }
  // Shared again, even when the same: the next comparison is then O(1).
  cables_ = d.aristas;
  cuantos_cables_ = ahora.size();
}

void Evaluador::evaluar_todo_contando(Estado& e, const doc::DocSorvek& d) {
  // A whole pass costs far more than comparing what it gave with before.
  const auto antes = e.resultados;
  (void)evaluar_todo(e, d);
  cambiados_ = distintos(antes, e);
}

std::size_t Evaluador::evaluar(Estado& e, const doc::DocSorvek& d, const Cambios& c) {
  cambiados_ = 0;
  if (!al_dia(e, d, c.nuevos_nombrados)) {
    evaluar_todo_contando(e, d);
    return d.nodos.size();
  }
  if (!indexado_) indexar(d);
  std::vector<std::uint64_t> semillas = c.nodos;
  // Ids are handed out in rising order: those above the last seen are new.
  for (auto it = d.nodos.lower_bound(siguiente_); it != d.nodos.end(); ++it)
    semillas.push_back(it->first);
  if (!c.cables || !tomar_cables(d, *c.cables, semillas)) comparar_cables(d, semillas);
  if (!recorrer(e, d, semillas)) pasada_entera(e, d);
  return agenda_;
}

void Evaluador::avanzar(Estado& e, const doc::DocSorvek& d) {
  if (!al_dia(e, d)) {
    // As `Estado::avanzar`, with the whole pass made here so that it is
    // followed from then on.
    const detail::IndiceEntradas indice(d.aristas);
    std::vector<std::pair<std::uint64_t, expr::Valor>> leidos;
    for (std::uint64_t r : d.retardos()) {
      const auto s = indice.fuente(r, "entrada");
      const Resultado* v = s ? e.valor(*s) : nullptr;
      if (v != nullptr && v->has_value()) leidos.emplace_back(r, v->value());
    }
    for (auto& [r, v] : leidos) e.retenidos.insert_or_assign(r, std::move(v));
    ++e.pasos;
    evaluar_todo_contando(e, d);
    return;
  }
  if (!indexado_) indexar(d);
  std::vector<std::uint64_t> semillas;
  for (auto it = d.nodos.lower_bound(siguiente_); it != d.nodos.end(); ++it)
    semillas.push_back(it->first);
  comparar_cables(d, semillas);
  notar_retardos(d, semillas);
  // Every input is read, from the results as they stand and through the
  // cables as they are now, before any is stored: all delays move together.
  const Indice indice(entradas_);
  std::vector<std::pair<std::uint64_t, expr::Valor>> leidos;
  for (std::uint64_t r : retardos_) {
    const auto s = indice.fuente(r, "entrada");
    if (!s) continue;
    const Resultado* v = e.valor(*s);
    if (v != nullptr && v->has_value()) leidos.emplace_back(r, v->value());
  }
  for (auto& [r, v] : leidos) {
    e.retenidos.insert_or_assign(r, std::move(v));
    semillas.push_back(r);
  }
  ++e.pasos;
  pasos_ = e.pasos;
  if (!recorrer(e, d, semillas)) pasada_entera(e, d);
}

void Evaluador::pasada_entera(Estado& e, const doc::DocSorvek& d) {
  // The index already holds the document's cables and delays: only a loop
  // that no delay breaks makes it of no further use.
  const auto antes = e.resultados;
  if (!detail::evaluar_todo_ordenado(e, d)) seguir(e, d, false);
  cambiados_ = distintos(antes, e);
  nodos_ = d.nodos.size();
  siguiente_ = d.siguiente;
  evaluados_ = d.nodos.size();
}

void Evaluador::notar_retardos(const doc::DocSorvek& d, const std::vector<std::uint64_t>& ids) {
  for (std::uint64_t id : ids) {
    if (es_retardo(nodo_de(d, id))) {
      retardos_.insert(id);
    } else {
      retardos_.erase(id);
    }
  }
}

bool Evaluador::recorrer(Estado& e, const doc::DocSorvek& d,
                         const std::vector<std::uint64_t>& semillas) {
  notar_retardos(d, semillas);

  // 1. The cone: the seeds and every node that reads one, breadth first.
  // Each member's node (null once gone) and the cables into it, looked up
  // once.
  struct Marca {
    const doc::Nodo* nodo = nullptr;
    const std::vector<Cable>* entradas = nullptr;  // null for a delay
    std::uint32_t faltan = 0;
    bool semilla = false;
    bool cambio = false;
  };
  const Indice indice(entradas_);
  std::unordered_map<std::uint64_t, Marca> cono;
  std::vector<std::uint64_t> cola;
  const auto marcar = [&](std::uint64_t id, const doc::Nodo* n) -> Marca& {
    auto [it, nuevo] = cono.try_emplace(id);
    if (nuevo) {
      it->second.nodo = n;
      if (n != nullptr && !es_retardo(n)) it->second.entradas = indice.de(id);
      cola.push_back(id);
    }
    return it->second;
  };
  for (std::uint64_t id : semillas) marcar(id, nodo_de(d, id)).semilla = true;
  for (std::size_t i = 0; i < cola.size(); ++i) {
    const auto it = lectores_.find(cola[i]);
    if (it == lectores_.end()) continue;
    for (std::uint64_t lector : it->second) {
      if (cono.count(lector) != 0) continue;
      const doc::Nodo* n = nodo_de(d, lector);
      if (!es_retardo(n)) marcar(lector, n);
    }
  }

  // 2. Nodes gone: their entries go, and their readers read them no more.
  std::size_t vivos = 0;
  for (std::uint64_t id : cola) {
    Marca& m = cono.find(id)->second;
    if (m.nodo != nullptr) {
      ++vivos;
      continue;
    }
    e.resultados.erase(id);
    e.origenes.erase(id);
    m.cambio = true;
  }

  // A cone of most of the document costs less as a whole pass, which finds
  // every node and input by position rather than by id.
  agenda_ = vivos;
  if (10 * vivos > 7 * d.nodos.size()) return false;

  // 3. The order inside the cone (Kahn's algorithm): a node waits for its
  // sources in the cone that still exist.
  std::vector<std::pair<std::uint64_t, Marca*>> orden;
  orden.reserve(vivos);
  for (std::uint64_t id : cola) {
    Marca& m = cono.find(id)->second;
    if (m.nodo == nullptr) continue;
    if (m.entradas != nullptr) {
      for (const Cable& f : *m.entradas) {
        const auto fm = cono.find(f.de);
        if (fm != cono.end() && fm->second.nodo != nullptr) ++m.faltan;
      }
    }
    if (m.faltan == 0) orden.emplace_back(id, &m);
  }
  for (std::size_t i = 0; i < orden.size(); ++i) {
    const auto it = lectores_.find(orden[i].first);
    if (it == lectores_.end()) continue;
    for (std::uint64_t lector : it->second) {
      const auto m = cono.find(lector);
      // A delay in the cone is a seed, and waits for nothing.
      if (m == cono.end() || m->second.entradas == nullptr || m->second.faltan == 0) continue;
      if (--m->second.faltan == 0) orden.emplace_back(lector, &m->second);
    }
  }
  if (orden.size() != vivos) return false;

  // 4. In that order, a seed, or a node one of whose sources came out
  // otherwise, is evaluated again.
  evaluados_ = 0;
  cambiados_ = 0;
  detail::PasadaParcial pasada(d, indice);
  for (auto [id, marca] : orden) {
    bool evaluar = marca->semilla;
    if (!evaluar && marca->entradas != nullptr) {
      for (const Cable& f : *marca->entradas) {
        const auto m = cono.find(f.de);
        if (m != cono.end() && m->second.cambio) {
          evaluar = true;
          break;
        }
      }
    }
    if (!evaluar) continue;
    ++evaluados_;
    // A delay's one pin is looked up like any other.
    if (marca->entradas != nullptr) indice.fijar(id, marca->entradas);
    const auto origen = e.origenes.find(id);
    auto [r, o] = pasada.evaluar(e, id, origen == e.origenes.end() ? nullptr : &origen->second);
    e.poner_origen(id, std::move(o));
    const auto antes = e.resultados.find(id);
    if (antes == e.resultados.end()) {
      marca->cambio = true;
      e.resultados.insert_or_assign(id, std::move(r));
    } else {
      marca->cambio = !igual_para_lectores(antes->second, r);
      antes->second = std::move(r);
    }
    if (marca->cambio) ++cambiados_;
  }
  nodos_ = d.nodos.size();
  siguiente_ = d.siguiente;
  // An entry left over means a node went without being named: start again.
  return e.resultados.size() == nodos_ && e.origenes.size() <= nodos_;
}

}  // namespace sorvek::core::eval
