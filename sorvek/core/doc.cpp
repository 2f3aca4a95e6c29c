/*
 * Covers the document's side that edits no nodes or cables: sharing, copying, destroying and
 * comparing nested documents, wording errors, finding pins and ordering nodes by dependency. Pin
 * queries and unit lookups go through `catalogo`, which keeps the last reading of the unit
 * definitions in `leidas_` and renews it when the list differs. Orders and schedules come from a
 * `Plano` built at the call, whose positions are turned back into ids. The helpers at the end
 * index cables, find the nodes that feed nothing, and build the unit readings that `catalogo`
 * keeps.
 */
#include "sorvek/core/doc.hpp"

#include <fmt/format.h>

#include <set>
#include <unordered_set>

#include "platform/utf8/utf8.hpp"
#include "sorvek/core/doc_p.hpp"
#include "sorvek/core/lectura_p.hpp"
#include "sorvek/core/plano_p.hpp"
#include "sorvek/core/texto_p.hpp"
#include "sorvek/expr/parse.hpp"

namespace sorvek::core::doc {

// A change to `Arista` that alters its size stops the build here, so the memory taken per cable
// cannot shift unnoticed.
static_assert(sizeof(Arista) == 24);

// --- Nested documents without recursion ------------------------------------

CajaDoc::CajaDoc() : p_(std::make_shared<DocSorvek>()) {}
CajaDoc::CajaDoc(DocSorvek d) : p_(std::make_shared<DocSorvek>(std::move(d))) {}
// Copying costs a counter, so this cannot throw. On self-assignment `t` holds a second count,
// which keeps the document alive while the move below lets go of the first.
CajaDoc& CajaDoc::operator=(const CajaDoc& o) noexcept {
  CajaDoc t(o);
  return *this = std::move(t);
}
// The new document is taken from `o` before the old one is released, because `o` may be a box
// inside the old document: `caja = std::move(inner box of caja)` would otherwise read a destroyed
// box. `o` is left holding nothing.
CajaDoc& CajaDoc::operator=(CajaDoc&& o) noexcept {
  if (this != &o) {
    std::shared_ptr<DocSorvek> viejo = std::move(p_);
    p_ = std::move(o.p_);
    std::vector<std::shared_ptr<DocSorvek>> pila;
    soltar(std::move(viejo), pila);
  }
  return *this;
}

// A box that was moved from holds null, which `soltar` passes over.
CajaDoc::~CajaDoc() {
  std::vector<std::shared_ptr<DocSorvek>> pila;
  soltar(std::move(p_), pila);
}

void CajaDoc::soltar(std::shared_ptr<DocSorvek> p, std::vector<std::shared_ptr<DocSorvek>>& pila) {
  // Every nested box this one alone keeps alive is detached before its
  // holder is destroyed, so no destructor calls itself.
  if (p && p.use_count() == 1) pila.push_back(std::move(p));
  // With A holding B holding C, each held once, A is popped, B moves to the stack, and A dies with
  // an empty box; then the same happens to B and C. The depth of the nesting becomes loop turns
  // instead of stack frames.
  while (!pila.empty()) {
    // This is now the last owner, so the document is destroyed at the end of this turn, after the
    // loop below has emptied its boxes.
    const std::shared_ptr<DocSorvek> d = std::move(pila.back());
    pila.pop_back();
    for (auto& [id, n] : d->nodos) {
      auto* sub = std::get_if<cuerpo::Subgrafo>(&n.cuerpo.v);
      // A nested document that another box also holds stays where it is; destroying this holder
      // merely lowers its count.
      if (sub != nullptr && sub->doc.p_ && sub->doc.p_.use_count() == 1)
        pila.push_back(std::move(sub->doc.p_));
    }
  }
}

// Call it for writing alone. If boxes a and b share D, a write through a gives a its own copy and
// leaves D to b, so pointers read earlier through a still show D. The count is a sound test
// because documents stay on one thread.
DocSorvek* CajaDoc::propio() {
  // One level copied: the copy's nested boxes share the documents below.
  if (p_.use_count() > 1) p_ = std::make_shared<DocSorvek>(*p_);
  return p_.get();
}

OrigenNodo::OrigenNodo(origen::Origen o) : p_(std::make_unique<origen::Origen>(std::move(o))) {}
OrigenNodo::OrigenNodo(const std::optional<origen::Origen>& o)
    : p_(o ? std::make_unique<origen::Origen>(*o) : nullptr) {}
OrigenNodo::OrigenNodo(const OrigenNodo& o)
    : p_(o.p_ ? std::make_unique<origen::Origen>(*o.p_) : nullptr) {}
// The new allocation is made before the old one is released, so if it throws this provenance stays
// as it was.
OrigenNodo& OrigenNodo::operator=(const OrigenNodo& o) {
  if (this != &o) p_ = o.p_ ? std::make_unique<origen::Origen>(*o.p_) : nullptr;
  return *this;
}
OrigenNodo::~OrigenNodo() = default;
// Hands out a copy: changing the result does not touch the node.
OrigenNodo::operator std::optional<origen::Origen>() const {
  if (!p_) return std::nullopt;
  return *p_;
}
// If either side is empty, the pointers are equal just when both are; otherwise the values are
// compared, not the addresses.
bool operator==(const OrigenNodo& a, const OrigenNodo& b) {
  if (!a.p_ || !b.p_) return a.p_ == b.p_;
  return *a.p_ == *b.p_;
}

// Boxes sharing a document are equal without a look inside, which makes comparing a document with
// a recent copy cheap around its subgraphs.
bool operator==(const CajaDoc& a, const CajaDoc& b) {
  if (!a.p_ || !b.p_ || a.p_ == b.p_) return a.p_ == b.p_;
  return *a.p_ == *b.p_;
}

// One level: the nested documents are shared by the boxes' copies.
DocSorvek::DocSorvek(const DocSorvek& o)
    : nodos(o.nodos),
      aristas(o.aristas),
      unidades(o.unidades),
      siguiente(o.siguiente),
      leidas_(o.leidas_) {}
// The copy is finished before anything here changes, so a failed allocation leaves this document
// intact.
DocSorvek& DocSorvek::operator=(const DocSorvek& o) {
  if (this != &o) {
    DocSorvek t(o);
    *this = std::move(t);
  }
  return *this;
}
DocSorvek& DocSorvek::operator=(DocSorvek&&) noexcept = default;
DocSorvek::~DocSorvek() = default;

// Pairs still to compare wait on an explicit stack, so deep nesting uses heap and not call frames.
// The kept unit reading is left out, as it derives from `unidades` and is no part of the value.
bool operator==(const DocSorvek& a, const DocSorvek& b) {
  std::vector<std::pair<const DocSorvek*, const DocSorvek*>> pila{{&a, &b}};
  while (!pila.empty()) {
    auto [x, y] = pila.back();
    pila.pop_back();
    // Equal node counts are also what lets the loop below advance `j` together with `i` without
    // testing `j` for the end.
    if (x->aristas != y->aristas || x->unidades != y->unidades || x->siguiente != y->siguiente ||
        x->nodos.size() != y->nodos.size()) {
      return false;
    }
    for (auto i = x->nodos.begin(), j = y->nodos.begin(); i != x->nodos.end(); ++i, ++j) {
      const Nodo& n = i->second;
      const Nodo& m = j->second;
      // Matching variant indexes guarantee that the `std::get` on `m` below finds a subgraph
      // whenever `n` holds one.
      if (i->first != j->first || n.id != m.id || n.nombre != m.nombre || n.origen != m.origen ||
          n.x != m.x || n.y != m.y || n.cuerpo.v.index() != m.cuerpo.v.index()) {
        return false;
      }
      // Subgraphs must not go through the bodies' own `==`, which would call this operator again
      // for each level of nesting.
      const auto* s = n.cuerpo.como<cuerpo::Subgrafo>();
      if (s == nullptr) {
        if (!(n.cuerpo == m.cuerpo)) return false;
      } else if (const CajaDoc& otra = std::get<cuerpo::Subgrafo>(m.cuerpo.v).doc;
                 !s->doc.comparte(otra)) {
        // Both boxes are const here, so `*` reads the shared document; on a writable box it would
        // first make a private copy.
        pila.emplace_back(&*s->doc, &*otra);
      }
    }
  }
  return true;
}

// --- Errors ------------------------------------------------------------------

std::string hex(const origen::Bytes32& bytes) {
  std::string s;
  s.reserve(64);
  // The width keeps leading zeros: byte 10 gives "0a", not "a".
  for (std::uint8_t b : bytes) s += fmt::format("{:02x}", b);
  return s;
}

namespace {

// {3, 7, 12} gives "3, 7, 12"; an empty list gives an empty string.
std::string unir(const std::vector<std::uint64_t>& ids) {
  std::string s;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) s += ", ";
    s += std::to_string(ids[i]);
  }
  return s;
}

}  // namespace

