/*
 * Builds, copies, compares, queries and destroys expression trees whose nodes own their children
 * through boxes. A box keeps the child's address in one word, with a tag bit that tells a node on
 * the heap from one placed in a Parcela slot, and the release path reads that bit to choose how to
 * let go. Work over a whole tree runs on explicit lists of pending nodes rather than on recursion,
 * so a chain of thousands of operators does not use up the call stack. Counting, copying and
 * comparing rely on the child slots being visited in the same order in which they are indexed. The
 * operator helpers at the top serve the evaluator, which first sorts an operator into arithmetic
 * or comparison and then tests the ordering it got.
 */
#include "sorvek/expr/expr.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "sorvek/expr/sobrecarga_p.hpp"

namespace sorvek::expr {

namespace {

// True when T is exactly one of U; used in compile-time checks that name the node kinds a branch
// is meant for.
template <class T, class... U>
inline constexpr bool es_uno_de = (std::is_same_v<T, U> || ...);

// Calls `f` on each child slot of `v`, in order.
template <class V, class F>
void por_cada_caja(V& v, F&& f) {
  // The constness of `v` carries through to the slots, so one walk serves both readers and the
  // destructor, which empties them. Slots are passed even when their box is empty, so `f` must
  // check before it dereferences. The order (left before right, arguments as written) has to agree
  // with `hijo_mut`.
  std::visit(
      [&](auto& x) {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Expr::Unaria>) {
          f(x.hijo);
        } else if constexpr (std::is_same_v<T, Expr::Binaria>) {
          f(x.izq);
          f(x.der);
        } else if constexpr (std::is_same_v<T, Expr::Llamada>) {
          for (auto& a : x.args) f(a);
        } else if constexpr (std::is_same_v<T, Expr::En>) {
          f(x.interior);
        } else {
          // A new node kind fails to compile here until its children are listed; otherwise
          // counting, copying and destruction would silently pass them over.
          static_assert(es_uno_de<T, Expr::Literal, Expr::Variable>,
                        "a node kind without children");
        }
      },
      v);
}

}  // namespace

// The casts carry the numeric value across, so each OpBin enumerator must have the same value as
// its namesake in OpAritmetica or OpComparacion. Renumbering one enum alone would turn one
// operator into another.
ClaseOp clase_de(OpBin op) noexcept {
  switch (op) {
    case OpBin::Suma:
    case OpBin::Resta:
    case OpBin::Mult:
    case OpBin::Div:
    case OpBin::Mod:
    case OpBin::Pot:
      return static_cast<OpAritmetica>(op);
    case OpBin::Igual:
    case OpBin::Distinto:
    case OpBin::Menor:
    case OpBin::MenorIgual:
    case OpBin::Mayor:
    case OpBin::MayorIgual:
      return static_cast<OpComparacion>(op);
  }
  return OpAritmetica::Suma;  // unreachable for a valid value
}

// A weak ordering has no unordered state, so operands that cannot be compared must be turned away
// earlier; the evaluator does so by returning the error of `Valor::comparar` before it gets here.
bool se_cumple(OpComparacion op, std::weak_ordering orden) noexcept {
  switch (op) {
    case OpComparacion::Igual:
      return orden == 0;
    case OpComparacion::Distinto:
      return orden != 0;
    case OpComparacion::Menor:
      return orden < 0;
    case OpComparacion::MenorIgual:
      return orden <= 0;
    case OpComparacion::Mayor:
      return orden > 0;
    case OpComparacion::MayorIgual:
      return orden >= 0;
  }
  return false;  // unreachable for a valid value
}

// ---- Caja ------------------------------------------------------------------

Caja::Caja(Expr e) : p_(reinterpret_cast<std::uintptr_t>(new Expr(std::move(e)))) {}
// Copies the whole subtree onto the heap, even when the source node sits in a Parcela slot, so the
// copy does not depend on that Parcela's lifetime. An empty box copies to an empty box.
Caja::Caja(const Caja& o)
    : p_(o.p_ == 0 ? 0 : reinterpret_cast<std::uintptr_t>(new Expr(*o.puntero()))) {}
