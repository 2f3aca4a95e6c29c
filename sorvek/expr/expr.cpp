#include "sorvek/expr/expr.hpp"

#include <algorithm>
#include <utility>

namespace sorvek::expr {

namespace {

// Calls `f` on each child slot of `v`, in order.
template <class V, class F>
void por_cada_caja(V& v, F&& f) {
  switch (v.index()) {
    case 2:
      f(std::get<2>(v).hijo);
      break;
    case 3:
      f(std::get<3>(v).izq);
      f(std::get<3>(v).der);
      break;
    case 4:
      for (auto& a : std::get<4>(v).args) f(a);
      break;
    case 5:
      f(std::get<5>(v).interior);
      break;
    default:
      break;
  }
}

}  // namespace

// ---- Caja ------------------------------------------------------------------

Caja::Caja(Expr e) : p_(std::make_unique<Expr>(std::move(e))) {}
Caja::Caja(const Caja& o) : p_(o.p_ ? std::make_unique<Expr>(*o.p_) : nullptr) {}
Caja& Caja::operator=(const Caja& o) {
  Caja tmp(o);
  p_.swap(tmp.p_);
  return *this;
}
// Releases before deleting, so a child of the old tree may be assigned in.
Caja& Caja::operator=(Caja&& o) noexcept {
  std::unique_ptr<Expr> viejo = std::move(p_);
  p_ = std::move(o.p_);
  return *this;
}
Caja::~Caja() = default;

bool operator==(const Caja& a, const Caja& b) {
  if (a.p_ == nullptr || b.p_ == nullptr) return a.p_ == b.p_;
  return *a.p_ == *b.p_;
}

// ---- Construction ----------------------------------------------------------

Expr Expr::literal(Valor v) {
  return Expr(Variante(std::in_place_index<0>, Literal{std::move(v)}));
}
Expr Expr::variable(std::string nombre) {
  return Expr(Variante(std::in_place_index<1>, Variable{std::move(nombre)}));
}
Expr Expr::unaria(OpUn op, Expr hijo) {
  return Expr(Variante(std::in_place_index<2>, Unaria{op, Caja(std::move(hijo))}));
}
Expr Expr::binaria(OpBin op, Expr izq, Expr der) {
  return Expr(
      Variante(std::in_place_index<3>, Binaria{op, Caja(std::move(izq)), Caja(std::move(der))}));
}
Expr Expr::llamada(std::string funcion, std::vector<Expr> args) {
  std::vector<Caja> cajas;
  cajas.reserve(args.size());
  for (auto& a : args) cajas.emplace_back(std::move(a));
  return Expr(Variante(std::in_place_index<4>, Llamada{std::move(funcion), std::move(cajas)}));
}
Expr Expr::en(Expr interior, Unidad unidad) {
  return Expr(Variante(std::in_place_index<5>, En{Caja(std::move(interior)), std::move(unidad)}));
}

// ---- Copy, assignment, destruction without recursion ----------------------

namespace {

// The node's own fields, with fresh placeholder children.
Expr::Variante superficial(const Expr::Variante& v, Expr (*hueco)()) {
  switch (v.index()) {
    case 0:
      return std::get<0>(v);
    case 1:
      return std::get<1>(v);
    case 2:
      return Expr::Unaria{std::get<2>(v).op, Caja(hueco())};
    case 3:
      return Expr::Binaria{std::get<3>(v).op, Caja(hueco()), Caja(hueco())};
    case 4: {
      const auto& l = std::get<4>(v);
      Expr::Llamada c{l.funcion, {}};
      c.args.reserve(l.args.size());
      for (std::size_t i = 0; i < l.args.size(); ++i) c.args.emplace_back(hueco());
      return c;
    }
    default:
      return Expr::En{Caja(hueco()), std::get<5>(v).unidad};
  }
}

}  // namespace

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

bool Expr::tiene_nietos() const noexcept {
  bool si = false;
  por_cada_caja(v_, [&](const Caja& c) {
    if (!c.vacia() && c->num_hijos() > 0) si = true;
  });
  return si;
}

Expr::~Expr() {
  if (!tiene_nietos()) return;
  // Detach every descendant onto a list so each is destroyed childless.
  std::vector<std::unique_ptr<Expr>> pila;
  auto soltar = [&](Expr& e) {
    por_cada_caja(e.v_, [&](Caja& c) {
      if (c.p_) pila.push_back(std::move(c.p_));
    });
  };
  soltar(*this);
  while (!pila.empty()) {
    std::unique_ptr<Expr> e = std::move(pila.back());
    pila.pop_back();
    soltar(*e);
  }
}

// ---- Children --------------------------------------------------------------

std::size_t Expr::num_hijos() const noexcept {
  switch (v_.index()) {
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return std::get<4>(v_).args.size();
    case 5:
      return 1;
    default:
      return 0;
  }
}

const Expr& Expr::hijo(std::size_t i) const noexcept {
  return const_cast<Expr*>(this)->hijo_mut(i);
}

Expr& Expr::hijo_mut(std::size_t i) noexcept {
  switch (v_.index()) {
    case 2:
      return *std::get<2>(v_).hijo;
    case 3:
      return i == 0 ? *std::get<3>(v_).izq : *std::get<3>(v_).der;
    case 4:
      return *std::get<4>(v_).args[i];
    default:
      return *std::get<5>(v_).interior;
  }
}

// ---- Equality --------------------------------------------------------------

namespace {

bool mismo_nodo(const Expr::Variante& a, const Expr::Variante& b) {
  if (a.index() != b.index()) return false;
  switch (a.index()) {
    case 0:
      return std::get<0>(a).valor == std::get<0>(b).valor;
    case 1:
      return std::get<1>(a).nombre == std::get<1>(b).nombre;
    case 2:
      return std::get<2>(a).op == std::get<2>(b).op;
    case 3:
      return std::get<3>(a).op == std::get<3>(b).op;
    case 4:
      return std::get<4>(a).funcion == std::get<4>(b).funcion &&
             std::get<4>(a).args.size() == std::get<4>(b).args.size();
    default:
      return std::get<5>(a).unidad == std::get<5>(b).unidad;
  }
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
  std::vector<const Expr*> pila{this};
  while (!pila.empty()) {
    const Expr* e = pila.back();
    pila.pop_back();
    if (const auto* v = e->como<Variable>()) {
      if (std::find(lista.begin(), lista.end(), v->nombre) == lista.end())
        lista.push_back(v->nombre);
      continue;
    }
    // Children pushed last first, so they come off the list left to right.
    for (std::size_t i = e->num_hijos(); i > 0; --i) pila.push_back(&e->hijo(i - 1));
  }
}

std::vector<std::string> Expr::variables_libres() const {
  std::vector<std::string> lista;
  juntar_variables(lista);
  return lista;
}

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