// `std::visit` compiles only if `V` accepts each alternative, so a new kind of error needs a
// branch here and in `depuracion`. A default-built error holds the first alternative and reads as
// a missing node 0.
std::string ErrorDoc::texto() const {
  using detail::citado;
  struct V {
    std::string operator()(const error_doc::NodoInexistente& e) const {
      return fmt::format("no existe el nodo {}", e.id);
    }
    std::string operator()(const error_doc::PinInexistente& e) const {
      return fmt::format("el nodo {} no tiene una entrada llamada {}", e.nodo, citado(e.pin));
    }
    std::string operator()(const error_doc::Ciclo& e) const {
      return fmt::format(
          "conectar {} a {} cerraría un lazo; intercalá un retardo para que el valor viaje al "
          "paso siguiente",
          e.de, e.a);
    }
    std::string operator()(const error_doc::SubgrafoSinSalida&) const {
      return "el subgrafo no tiene una salida (falta una cabeza)";
    }
    std::string operator()(const error_doc::SubgrafoMultiplesSalidas& e) const {
      return fmt::format("el subgrafo tiene varias salidas: {} — dejá una sola cabeza",
                         unir(e.cabezas));
    }
    std::string operator()(const error_doc::SubgrafoConRetardo&) const {
      return "el subgrafo no puede contener un retardo en esta versión";
    }
    std::string operator()(const error_doc::OrigenDerivado&) const {
      return "la procedencia derivada se calcula al evaluar, no se declara";
    }
    std::string operator()(const error_doc::SinNodo& e) const {
      return fmt::format("no hay ningún nodo llamado {}", citado(e.nombre));
    }
    std::string operator()(const error_doc::NoEsSubgrafo& e) const {
      return fmt::format("{} existe pero no es un subgrafo", citado(e.nombre));
    }
    std::string operator()(const error_doc::AtestadoInvalido& e) const {
      return fmt::format("el atestado de {} para el documento {} no verifica ({})", hex(e.firmante),
                         hex(e.hash), e.detalle);
    }
    std::string operator()(const error_doc::UnidadesCirculares& e) const {
      const auto& s = e.simbolos;
      if (s.size() == 1) return fmt::format("la unidad {} se define a sí misma", s[0]);
      std::string lista;
      for (std::size_t i = 0; i < s.size(); ++i) {
        // No separator before the first symbol, " y " before the last, commas between: a, b, c
        // become "a, b y c", and two become "a y b".
        lista += i == 0 ? "" : (i + 1 == s.size() ? " y " : ", ");
        lista += s[i];
      }
      return fmt::format("las unidades {} se definen {}", lista,
                         s.size() == 2 ? "una a la otra" : "unas a otras");
    }
    std::string operator()(const error_doc::NombreConMarca& e) const {
      return fmt::format(
          "el nombre {} empieza con U+FEFF, que al abrir un archivo se toma por una marca de "
          "orden de bytes",
          citado(e.nombre));
    }
  };
  return std::visit(V{}, v);
}