// The copy is complete before the old subtree is given up, so `o` may lie inside that subtree, and
// a copy that throws leaves this box as it was.
Caja& Caja::operator=(const Caja& o) {
  Caja tmp(o);
  std::swap(p_, tmp.p_);
  return *this;
}
// Releases before destroying, so a child of the old tree may be assigned in.
Caja& Caja::operator=(Caja&& o) noexcept {
  const std::uintptr_t viejo = p_;
  p_ = o.p_;
  o.p_ = 0;
  soltar(viejo);
  return *this;
}
// A placed node only has its destructor run, because its storage belongs to the Parcela; `delete`
// on it would hand the heap an address that never came from `new`. The tag must be masked off
// before the word is used as a pointer.
void Caja::soltar(std::uintptr_t p) noexcept {
  auto* e = reinterpret_cast<Expr*>(p & ~kColocada);
  if (e == nullptr) return;
  if ((p & kColocada) != 0) {
    e->~Expr();
  } else {
    delete e;
  }
}

Parcela::~Parcela() = default;

// Uses the built-in slots first, then blocks if the Parcela may grow, and otherwise falls back to
// an ordinary heap box. Slots are handed out in sequence and not taken back when a node dies. A
// box into a slot must be released while the Parcela still exists, since both reading and
// destroying the node touch its storage.
Caja Parcela::poner(Expr&& e) {
  void* sitio = nullptr;
  if (usados_ < kHuecos) {
    sitio = huecos_[usados_++].b;
  } else if (crece_) {
    if (en_bloque_ == largo_bloque_) {
      constexpr std::size_t kPrimero = 16, kMayor = 4096;
      // Block lengths run 16, 32, 64 and so on up to 4096, then stay there. Each block is its own
      // allocation, so growing `bloques_` moves only the pointers and the nodes already placed
      // keep their addresses.
      largo_bloque_ = largo_bloque_ == 0 ? kPrimero : std::min(2 * largo_bloque_, kMayor);
      bloques_.push_back(std::unique_ptr<Hueco[]>(new Hueco[largo_bloque_]));
      en_bloque_ = 0;
    }
    sitio = bloques_.back()[en_bloque_++].b;
  } else {
    return Caja(std::move(e));
  }
  Caja c;
  Expr* x = new (sitio) Expr(std::move(e));
  // The tag shares the word with the address, so Expr addresses must leave the `kColocada` bit
  // clear.
  c.p_ = reinterpret_cast<std::uintptr_t>(x) | Caja::kColocada;
  return c;
}

// Two empty boxes are equal, and an empty one differs from a full one. Full boxes compare by tree,
// not by address.
bool operator==(const Caja& a, const Caja& b) {
  if (a.vacia() || b.vacia()) return a.vacia() && b.vacia();
  return *a == *b;
}

// ---- Construction ----------------------------------------------------------

Expr Expr::literal(Valor v) { return Expr(std::in_place_type<Literal>, Literal{std::move(v)}); }
Expr Expr::variable(std::string nombre) {
  return Expr(std::in_place_type<Variable>, Variable{std::move(nombre)});
}
Expr Expr::unaria(OpUn op, Expr hijo) {
  return Expr(std::in_place_type<Unaria>, Unaria{op, Caja(std::move(hijo))});
}
Expr Expr::binaria(OpBin op, Expr izq, Expr der) {
  return Expr(std::in_place_type<Binaria>, Binaria{op, Caja(std::move(izq)), Caja(std::move(der))});
}
// Only the child goes into `p`; the new node itself is returned by value. The result must
// therefore not outlive `p`, unless it is copied, which moves everything to the heap.
Expr Expr::unaria(OpUn op, Expr hijo, Parcela& p) {
  return Expr(std::in_place_type<Unaria>, Unaria{op, p.poner(std::move(hijo))});
}
Expr Expr::binaria(OpBin op, Expr izq, Expr der, Parcela& p) {
  Caja a = p.poner(std::move(izq));
  Caja b = p.poner(std::move(der));
  return Expr(std::in_place_type<Binaria>, Binaria{op, std::move(a), std::move(b)});
}
Expr Expr::llamada(std::string funcion, std::vector<Expr> args) {
  std::vector<Caja> cajas;
  cajas.reserve(args.size());
  for (auto& a : args) cajas.emplace_back(std::move(a));
  return Expr(std::in_place_type<Llamada>, Llamada{std::move(funcion), std::move(cajas)});
}
Expr Expr::en(Expr interior, Unidad unidad) {
  return Expr(std::in_place_type<En>, En{Caja(std::move(interior)), std::move(unidad)});
}

