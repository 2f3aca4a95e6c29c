/*
 * Turns a document into its binary record and back. Writing walks nested documents with an
 * explicit stack, while reading recurses from `leer` through `leer_nodo` and `leer_cuerpo` into
 * `leer` again, taking one decoder level per document. Reading takes the fields in exactly the
 * order writing puts them, so the two sides can only change together. A failed read returns false
 * at once all the way up, and the caller's document is assigned only after its whole level has
 * been read.
 */
#include "sorvek/store/registro.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sorvek/expr/registro.hpp"

namespace sorvek::store::registro {

namespace {

using core::doc::Arista;
using core::doc::Cuerpo;
using core::doc::DefUnidad;
using core::doc::DocSorvek;
using core::doc::Nodo;
using core::origen::Fecha;
using core::origen::Origen;
using pulte::format::Codificador;
using pulte::format::Decodificador;
namespace cuerpo = core::doc::cuerpo;
namespace variante = core::origen::variante;

void escribir_origen(Codificador& e, const Origen& o) {
  // The tag is the alternative's index in the variant and `leer_origen` switches on the same
  // numbers, so moving an alternative would change what existing records mean. `Tecleado` has no
  // branch below: its tag, 0, is all that is written for it.
  e.variante(static_cast<std::uint32_t>(o.v.index()));
  o.visitar([&e](const auto& x) {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, variante::Derivado>) {
      e.list(x.ids, [](Codificador& w, std::uint64_t id) { w.u64(id); });
    } else if constexpr (std::is_same_v<T, variante::Documento>) {
      e.fijo(x.hash);
      e.text(x.ruta);
    } else if constexpr (std::is_same_v<T, variante::Atestado>) {
      e.fijo(x.hash);
      e.fijo(x.clave);
      // The signature carries a length before its bytes, unlike the two fixed fields above;
      // `leer_origen` reads that length apart and checks it.
      e.bytes(x.firma);
    } else if constexpr (std::is_same_v<T, variante::Fechado>) {
      e.text(x.fuente);
      e.i32(x.fecha.año());
      e.u32(x.fecha.mes());
      e.u32(x.fecha.día());
    }
  });
}

// What follows a node's body: provenance and position.
void escribir_cola(Codificador& e, const Nodo& n) {
  e.opcional(std::optional<Origen>(n.origen),
             [](Codificador& w, const Origen& o) { escribir_origen(w, o); });
  e.f32(n.x);
  e.f32(n.y);
}

// Closes one level, after its last node. A nested document's footer therefore comes before the
// provenance and position of the node that holds it.
void escribir_pie(Codificador& e, const DocSorvek& d) {
  e.list(d.aristas, [](Codificador& w, const Arista& a) {
    w.u64(a.de);
    w.u64(a.a);
    w.text(a.pin);
  });
  e.list(d.unidades, [](Codificador& w, const DefUnidad& u) {
    w.text(u.simbolo);
    w.text(u.expresion);
  });
  e.u64(d.siguiente);
}

bool leer_fecha(Decodificador& d, Fecha& out) {
  std::int32_t año = 0;
  std::uint32_t mes = 0;
  std::uint32_t día = 0;
  if (!d.i32(año) || !d.u32(mes) || !d.u32(día)) return false;
  // Dates are not checked here; a record may carry any three numbers. The
  // document's own type only holds real dates, so one that is not is refused.
  auto f = Fecha::nueva(año, mes, día);
  if (!f) return d.fallar(ErrorDecodificacion::Invalido);
  out = *f;
  return true;
}

// The bound of 5 leaves tags 0 to 4, so the default branch is tag 4, `Fechado`. A further
// alternative needs its own case and a higher bound.
bool leer_origen(Decodificador& d, Origen& out) {
  std::uint32_t i = 0;
  if (!d.variante(i, 5)) return false;
  switch (i) {
    case 0:
      out = Origen(variante::Tecleado{});
      return true;
    case 1: {
      std::vector<std::uint64_t> ids;
      if (!d.list(ids, [](Decodificador& r, std::uint64_t& id) { return r.u64(id); })) return false;
      out = Origen(variante::Derivado{ids});
      return true;
    }
    case 2: {
      variante::Documento x;
      if (!d.fijo(x.hash) || !d.text(x.ruta)) return false;
      out = Origen(std::move(x));
      return true;
    }
    case 3: {
      variante::Atestado x;
      if (!d.fijo(x.hash) || !d.fijo(x.clave)) return false;
      std::uint64_t n = 0;
      if (!d.length(n)) return false;
      // `fijo` takes as many bytes as the array holds whatever the length said, so a different
      // length is refused here; otherwise the fields after it would be read from the wrong place.
      if (n != x.firma.size()) return d.fallar(ErrorDecodificacion::Invalido);
      if (!d.fijo(x.firma)) return false;
      out = Origen(std::move(x));
      return true;
    }
    default: {
      std::string fuente;
      // Only a valid starting value, since `Fecha::nueva` gives an optional; `leer_fecha` replaces
      // it or the read fails before it is used.
      Fecha fecha = *Fecha::nueva(1970, 1, 1);
      if (!d.text(fuente) || !leer_fecha(d, fecha)) return false;
      out = Origen(variante::Fechado{std::move(fuente), fecha});
      return true;
    }
  }
}

// On every true return `out` holds a body, which is what lets `leer_nodo` dereference it
// unchecked.
bool leer_cuerpo(Decodificador& d, std::optional<Cuerpo>& out) {
  std::uint32_t i = 0;
  if (!d.variante(i, 5)) return false;
  using expr::registro::leer;
  switch (i) {
    case 0: {
      std::string texto;
      if (!d.text(texto)) return false;
      out.emplace(cuerpo::Expresion(std::move(texto)));
      return true;
    }
    case 1: {
      cuerpo::Constante x;
      if (!leer(d, x.valor)) return false;
      out.emplace(std::move(x));
      return true;
    }
    case 2: {
      cuerpo::Deslizador x;
      if (!leer(d, x.min) || !leer(d, x.max) || !leer(d, x.paso) || !leer(d, x.valor)) {
        return false;
      }
      out.emplace(std::move(x));
      return true;
    }
    case 3: {
      cuerpo::Retardo x;
      if (!leer(d, x.inicial)) return false;
      out.emplace(std::move(x));
      return true;
    }
    default: {
      cuerpo::Subgrafo x;
      // Qualified because the using-declaration above hides this namespace's own `leer`. The call
      // takes another decoder level, which is what bounds the recursion.
      if (!store::registro::leer(d, *x.doc)) return false;
      out.emplace(std::move(x));
      return true;
    }
  }
}

// Reads what follows the node's key, which the caller has already taken. For a subgraph the whole
// nested record lies between the name and the provenance.
bool leer_nodo(Decodificador& d, Nodo& n) {
  std::optional<Cuerpo> c;
  if (!d.u64(n.id)) return false;
  if (!d.opcional(n.nombre, [](Decodificador& r, std::string& s) { return r.text(s); }))
    return false;
  if (!leer_cuerpo(d, c)) return false;
  n.cuerpo = std::move(*c);
  std::optional<Origen> o;
  if (!d.opcional(o, [](Decodificador& r, Origen& x) { return leer_origen(r, x); })) return false;
  n.origen = o;
  return d.f32(n.x) && d.f32(n.y);
}

}  // namespace