// Doubled braces in these formats print as single ones, so a loop from 1 to 2 reads "Ciclo { de:
// 1, a: 2 }".
std::string ErrorDoc::depuracion() const {
  using detail::citado;
  struct V {
    std::string operator()(const error_doc::NodoInexistente& e) const {
      return fmt::format("NodoInexistente({})", e.id);
    }
    std::string operator()(const error_doc::PinInexistente& e) const {
      return fmt::format("PinInexistente {{ nodo: {}, pin: {} }}", e.nodo, citado(e.pin));
    }
    std::string operator()(const error_doc::Ciclo& e) const {
      return fmt::format("Ciclo {{ de: {}, a: {} }}", e.de, e.a);
    }
    std::string operator()(const error_doc::SubgrafoSinSalida&) const {
      return "SubgrafoSinSalida";
    }
    std::string operator()(const error_doc::SubgrafoMultiplesSalidas& e) const {
      return fmt::format("SubgrafoMultiplesSalidas {{ cabezas: [{}] }}", unir(e.cabezas));
    }
    std::string operator()(const error_doc::SubgrafoConRetardo&) const {
      return "SubgrafoConRetardo";
    }
    std::string operator()(const error_doc::OrigenDerivado&) const { return "OrigenDerivado"; }
    std::string operator()(const error_doc::SinNodo& e) const {
      return fmt::format("SinNodo({})", citado(e.nombre));
    }
    std::string operator()(const error_doc::NoEsSubgrafo& e) const {
      return fmt::format("NoEsSubgrafo({})", citado(e.nombre));
    }
    std::string operator()(const error_doc::AtestadoInvalido& e) const {
      return fmt::format("AtestadoInvalido {{ firmante: {}, hash: {}, detalle: {} }}",
                         hex(e.firmante), hex(e.hash), citado(e.detalle));
    }
    std::string operator()(const error_doc::UnidadesCirculares& e) const {
      std::string lista;
      for (const std::string& s : e.simbolos) lista += (lista.empty() ? "" : ", ") + citado(s);
      return fmt::format("UnidadesCirculares([{}])", lista);
    }
    std::string operator()(const error_doc::NombreConMarca& e) const {
      return fmt::format("NombreConMarca({})", citado(e.nombre));
    }
  };
  return std::visit(V{}, v);
}