// ---- Copy, assignment, destruction without recursion ----------------------

namespace {

// The node's own fields, with fresh placeholder children.
Expr::Variante superficial(const Expr::Variante& v, Expr (*hueco)()) {
  // Copying a node's fields directly would copy its boxes too, and each box copies its whole
  // subtree, which is the recursion being avoided. Placeholders give the copy the right number of
  // slots, to be overwritten later.
  return std::visit(detail::Sobrecarga{
                        [](const Expr::Literal& l) -> Expr::Variante { return l; },
                        [](const Expr::Variable& x) -> Expr::Variante { return x; },
                        [&](const Expr::Unaria& u) -> Expr::Variante {
                          return Expr::Unaria{u.op, Caja(hueco())};
                        },
                        [&](const Expr::Binaria& b) -> Expr::Variante {
                          return Expr::Binaria{b.op, Caja(hueco()), Caja(hueco())};
                        },
                        [&](const Expr::Llamada& l) -> Expr::Variante {
                          Expr::Llamada c{l.funcion, {}};
                          c.args.reserve(l.args.size());
                          for (std::size_t i = 0; i < l.args.size(); ++i)
                            c.args.emplace_back(hueco());
                          return c;
                        },
                        [&](const Expr::En& en) -> Expr::Variante {
                          return Expr::En{Caja(hueco()), en.unidad};
                        },
                    },
                    v);
}

}  // namespace

// Each pair on the list joins a source node to the placeholder that will become its copy. For
// 1+2*3 the root gets two placeholders; the pair for 2*3 is popped first and its placeholder
// becomes a product with two placeholders of its own, which are queued in turn. A destination must
// be filled before its children are queued, because that step creates them.
Expr::Expr(const Expr& o) : v_(superficial(o.v_, [] { return Expr(); })) {
  if (o.num_hijos() == 0) return;
  std::vector<std::pair<const Expr*, Expr*>> pila;
  for (std::size_t i = 0; i < o.num_hijos(); ++i) pila.emplace_back(&o.hijo(i), &hijo_mut(i));
  while (!pila.empty()) {
    auto [origen, destino] = pila.back();
    pila.pop_back();
    destino->v_ = superficial(origen->v_, [] { return Expr(); });
    for (std::size_t i = 0; i < origen->num_hijos(); ++i)
      pila.emplace_back(&origen->hijo(i), &destino->hijo_mut(i));
  }
}

Expr& Expr::operator=(const Expr& o) {
  Expr tmp(o);
  v_.swap(tmp.v_);
  return *this;
}

// Through a temporary, so `e = std::move(child of e)` is safe. A node with no
// children cannot own `o`, so it takes `o` in place (the parser's common case).
Expr& Expr::operator=(Expr&& o) noexcept {
  if (num_hijos() == 0) {
    if (&o != this) v_ = std::move(o.v_);
    return *this;
  }
  Expr tmp(std::move(o));
  v_.swap(tmp.v_);
  return *this;
}

// Looks one level down only. Without grandchildren, the default destruction of the boxes goes no
// deeper than one call, so `~Expr` needs no list. Empty boxes, as left by a move or by detaching,
// are skipped.
bool Expr::tiene_nietos() const noexcept {
  bool si = false;
  por_cada_caja(v_, [&](const Caja& c) {
    if (!c.vacia() && c->num_hijos() > 0) si = true;
  });
  return si;
}