// For a root with node 1 an expression and node 2 a subgraph holding node 7, the order is: count
// 2, all of node 1, the start of node 2 up to its tag, count 1, all of node 7, the inner footer,
// the tail of node 2, the root's footer.
void escribir(Codificador& e, const DocSorvek& raiz) {
  // One frame per open level: the document and the next node to write. A
  // subgraph body opens a level; closing it writes the rest of its node.
  struct Marco {
    // Not owned: each pointer leads into the tree under `raiz`, which must stay unchanged during
    // the walk because the iterators beside it point there too.
    const DocSorvek* doc;
    decltype(DocSorvek::nodos)::const_iterator siguiente;
  };
  std::vector<Marco> pila;
  e.length(raiz.nodos.size());
  pila.push_back({&raiz, raiz.nodos.begin()});
  while (!pila.empty()) {
    Marco& m = pila.back();
    if (m.siguiente == m.doc->nodos.end()) {
      escribir_pie(e, *m.doc);
      pila.pop_back();
      if (!pila.empty()) {
        // The parent's iterator was left on the subgraph node when its level opened, so it still
        // finds the node whose tail is due; only then does it advance.
        Marco& padre = pila.back();
        escribir_cola(e, padre.siguiente->second);
        ++padre.siguiente;
      }
      continue;
    }
    const auto& [clave, n] = *m.siguiente;
    e.u64(clave);
    e.u64(n.id);
    e.opcional(n.nombre, [](Codificador& w, const std::string& s) { w.text(s); });
    // The tag is written for every kind of body before the branches, and `leer_cuerpo` relies on
    // the same numbering.
    e.variante(static_cast<std::uint32_t>(n.cuerpo.v.index()));
    if (const auto* sub = n.cuerpo.como<cuerpo::Subgrafo>()) {
      const DocSorvek& hijo = *sub->doc;
      e.length(hijo.nodos.size());
      // Growing the vector may move its frames and leave `m` dangling, so the node is finished
      // through the parent frame once this level closes.
      pila.push_back({&hijo, hijo.nodos.begin()});  // m is not used after this
      continue;
    }
    using expr::registro::escribir;
    if (const auto* x = n.cuerpo.como<cuerpo::Expresion>()) {
      e.text(x->texto());
    } else if (const auto* c = n.cuerpo.como<cuerpo::Constante>()) {
      escribir(e, c->valor);
    } else if (const auto* s = n.cuerpo.como<cuerpo::Deslizador>()) {
      escribir(e, s->min);
      escribir(e, s->max);
      escribir(e, s->paso);
      escribir(e, s->valor);
    } else if (const auto* r = n.cuerpo.como<cuerpo::Retardo>()) {
      escribir(e, r->inicial);
    }
    escribir_cola(e, n);
    ++m.siguiente;
  }
}