// --- Reading -----------------------------------------------------------------

platform::Result<std::reference_wrapper<const Nodo>, ErrorDoc> DocSorvek::nodo(
    std::uint64_t id) const {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  return std::cref(it->second);
}

// Writes through the result reach the node directly and skip the checks of the editing methods.
// The map key does not follow a changed `id`, so leave that field alone.
platform::Result<std::reference_wrapper<Nodo>, ErrorDoc> DocSorvek::nodo_mut(std::uint64_t id) {
  auto it = nodos.find(id);
  if (it == nodos.end()) return platform::Err(ErrorDoc{error_doc::NodoInexistente{id}});
  return std::ref(it->second);
}

const expr::Catalogo& DocSorvek::catalogo() const {
  // `unidades` is a public field that can be changed without notice, so the list is compared with
  // the one the reading was built from at each call.
  if (!leidas_ || !(leidas_->fuente == unidades)) {
    // Documents without definitions (most nested ones) share one reading
    // of none; a definition made later copies it first, as for any shared
    // reading.
    static const std::shared_ptr<detail::UnidadesLeidas> kNinguna = detail::leer_unidades({});
    // Only this document's pointer is replaced; copies that share the earlier reading keep it.
    leidas_ = unidades.empty() ? kNinguna : detail::leer_unidades(unidades);
  }
  return leidas_->catalogo;
}

// The call to `catalogo` comes first because `leidas_` may still be null or belong to an older
// list. Positions count from 0.
std::optional<std::pair<std::size_t, expr::ErrorSorvek>> DocSorvek::unidad_fallida() const {
  (void)catalogo();
  return leidas_->primer_fallo;
}

// Bringing `o` up to date first means the list and the reading taken here match, so the next
// `catalogo` call need not build again.
void DocSorvek::copiar_unidades(const DocSorvek& o) {
  (void)o.catalogo();
  unidades = o.unidades;
  leidas_ = o.leidas_;
}

std::vector<std::string> Nodo::pines(const expr::Catalogo& catalogo) const {
  struct V {
    const expr::Catalogo& cat;
    std::vector<std::string> operator()(const cuerpo::Expresion& e) const {
      auto arbol = expr::parse::parsear_con(e.texto(), cat);
      if (!arbol) return {};
      return arbol->variables_libres();
    }
    std::vector<std::string> operator()(const cuerpo::Constante&) const { return {}; }
    std::vector<std::string> operator()(const cuerpo::Deslizador&) const { return {}; }
    std::vector<std::string> operator()(const cuerpo::Retardo&) const { return {"entrada"}; }
    std::vector<std::string> operator()(const cuerpo::Subgrafo& s) const {
      // The nested document reads its expressions with its own definitions, not with the catalogue
      // passed in.
      return s.doc->pines_subgrafo();
    }
  };
  return cuerpo.visitar(V{catalogo});
}