Expr::~Expr() {
  // Most nodes are leaves: nothing to detach.
  if (es<Literal>() || es<Variable>() || !tiene_nietos()) return;
  // Detach every descendant onto a list so each is destroyed childless.
  std::vector<std::uintptr_t> pila;
  auto desprender = [&](Expr& e) {
    por_cada_caja(e.v_, [&](Caja& c) {
      if (c.p_ != 0) pila.push_back(std::exchange(c.p_, 0));
    });
  };
  desprender(*this);
  while (!pila.empty()) {
    const std::uintptr_t p = pila.back();
    pila.pop_back();
    // The children must be taken out before the node is released. Its own destructor then finds
    // only empty slots and returns at once instead of descending.
    desprender(*reinterpret_cast<Expr*>(p & ~Caja::kColocada));
    Caja::soltar(p);
  }
}

// ---- Children --------------------------------------------------------------

std::size_t Expr::num_hijos() const noexcept {
  std::size_t n = 0;
  por_cada_caja(v_, [&](const Caja&) { ++n; });
  return n;
}

const Expr& Expr::hijo(std::size_t i) const noexcept {
  return const_cast<Expr*>(this)->hijo_mut(i);
}

// Requires `i < num_hijos()` and a full box in that slot. The index is not checked: a binary node
// answers any nonzero `i` with its right side, and one-child nodes ignore it.
Expr& Expr::hijo_mut(std::size_t i) noexcept {
  return std::visit(
      detail::Sobrecarga{
          [](Literal&) -> Expr& { __builtin_unreachable(); },  // no children to ask for
          [](Variable&) -> Expr& { __builtin_unreachable(); },
          [](Unaria& u) -> Expr& { return *u.hijo; },
          [&](Binaria& b) -> Expr& { return i == 0 ? *b.izq : *b.der; },
          [&](Llamada& ll) -> Expr& { return *ll.args[i]; },
          [](En& en) -> Expr& { return *en.interior; },
      },
      v_);
}

// ---- Equality --------------------------------------------------------------

namespace {

// Compares what a node holds apart from its children. The argument count is part of it, so that
// once two nodes match, their children can be paired index by index without running past the
// shorter list. `escala` is compared separately because it changes how the evaluator reads a
// literal multiplied onto another value.
bool mismo_nodo(const Expr::Variante& a, const Expr::Variante& b) {
  return std::visit(
      [](const auto& x, const auto& y) {
        using T = std::remove_cvref_t<decltype(x)>;
        if constexpr (!std::is_same_v<T, std::remove_cvref_t<decltype(y)>>) {
          return false;
        } else if constexpr (std::is_same_v<T, Expr::Literal>) {
          return x.valor == y.valor && x.valor.escala == y.valor.escala;
        } else if constexpr (std::is_same_v<T, Expr::Variable>) {
          return x.nombre == y.nombre;
        } else if constexpr (es_uno_de<T, Expr::Unaria, Expr::Binaria>) {
          return x.op == y.op;
        } else if constexpr (std::is_same_v<T, Expr::Llamada>) {
          return x.funcion == y.funcion && x.args.size() == y.args.size();
        } else {
          static_assert(std::is_same_v<T, Expr::En>, "a node kind without its comparison");
          return x.unidad == y.unidad;
        }
      },
      a, b);
}

}  // namespace

bool operator==(const Expr& a, const Expr& b) {
  if (!mismo_nodo(a.v_, b.v_)) return false;
  if (a.num_hijos() == 0) return true;
  std::vector<std::pair<const Expr*, const Expr*>> pila;
  for (std::size_t i = 0; i < a.num_hijos(); ++i) pila.emplace_back(&a.hijo(i), &b.hijo(i));
  while (!pila.empty()) {
    auto [x, y] = pila.back();
    pila.pop_back();
    if (!mismo_nodo(x->v_, y->v_)) return false;
    for (std::size_t i = 0; i < x->num_hijos(); ++i) pila.emplace_back(&x->hijo(i), &y->hijo(i));
  }
  return true;
}