Bytes codificar(const DocSorvek& d) {
  return pulte::format::codificar(d, [](Codificador& e, const DocSorvek& x) { escribir(e, x); });
}

bool leer(Decodificador& d, DocSorvek& out) {
  // Kept alive for the whole call, so that documents nested in this one are read while its level
  // is still held.
  const auto nivel = d.anidar();
  if (!nivel) return false;
  DocSorvek doc;
  std::uint64_t n = 0;
  if (!d.length(n)) return false;
  // Our own records list the nodes in key order, and each goes to the end of
  // the map. Any other order is sorted first, so that it costs no more than
  // that; of two nodes under one key the later one stays.
  std::vector<std::pair<std::uint64_t, Nodo>> leidos;
  bool en_orden = true;
  // `leidos` grows with the nodes really read and reserves nothing for the declared count, so a
  // huge count in a short record runs out of input instead of claiming memory.
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint64_t clave = 0;
    Nodo nodo{0, std::nullopt, Cuerpo(cuerpo::Expresion{}), std::nullopt, 0, 0};
    if (!d.u64(clave) || !leer_nodo(d, nodo)) return false;
    // A node is found both by its key and by its id: they are one.
    if (nodo.id != clave) return d.fallar(ErrorDecodificacion::Invalido);
    // The comparison is strict, so a repeated key also counts as out of order: 3, 5, 5 goes
    // through the sort just as 5, 3 does.
    en_orden = en_orden && (leidos.empty() || leidos.back().first < clave);
    leidos.emplace_back(clave, std::move(nodo));
  }
  if (!en_orden) {
    // Stability keeps equal keys in the order read, so with keys 5, 3, 5 the second 5 is still
    // last and replaces the first when inserted below.
    std::stable_sort(leidos.begin(), leidos.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
  }
  for (auto& [clave, nodo] : leidos) doc.nodos.insert_or_assign(clave, std::move(nodo));
  if (!d.list(doc.aristas.propia(), [](Decodificador& r, Arista& a) {
        std::string pin;
        if (!r.u64(a.de) || !r.u64(a.a) || !r.text(pin)) return false;
        a.pin = pin;
        return true;
      })) {
    return false;
  }
  if (!d.list(doc.unidades.propia(), [](Decodificador& r, DefUnidad& u) {
        return r.text(u.simbolo) && r.text(u.expresion);
      })) {
    return false;
  }
  if (!d.u64(doc.siguiente)) return false;
  // A forged counter at or below an existing id would let the next added node
  // overwrite that one.
  for (const auto& [clave, nodo] : doc.nodos) {
    const std::uint64_t mayor = std::max(clave, nodo.id);
    // With a largest id of 9, a counter of 4 becomes 10 and one of 12 stays. An id of UINT64_MAX
    // is passed over because adding 1 would wrap the counter to 0.
    if (mayor != UINT64_MAX && doc.siguiente <= mayor) doc.siguiente = mayor + 1;
  }
  out = std::move(doc);
  return true;
}

platform::Result<DocSorvek, ErrorDecodificacion> decodificar(TramoBytes bytes) {
  return pulte::format::decodificar<DocSorvek>(
      bytes, [](Decodificador& d, DocSorvek& x) { return leer(d, x); });
}

}  // namespace sorvek::store::registro