std::string Nodo::etiqueta() const {
  // A name set to an empty string still counts and is returned as it is.
  if (nombre) return *nombre;
  struct V {
    std::string operator()(const cuerpo::Expresion& e) const {
      const std::string_view t = detail::recortar(e.texto());
      // Count characters, not bytes; cut after the 23rd when there are more
      // than 24.
      std::size_t i = 0;
      std::size_t n = 0;
      std::size_t corte = 0;
      while (i < t.size()) {
        platform::utf8::decode(t, i);
        ++n;
        if (n == 23) corte = i;
        // The cut waits for a 25th character: 24 come back whole, while 25 or more become the
        // first 23 and the ellipsis. `corte` is a byte offset between two characters, so none is
        // split.
        if (n > 24) return std::string(t.substr(0, corte)) + "…";
      }
      return std::string(t);
    }
    std::string operator()(const cuerpo::Constante& c) const { return expr::a_texto(c.valor); }
    std::string operator()(const cuerpo::Deslizador& d) const { return expr::a_texto(d.valor); }
    std::string operator()(const cuerpo::Retardo&) const { return "retardo"; }
    std::string operator()(const cuerpo::Subgrafo&) const { return "subgrafo"; }
  };
  return cuerpo.visitar(V{});
}

// An unknown id gives an empty list, the same as a node without pins.
std::vector<std::string> DocSorvek::pines_de(std::uint64_t id) const {
  auto it = nodos.find(id);
  if (it == nodos.end()) return {};
  std::vector<std::string> espacio;
  const std::span<const std::string> pines = pines_de(it->second, espacio);
  // Copied out because the span may point into `espacio`, which ends with this call.
  return {pines.begin(), pines.end()};
}

// `espacio` must outlive the returned span and stay unchanged while it is in use.
std::span<const std::string> DocSorvek::pines_de(const Nodo& n,
                                                 std::vector<std::string>& espacio) const {
  return detail::pines(n, *this, catalogo(), espacio);
}

std::vector<std::string> DocSorvek::pines_libres(std::uint64_t id) const {
  std::vector<std::string> pines = pines_de(id);
  // Keeps pin order: pins a, b, c with a cable into b leave a, c. The cable list is scanned once
  // per pin.
  std::erase_if(pines, [&](const std::string& p) {
    for (const Arista& c : aristas) {
      if (c.a == id && c.pin == p) return true;
    }
    return false;
  });
  return pines;
}

// With a node named "a" and an expression "a + b", the result is just "b". The sets give ascending
// order and list a name once, however many expressions use it.
std::vector<std::string> DocSorvek::pines_subgrafo() const {
  std::set<std::string, std::less<>> nombres;
  for (const auto& [id, n] : nodos) {
    if (n.nombre) nombres.insert(*n.nombre);
  }
  const expr::Catalogo& cat = catalogo();
  std::set<std::string> usados;
  for (const auto& [id, n] : nodos) {
    if (!n.cuerpo.es<cuerpo::Expresion>()) continue;
    std::vector<std::string> espacio;
    for (const std::string& v : detail::pines(n, *this, cat, espacio)) usados.insert(v);
  }
  std::vector<std::string> res;
  for (const std::string& u : usados) {
    if (!nombres.count(u)) res.push_back(u);
  }
  return res;
}

std::vector<std::uint64_t> DocSorvek::retardos() const {
  std::vector<std::uint64_t> res;
  for (const auto& [id, n] : nodos) {
    if (n.cuerpo.es<cuerpo::Retardo>()) res.push_back(id);
  }
  return res;
}

// Scans the cables at each call; for many lookups `IndiceEntradas` gives the same answer from an
// index.
std::optional<std::uint64_t> DocSorvek::origen_de(std::uint64_t a, std::string_view pin) const {
  for (const Arista& c : aristas) {
    if (c.a == a && c.pin == pin) return c.de;
  }
  return std::nullopt;
}

// --- Dependency graph --------------------------------------------------------

dataflow::DepGraph<std::uint64_t> DocSorvek::grafo() const {
  // Sources per target in cable order, gathered in one pass over the cables.
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> fuentes;
  fuentes.reserve(aristas.size());
  for (const Arista& c : aristas) fuentes[c.a].push_back(c.de);
  dataflow::DepGraph<std::uint64_t> g;
  g.reserve(nodos.size());
  for (const auto& [id, n] : nodos) {
    auto it = fuentes.find(id);
    // A delay is entered without dependencies, which is what opens a loop through it: if node 1
    // reads delay 2 and delay 2 reads node 1, only the dependency of 1 on 2 remains.
    if (n.cuerpo.es<cuerpo::Retardo>() || it == fuentes.end()) {
      g.set_deps(id, {});
    } else {
      // Moving the list out is fine because each id is visited once.
      g.set_deps(id, std::move(it->second));
    }
  }
  return g;
}

