/*
 * Keeps a document's cables in step with its nodes after a local edit, and records each edit so
 * that it can be reversed. The index maps names, pins and cable sources to sorted id lists; the
 * wiring functions read it but do not update it, so the caller passes the changes on to it
 * afterwards. Each wiring function first finds what must go, reserves room for it in the record,
 * and then sweeps the cable list once, appending new cables at the end. The loop checks and the
 * cone of a cut share one walker, which reads either the index or an adjacency map built from the
 * cable list.
 */
#include "sorvek/core/recablear.hpp"

#include <algorithm>
#include <unordered_set>

#include "sorvek/core/lectura_p.hpp"

namespace sorvek::core::doc {

// --- Indice ----------------------------------------------------------------

Indice::Indice(const DocSorvek& d) {
  nombres_.reserve(d.nodos.size());
  for (const auto& [id, n] : d.nodos) poner(n, d);
  for (const Arista& c : d.aristas) leen_[c.de].push_back(c.a);
  // The lists were filled in cable order; the binary searches in cablear need them ascending.
  for (auto& [de, ids] : leen_) std::sort(ids.begin(), ids.end());
}

// The span looks into the index's own storage, so it must not be kept across a call to cablear.
std::span<const std::uint64_t> Indice::leidos_por(std::uint64_t de) const {
  const auto it = leen_.find(de);
  if (it == leen_.end()) return {};
  return it->second;
}

void Indice::cablear(std::span<const Arista> quitados, std::span<const Arista> puestos) {
  for (const Arista& c : quitados) {
    const auto it = leen_.find(c.de);
    if (it == leen_.end()) continue;
    Ids& ids = it->second;
    const auto p = std::lower_bound(ids.begin(), ids.end(), c.a);
    // Erases one entry, not all equal ones: two cables between the same nodes on different pins
    // are two entries, and taking one out must leave the other.
    if (p != ids.end() && *p == c.a) ids.erase(p);
    // No empty list stays behind, so an index updated step by step compares equal to one built
    // anew from the same document.
    if (ids.empty()) leen_.erase(it);
  }
  for (const Arista& c : puestos) {
    Ids& ids = leen_[c.de];
    // A repeated target gets its own entry: adding 3 to {3, 5} gives {3, 3, 5}. This differs from
    // meter, which keeps an id once.
    ids.insert(std::upper_bound(ids.begin(), ids.end(), c.a), c.a);
  }
}

std::optional<std::uint64_t> Indice::primero(std::string_view nombre) const {
  const auto it = nombres_.find(std::string(nombre));
  if (it == nombres_.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::optional<std::uint64_t> Indice::ultimo(std::string_view nombre) const {
  const auto it = nombres_.find(std::string(nombre));
  if (it == nombres_.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::span<const std::uint64_t> Indice::lectores(std::string_view pin) const {
  const auto it = pines_.find(std::string(pin));
  if (it == pines_.end()) return {};
  return it->second;
}

bool Indice::todo_cableado(const DocSorvek& d) const {
  using Entrada = std::pair<std::uint64_t, std::string_view>;
  // Pairs of target and pin, sorted so that each question below is a binary search. The views
  // point into the cables of d, which must stay put until the end.
  std::vector<Entrada> con;
  con.reserve(d.aristas.size());
  for (const Arista& c : d.aristas) con.emplace_back(c.a, c.pin);
  std::sort(con.begin(), con.end());
  for (const auto& [pin, ids] : pines_) {
    // A pin whose name no node bears cannot be fed by name, so its lack of a cable does not
    // matter.
    if (!nombres_.contains(pin)) continue;
    for (const std::uint64_t j : ids) {
      if (!std::binary_search(con.begin(), con.end(), Entrada(j, pin))) return false;
    }
  }
  return true;
}

void Indice::sacar(std::unordered_map<std::string, Ids>& m, const std::string& k,
                   std::uint64_t id) {
  const auto it = m.find(k);
  if (it == m.end()) return;
  Ids& ids = it->second;
  const auto p = std::lower_bound(ids.begin(), ids.end(), id);
  if (p != ids.end() && *p == id) ids.erase(p);
  if (ids.empty()) m.erase(it);
}

void Indice::meter(std::unordered_map<std::string, Ids>& m, const std::string& k,
                   std::uint64_t id) {
  Ids& ids = m[k];
  const auto p = std::lower_bound(ids.begin(), ids.end(), id);
  // A node enters a list once even if the same key comes up twice for it, so a list of readers
  // holds no repeats.
  if (p == ids.end() || *p != id) ids.insert(p, id);
}

// Works out the pins from the node as it stands now, so it must run before the node is edited;
// afterwards the old name and pins could no longer be found and would stay in the index. Calls
// must pair with poner, as the count of delays is unsigned and is lowered without a check.
void Indice::quitar(const Nodo& n, const DocSorvek& d) {
  if (n.nombre) sacar(nombres_, *n.nombre, n.id);
  std::vector<std::string> espacio;
  for (const std::string& p : detail::pines(n, d, d.catalogo(), espacio)) sacar(pines_, p, n.id);
  if (n.cuerpo.es<cuerpo::Retardo>()) --retardos_;
}

void Indice::poner(const Nodo& n, const DocSorvek& d) {
  if (n.nombre) meter(nombres_, *n.nombre, n.id);
  std::vector<std::string> espacio;
  for (const std::string& p : detail::pines(n, d, d.catalogo(), espacio)) meter(pines_, p, n.id);
  if (n.cuerpo.es<cuerpo::Retardo>()) ++retardos_;
}

// --- CablesCambiados ---------------------------------------------------------

void CablesCambiados::deshacer(ListaAristas& lista) {
  // Nothing moved: nothing to copy, even when the cables are shared.
  if (quitados.empty() && cuantos_puestos == 0) return;
  std::vector<Arista>& aristas = lista.propia();
  // Room first: past it nothing allocates, so a failure leaves the list whole.
  const std::size_t quedan = aristas.size() - cuantos_puestos;
  const std::size_t total = quedan + quitados.size();
  aristas.reserve(std::max(total, aristas.size()));
  // The appended cables sit at the tail, from quedan on. puestos must already have a slot for
  // each, which is why the wiring functions add an empty one per cable.
  for (std::size_t i = 0; i < cuantos_puestos; ++i) puestos[i] = std::move(aristas[quedan + i]);
  aristas.resize(quedan);
  aristas.resize(total);
  // From the back, each cable taken out back at its place.
  std::size_t leer = quedan;
  std::size_t k = quitados.size();
  // Filling from the back never overwrites a cable still to be read. Say B was taken from A B C D
  // and E appended, leaving A C D E: quedan is 3 and total 4, D moves to 3, C to 2, B returns to
  // 1, and A is already in place.
  for (std::size_t w = total; w-- > 0;) {
    if (k > 0 && quitados[k - 1].first == w) {
      aristas[w] = std::move(quitados[--k].second);
    } else if (--leer != w) {
      aristas[w] = std::move(aristas[leer]);
    }
  }
}

void CablesCambiados::rehacer(ListaAristas& lista) {
  if (quitados.empty() && cuantos_puestos == 0) return;
  std::vector<Arista>& aristas = lista.propia();
  const std::size_t quedan = aristas.size() - quitados.size();
  aristas.reserve(quedan + cuantos_puestos);
  std::size_t w = 0;
  std::size_t k = 0;
  // The places in quitados ascend and refer to the list before the wiring, so one cursor k is
  // enough. With A B C D, place 1 recorded and E in puestos, B goes back to the record, C and D
  // close the gap, and E is appended.
  for (std::size_t r = 0; r < aristas.size(); ++r) {
    if (k < quitados.size() && quitados[k].first == r) {
      quitados[k++].second = std::move(aristas[r]);
      continue;
    }
    if (w != r) aristas[w] = std::move(aristas[r]);
    ++w;
  }
  aristas.resize(w);
  for (std::size_t i = 0; i < cuantos_puestos; ++i) aristas.push_back(std::move(puestos[i]));
}

std::pair<std::vector<Arista>, std::vector<Arista>> CablesCambiados::movidos(
    const std::vector<Arista>& aristas, bool hecho) const {
  std::vector<Arista> fuera;
  std::vector<Arista> dentro;
  // Each cable is read from where the last move left it. After the wiring, the ones taken out are
  // in the record and the appended ones at the list's tail; once taken back, the appended ones are
  // in puestos and the others stand again at their recorded places.
  if (hecho) {
    fuera.reserve(quitados.size());
    for (const auto& [i, c] : quitados) fuera.push_back(c);
    dentro.assign(aristas.end() - static_cast<std::ptrdiff_t>(cuantos_puestos), aristas.end());
  } else {
    fuera.assign(puestos.begin(), puestos.begin() + static_cast<std::ptrdiff_t>(cuantos_puestos));
    dentro.reserve(quitados.size());
    for (const auto& [i, c] : quitados) dentro.push_back(aristas[i]);
  }
  return {std::move(fuera), std::move(dentro)};
}

CablesCambiados cables_entre(const std::vector<Arista>& antes, const std::vector<Arista>& despues) {
  CablesCambiados hecho;
  std::size_t j = 0;
  for (std::size_t i = 0; i < antes.size(); ++i) {
    // A greedy match in order. From A B C to A C D, A matches, B is recorded at place 1, C
    // matches, and D remains as the one appended cable.
    if (j < despues.size() && antes[i] == despues[j]) {
      ++j;
    } else {
      hecho.quitados.emplace_back(i, antes[i]);
    }
  }
  hecho.cuantos_puestos = despues.size() - j;
  // Empty slots only: the appended cables are in the list itself, and deshacer moves them here.
  hecho.puestos.resize(hecho.cuantos_puestos);
  return hecho;
}

// --- recablear ---------------------------------------------------------------

namespace {

// Takes the cables `sale` picks out of `aristas` in one sweep, each with its
// place, into `quitados`, which already has room for them: nothing
// allocates.
template <class P>
void quitar_cables(std::vector<Arista>& aristas, const P& sale,
                   std::vector<std::pair<std::size_t, Arista>>& quitados) {
  std::size_t w = 0;
  for (std::size_t r = 0; r < aristas.size(); ++r) {
    Arista& c = aristas[r];
    if (sale(c)) {
      // The place recorded is r, the one before the sweep, not the shifted w; deshacer relies on
      // that.
      quitados.emplace_back(r, std::move(c));
      continue;
    }
    if (w != r) aristas[w] = std::move(c);
    ++w;
  }
  aristas.resize(w);
}

// One free pin to feed, in the order the whole pass tries it.
struct Intento {
  std::uint64_t a = 0;
  std::size_t orden = 0;  // its place among the node's pins
  std::string pin;
  // Marked rather than removed, because the entries are found by their index while the cables are
  // scanned.
  bool ocupado = false;
};

// Who reads whom along the cables that count for loops (none into a delay),
// built on the first question; then each new cable is added. With an index
// of the cables, nothing is built: its cables are walked, less those taken
// out since (`quitados`), plus those added.
class Lectores {
 public:
  explicit Lectores(const DocSorvek& d, const Indice* indice = nullptr,
                    const std::vector<std::pair<std::size_t, Arista>>* quitados = nullptr)
      : d_(d), indice_(indice), quitados_(quitados) {}

  // Whether `hasta` reads `desde`, directly or through other nodes.
  bool alcanza(std::uint64_t desde, std::uint64_t hasta) {
    // The start counts as visited, so it is not walked twice. It is not itself compared with
    // hasta, so callers test for equal ends first.
    std::unordered_set<std::uint64_t> visto{desde};
    std::vector<std::uint64_t> pila{desde};
    bool hallado = false;
    while (!pila.empty() && !hallado) {
      const std::uint64_t c = pila.back();
      pila.pop_back();
      leidos_por(c, [&](std::uint64_t x) {
        if (x == hasta) hallado = true;
        if (!hallado && visto.insert(x).second) pila.push_back(x);
      });
    }
    return hallado;
  }
  // `f` for every node that reads `de` directly (once per cable).
  template <class F>
  void leidos_por(std::uint64_t de, F&& f) {
    if (indice_ != nullptr) {
      if (!d_.nodos.count(de)) return;
      const std::span<const std::uint64_t> ids = indice_->leidos_por(de);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::uint64_t x = ids[i];
        if (quitado(de, x, ids, i)) continue;
        const auto n = d_.nodos.find(x);
        // The index also keeps cables into delays and into nodes that are gone; they are dropped
        // here, as construir drops them for the list.
        if (n == d_.nodos.end() || n->second.cuerpo.es<cuerpo::Retardo>()) continue;
        f(x);
      }
    } else {
      construir();
    }
    // With an index, this map holds just the cables added through unir; without one, it holds the
    // whole graph.
    const auto it = de_.find(de);
    if (it == de_.end()) return;
    for (std::uint64_t x : it->second) f(x);
  }
  // Without an index and before the map is built, nothing is stored: construir will read the cable
  // from the document's list, and storing it here too would count it twice.
  void unir(std::uint64_t de, std::uint64_t a) {
    if (hecho_ || indice_ != nullptr) de_[de].push_back(a);
  }

 private:
  // Whether the `i`-th of the index's cables `de` -> `ids[i]` is one of
  // those taken out: as many of its repeats as were taken out are skipped.
  bool quitado(std::uint64_t de, std::uint64_t x, std::span<const std::uint64_t> ids,
               std::size_t i) const {
    if (quitados_ == nullptr || quitados_->empty()) return false;
    std::size_t fuera = 0;
    for (const auto& [k, c] : *quitados_) fuera += c.de == de && c.a == x ? 1 : 0;
    // Counts the equal entries just before i, which works because the list is sorted. With targets
    // {3, 3, 5} and one cable to 3 taken out, the first 3 has 0 before it and is skipped; the
    // second has 1 and is kept.
    std::size_t antes = 0;
    while (antes < i && ids[i - 1 - antes] == x) ++antes;
    return antes < fuera;
  }
  void construir() {
    if (hecho_) return;
    hecho_ = true;
    for (const Arista& c : d_.aristas) {
      const auto n = d_.nodos.find(c.a);
      if (n == d_.nodos.end() || !d_.nodos.count(c.de)) continue;
      if (n->second.cuerpo.es<cuerpo::Retardo>()) continue;
      de_[c.de].push_back(c.a);
    }
  }
  const DocSorvek& d_;
  const Indice* indice_;
  const std::vector<std::pair<std::size_t, Arista>>* quitados_;
  bool hecho_ = false;
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> de_;
};

}  // namespace

std::vector<FalloCable> recablear(DocSorvek& d, std::uint64_t id, bool nombre_nuevo,
                                  bool tenia_pines, const Indice& indice, CablesCambiados& hecho) {
  hecho = {};
  const auto it = d.nodos.find(id);
  if (it == d.nodos.end()) return {};
  const Nodo& nodo = it->second;
  std::vector<std::string> espacio;
  const std::span<const std::string> pines = detail::pines(nodo, d, d.catalogo(), espacio);

  // The cables into the node whose pin is gone go, in one sweep; the room
  // for what they are kept in is taken before anything moves.
  std::vector<std::string> ocupados;
  // Without earlier pins no cable can lead into the node, so the scan of the whole list is spared
  // and ocupados stays empty.
  if (tenia_pines) {
    const auto sin_pin = [&](const Arista& c) {
      return c.a == id && std::find(pines.begin(), pines.end(), c.pin) == pines.end();
    };
    std::size_t salen = 0;
    for (const Arista& c : d.aristas) {
      if (sin_pin(c)) {
        ++salen;
      } else if (c.a == id) {
        ocupados.emplace_back(c.pin);
      }
    }
    hecho.quitados.reserve(salen);
    // The list is asked for as its own only when something goes, so an edit that frees no cable
    // leaves a shared list alone here.
    if (salen > 0) quitar_cables(d.aristas.propia(), sin_pin, hecho.quitados);
  }

  // The free pins that may have gained a namesake.
  std::vector<Intento> intentos;
  for (std::size_t k = 0; k < pines.size(); ++k) {
    if (std::find(ocupados.begin(), ocupados.end(), pines[k]) == ocupados.end())
      intentos.push_back(Intento{id, k, pines[k]});
  }
  if (nombre_nuevo && nodo.nombre) {
    std::unordered_map<std::uint64_t, std::size_t> otros;
    // The index must already hold the node as changed: it is read here for the pins of the new
    // name and below for the bearers of each name. The node itself is skipped because its free
    // pins are already in the list.
    for (std::uint64_t j : indice.lectores(*nodo.nombre)) {
      if (j == id) continue;
      otros.emplace(j, intentos.size());
      intentos.push_back(Intento{j, 0, *nodo.nombre});
    }
    if (!otros.empty()) {
      // One scan settles all the other nodes at once. It must come before the sort, which would
      // make the indices kept in otros point at other entries.
      for (const Arista& c : d.aristas) {
        if (c.pin != *nodo.nombre) continue;
        if (const auto o = otros.find(c.a); o != otros.end()) intentos[o->second].ocupado = true;
      }
    }
  }
  std::sort(intentos.begin(), intentos.end(), [](const Intento& x, const Intento& y) {
    return std::pair(x.a, x.orden) < std::pair(y.a, y.orden);
  });

  std::vector<FalloCable> fallos;
  // The walker keeps a pointer to hecho.quitados, because the index still lists those cables. The
  // record of cables taken out does not change from here on.
  Lectores lectores(d, &indice, &hecho.quitados);
  for (const Intento& i : intentos) {
    if (i.ocupado) continue;
    // Among several bearers of a name the highest id feeds the pin: with 4 and 9 both so named, 9
    // is the source, even when 9 is the very node being fed and the attempt ends as a loop.
    const std::optional<std::uint64_t> de = indice.ultimo(i.pin);
    if (!de) continue;
    const bool retardo = d.nodos.at(i.a).cuerpo.es<cuerpo::Retardo>();
    // A cable from *de into i.a closes a loop exactly when *de already reads i.a, so the walk
    // starts at the target. A delay skips the test.
    if (!retardo && (*de == i.a || lectores.alcanza(i.a, *de))) {
      fallos.push_back(FalloCable{i.a, i.pin, error_doc::Ciclo{*de, i.a}});
      continue;
    }
    // Its place in the record first: a cable appended is always one that
    // taking the change back has room for.
    hecho.puestos.emplace_back();
    d.aristas.push_back(Arista{*de, i.a, i.pin});
    // Counted only once the cable is in the list: if the append throws, the record has a spare
    // slot but claims no cable that is not there.
    ++hecho.cuantos_puestos;
    // Later attempts must see this cable: after 1 feeds 2, feeding 1 from 2 has to be reported as
    // a loop.
    if (!retardo) lectores.unir(*de, i.a);
  }
  return fallos;
}

Hecho conectar(DocSorvek& d, std::uint64_t de, std::uint64_t a, std::string_view pin,
               CablesCambiados& hecho, const Indice* indice) {
  hecho = {};
  if (!d.nodos.count(de)) return platform::Err(ErrorDoc{error_doc::NodoInexistente{de}});
  const auto it = d.nodos.find(a);
  if (it == d.nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{a}});
  std::vector<std::string> espacio;
  const std::span<const std::string> pines = d.pines_de(it->second, espacio);
  if (std::find(pines.begin(), pines.end(), pin) == pines.end())
    return platform::Err(ErrorDoc{error_doc::PinInexistente{a, std::string(pin)}});
  // A delay breaks any loop: its input is read at the next time step.
  if (!it->second.cuerpo.es<cuerpo::Retardo>()) {
    Lectores lectores(d, indice);
    if (de == a || lectores.alcanza(a, de)) return platform::Err(ErrorDoc{error_doc::Ciclo{de, a}});
  }
  // A pin takes one cable, so whatever already feeds it is replaced, and the new cable goes to the
  // end of the list, not to the old one's place.
  const auto mismo = [&](const Arista& c) { return c.a == a && c.pin == pin; };
  const auto salen =
      static_cast<std::size_t>(std::count_if(d.aristas.begin(), d.aristas.end(), mismo));
  Arista nueva{de, a, std::string(pin)};
  hecho.quitados.reserve(salen);
  hecho.puestos.emplace_back();
  // One cable comes in for the salen that go. If the pin was already fed, the size needed is no
  // more than the present one.
  d.aristas.reserve(d.aristas.size() - salen + 1);
  quitar_cables(d.aristas.propia(), mismo, hecho.quitados);
  d.aristas.push_back(std::move(nueva));
  hecho.cuantos_puestos = 1;
  return {};
}

platform::Result<std::vector<std::uint64_t>, ErrorDoc> cercenar(DocSorvek& d, std::uint64_t id,
                                                                std::vector<Nodo>& fuera,
                                                                CablesCambiados& hecho,
                                                                const Indice* indice) {
  hecho = {};
  fuera.clear();
  if (!d.nodos.count(id)) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  // Downstream along the cables that order the evaluation (none into a delay).
  std::vector<std::uint64_t> borrar{id};
  {
    Lectores lectores(d, indice);
    std::unordered_set<std::uint64_t> visto{id};
    // The list grows while it is walked, so it is also the queue. An index is used because
    // push_back may move the elements and would invalidate iterators.
    for (std::size_t i = 0; i < borrar.size(); ++i) {
      lectores.leidos_por(borrar[i], [&](std::uint64_t x) {
        if (visto.insert(x).second) borrar.push_back(x);
      });
    }
  }
  std::sort(borrar.begin(), borrar.end());
  const std::unordered_set<std::uint64_t> conjunto(borrar.begin(), borrar.end());
  // A cable goes if either end does. A delay fed from the cone therefore stays in the document but
  // loses that cable.
  const auto sale = [&](const Arista& c) { return conjunto.count(c.de) || conjunto.count(c.a); };
  const auto salen =
      static_cast<std::size_t>(std::count_if(d.aristas.begin(), d.aristas.end(), sale));
  // Room for all that goes before anything does, the cables made this
  // document's own among it.
  hecho.quitados.reserve(salen);
  fuera.reserve(borrar.size());
  std::vector<Arista>& aristas = d.aristas.propia();
  std::size_t hechos = 0;
  try {
    for (; hechos < borrar.size(); ++hechos) {
      const auto n = d.nodos.find(borrar[hechos]);
      // The room reserved above means this push does not allocate; erase is the step the handler
      // is there for.
      fuera.push_back(std::move(n->second));
      d.nodos.erase(n);
    }
  } catch (...) {
    // Erasing may tidy the map and find no room for it: what went comes back.
    for (std::size_t i = fuera.size(); i-- > 0;) {
      // The node whose erase failed may still be in the map with its contents moved out, so it is
      // assigned into; those already erased are inserted again.
      if (d.nodos.count(fuera[i].id)) {
        d.nodos.at(fuera[i].id) = std::move(fuera[i]);
      } else {
        d.nodos.emplace(fuera[i].id, std::move(fuera[i]));
      }
    }
    fuera.clear();
    throw;
  }
  // The cables go last, after the only step that can fail, so the handler above has just nodes to
  // restore.
  quitar_cables(aristas, sale, hecho.quitados);
  return borrar;
}

bool poda_al_dia(const DocSorvek& d) {
  const expr::Catalogo& cat = d.catalogo();
  std::vector<std::string> espacio;
  for (const Arista& c : d.aristas) {
    const auto a = d.nodos.find(c.a);
    // A cable with either end missing would be pruned, so the answer is already no. The test also
    // guards the use of a->second below.
    if (a == d.nodos.end() || !d.nodos.count(c.de)) return false;
    const auto ps = detail::pines(a->second, d, cat, espacio);
    if (std::find(ps.begin(), ps.end(), c.pin) == ps.end()) return false;
  }
  return true;
}

}  // namespace sorvek::core::doc