// ---- Queries ---------------------------------------------------------------

void Expr::juntar_variables(std::vector<std::string>& lista) const {
  // Every expression node is read once per document sweep, and most trees
  // are a handful of nodes: their walk fits in slots on the stack.
  std::array<const Expr*, 16> cerca;
  std::vector<const Expr*> lejos;
  std::size_t alto = 0;
  // `alto` counts the pending nodes in both stores: positions 0 to 15 live in `cerca` and later
  // ones in `lejos`. The top is therefore in `lejos` exactly when its index is 16 or more.
  const auto meter = [&](const Expr* e) {
    if (alto < cerca.size()) {
      cerca[alto] = e;
    } else {
      lejos.push_back(e);
    }
    ++alto;
  };
  // Whether a name is in the list: by a look along it while the list is
  // short, by a table of its names once it is long (an expression may name
  // thousands of inputs, and a look along for each would cost their count
  // squared).
  constexpr std::size_t kCorta = 32;
  std::unordered_set<std::string> tabla;
  const auto tiene = [&](const std::string& nombre) {
    if (lista.size() <= kCorta) return std::find(lista.begin(), lista.end(), nombre) != lista.end();
    // Filled from the whole list on the first lookup past 32 names, which also takes in names the
    // caller passed in. From then on each new name must go into both, or it would be listed twice.
    if (tabla.empty()) tabla.insert(lista.begin(), lista.end());
    return tabla.contains(nombre);
  };
  meter(this);
  while (alto > 0) {
    --alto;
    const Expr* e = alto < cerca.size() ? cerca[alto] : lejos.back();
    if (alto >= cerca.size()) lejos.pop_back();
    if (const auto* v = e->como<Variable>()) {
      if (!tiene(v->nombre)) {
        lista.push_back(v->nombre);
        if (!tabla.empty()) tabla.insert(v->nombre);
      }
      continue;
    }
    // Children pushed last first, so they come off the list left to right.
    for (std::size_t i = e->num_hijos(); i > 0; --i) meter(&e->hijo(i - 1));
  }
}

// Names come in order of first appearance, each once: b + a*b gives b, a.
std::vector<std::string> Expr::variables_libres() const {
  std::vector<std::string> lista;
  juntar_variables(lista);
  return lista;
}

// Only variable nodes count; a call on literals is constant, since its function name is not a
// variable.
bool Expr::es_constante() const {
  std::vector<const Expr*> pila{this};
  while (!pila.empty()) {
    const Expr* e = pila.back();
    pila.pop_back();
    if (e->es<Variable>()) return false;
    for (std::size_t i = 0; i < e->num_hijos(); ++i) pila.push_back(&e->hijo(i));
  }
  return true;
}

std::size_t Expr::tamano() const {
  std::size_t n = 0;
  // Small trees are counted without allocating.
  if (num_hijos() == 0) return 1;
  std::vector<const Expr*> pila{this};
  while (!pila.empty()) {
    const Expr* e = pila.back();
    pila.pop_back();
    ++n;
    for (std::size_t i = 0; i < e->num_hijos(); ++i) pila.push_back(&e->hijo(i));
  }
  return n;
}

// A lone leaf has depth 1, and 1+2*3 has depth 3. This is not the evaluator's nesting level: a
// left-leaning sum of ten thousand terms is ten thousand deep here, yet the evaluator handles its
// chain at a single level.
std::size_t Expr::profundidad() const {
  std::size_t maxima = 0;
  std::vector<std::pair<const Expr*, std::size_t>> pila{{this, 1}};
  while (!pila.empty()) {
    auto [e, p] = pila.back();
    pila.pop_back();
    maxima = std::max(maxima, p);
    for (std::size_t i = 0; i < e->num_hijos(); ++i) pila.emplace_back(&e->hijo(i), p + 1);
  }
  return maxima;
}

}  // namespace sorvek::expr