std::optional<std::vector<std::uint64_t>> DocSorvek::orden() const {
  const detail::Plano plano(*this);
  auto o = plano.orden();
  if (!o) return std::nullopt;
  std::vector<std::uint64_t> ids;
  ids.reserve(o->size());
  // A position means something only within this `plano`, so it is translated before the plan goes.
  for (detail::Plano::Pos p : *o) ids.push_back(plano.id(p));
  return ids;
}

std::vector<std::uint64_t> DocSorvek::agenda_desde(std::uint64_t cambiado) const {
  // The braces make a list of one id; parentheses would make `cambiado` zeros.
  return agenda_desde(std::vector<std::uint64_t>{cambiado});
}

std::vector<std::uint64_t> DocSorvek::agenda_desde(
    const std::vector<std::uint64_t>& cambiados) const {
  // In flat arrays; a changed id that is no node may still feed cables, which
  // only the general graph follows.
  const detail::Plano plano(*this);
  auto o = plano.agenda(cambiados);
  if (!o) return grafo().schedule_including(cambiados);
  std::vector<std::uint64_t> ids;
  ids.reserve(o->size());
  for (detail::Plano::Pos p : *o) ids.push_back(plano.id(p));
  return ids;
}

}  // namespace sorvek::core::doc

namespace sorvek::core::detail {

// Reflects the cables at this moment, so build it again after they change.
IndiceEntradas::IndiceEntradas(const std::vector<doc::Arista>& aristas) {
  m_.reserve(aristas.size());
  for (const doc::Arista& c : aristas) m_[c.a].emplace_back(c.pin, c.de);
}

std::optional<std::uint64_t> IndiceEntradas::fuente(std::uint64_t a, std::string_view pin) const {
  auto it = m_.find(a);
  if (it == m_.end()) return std::nullopt;
  // Entries keep cable order, so with cables from 1 and then 2 into the same pin the answer is 1,
  // as in `origen_de`.
  for (const auto& [p, de] : it->second) {
    if (p == pin) return de;
  }
  return std::nullopt;
}

// Cables 1 to 2 and 1 to 3 give 2 and 3. A node with no cables also counts as a head.
std::vector<std::uint64_t> cabezas(const doc::DocSorvek& d) {
  std::unordered_set<std::uint64_t> fuentes;
  for (const doc::Arista& c : d.aristas) fuentes.insert(c.de);
  std::vector<std::uint64_t> res;
  for (const auto& [id, n] : d.nodos) {
    if (!fuentes.count(id)) res.push_back(id);
  }
  return res;
}

// Builds a new catalogue at each call and drops the errors; `leer_unidades` follows the same rule
// but records the first one.
expr::Catalogo catalogo_de(const std::vector<doc::DefUnidad>& unidades) {
  expr::Catalogo cat;
  for (const doc::DefUnidad& u : unidades) {
    // A definition that does not build is left out; later ones may still
    // use the earlier ones that did.
    (void)cat.definir_texto(u.simbolo, u.expresion);
  }
  return cat;
}

std::shared_ptr<UnidadesLeidas> leer_unidades(const doc::ListaUnidades& unidades) {
  auto l = std::make_shared<UnidadesLeidas>();
  // `catalogo` compares this copy with the document's list to decide whether the reading still
  // holds.
  l->fuente = unidades;
  l->reservar_lugares(unidades.size());
  for (std::size_t i = 0; i < unidades.size(); ++i) {
    l->poner_lugar(i);
    auto h = l->catalogo.definir_texto(unidades[i].simbolo, unidades[i].expresion);
    // Later failures do not overwrite the first, and the loop goes on so that good definitions
    // after it still enter the catalogue. If 1 and 2 of three fail, position 1 and its error are
    // kept.
    if (!h && !l->primer_fallo) l->primer_fallo.emplace(i, std::move(h).error());
  }
  return l;
}

}  // namespace sorvek::core::detail
