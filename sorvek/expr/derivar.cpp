#include "sorvek/expr/derivar.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "sorvek/expr/recorrido_p.hpp"

namespace sorvek::expr::derivar {

Expr suma(Expr a, Expr b) { return Expr::binaria(OpBin::Suma, std::move(a), std::move(b)); }
Expr resta(Expr a, Expr b) { return Expr::binaria(OpBin::Resta, std::move(a), std::move(b)); }
Expr mult(Expr a, Expr b) { return Expr::binaria(OpBin::Mult, std::move(a), std::move(b)); }
Expr div(Expr a, Expr b) { return Expr::binaria(OpBin::Div, std::move(a), std::move(b)); }
Expr pot(Expr a, Expr b) { return Expr::binaria(OpBin::Pot, std::move(a), std::move(b)); }
Expr llama(std::string funcion, std::vector<Expr> args) {
  return Expr::llamada(std::move(funcion), std::move(args));
}

namespace {

Expr n(std::int64_t v) { return Expr::literal(Valor::numero(Magnitud::entero(v))); }
// A one-argument list, moved in (a braced list would copy the tree).
std::vector<Expr> solo(Expr u) {
  std::vector<Expr> v;
  v.push_back(std::move(u));
  return v;
}
Expr ln(Expr u) { return llama("ln", solo(std::move(u))); }
Expr neg(Expr u) { return Expr::unaria(OpUn::Neg, std::move(u)); }

// A node's derivative, and whether the node mentions the variable.
struct Parcial {
  Expr d;
  bool dep;
};

std::vector<Expr> copia_args(const Expr::Llamada& ll) {
  std::vector<Expr> args;
  args.reserve(ll.args.size());
  for (const auto& a : ll.args) args.push_back(*a);
  return args;
}

Expr derivar_potencia(const Expr& u, const Expr& v, Parcial& pu, Parcial& pv) {
  // 1. Constant exponent: v·u^(v-1)·du.
  if (!pv.dep) return mult(mult(v, pot(u, resta(v, n(1)))), std::move(pu.d));
  // 2. Both vary: u^v·(dv·ln u + v·du/u).
  if (pu.dep)
    return mult(pot(u, v), suma(mult(std::move(pv.d), ln(u)), div(mult(v, std::move(pu.d)), u)));
  // 3. Constant base: u^v·ln u·dv.
  return mult(mult(pot(u, v), ln(u)), std::move(pv.d));
}

Expr derivar_llamada(const Expr::Llamada& ll, std::span<Parcial> hijos) {
  // A differentiable function called without arguments (the evaluator
  // rejects it) has nothing to differentiate: 0.
  if (ll.args.empty()) return n(0);
  const std::string& f = ll.funcion;
  const Expr& u = *ll.args[0];
  Expr du = std::move(hijos[0].d);
  auto cuadrado = [](const Expr& x) { return pot(x, n(2)); };
  if (f == "ln") return div(std::move(du), u);
  if (f == "log") {
    if (ll.args.size() == 1) return div(std::move(du), mult(u, ln(n(10))));
    if (hijos[1].dep) return n(0);
    return div(std::move(du), mult(u, ln(*ll.args[1])));
  }
  if (f == "log10") return div(std::move(du), mult(u, ln(n(10))));
  if (f == "log2") return div(std::move(du), mult(u, ln(n(2))));
  if (f == "exp") return mult(llama("exp", copia_args(ll)), std::move(du));
  if (f == "sin") return mult(llama("cos", copia_args(ll)), std::move(du));
  // Negations, not a literal -1: the parser reads "-1" as the negation of 1,
  // so a printed derivative reads back as the same tree.
  if (f == "cos") return neg(mult(llama("sin", copia_args(ll)), std::move(du)));
  if (f == "tan") return div(std::move(du), cuadrado(llama("cos", copia_args(ll))));
  if (f == "asin") return div(std::move(du), llama("sqrt", solo(resta(n(1), cuadrado(u)))));
  if (f == "acos") return neg(div(std::move(du), llama("sqrt", solo(resta(n(1), cuadrado(u))))));
  if (f == "atan") return div(std::move(du), suma(n(1), cuadrado(u)));
  if (f == "sinh") return mult(llama("cosh", copia_args(ll)), std::move(du));
  if (f == "cosh") return mult(llama("sinh", copia_args(ll)), std::move(du));
  if (f == "tanh") return div(std::move(du), cuadrado(llama("cosh", copia_args(ll))));
  if (f == "sqrt") return div(std::move(du), mult(n(2), llama("sqrt", copia_args(ll))));
  // cbrt(u)², not u^(2/3): a power with a fractional exponent is undefined
  // below zero, where the cube root and its derivative are not.
  if (f == "cbrt") return div(std::move(du), mult(n(3), cuadrado(llama("cbrt", copia_args(ll)))));
  if (f == "abs") return mult(llama("signo", copia_args(ll)), std::move(du));
  // Piecewise constant, several-argument or unknown functions.
  return n(0);
}

// One degree of a temperature scale, an interval, in base units. A degree
// no decimal holds (5/9 K) is written as its quotient: a binary64 literal
// would print as digits that read back exact.
std::optional<Expr> grado(const Unidad& escala) {
  auto g = escala.intervalo_a_base(Magnitud::entero(1));
  if (!g) return std::nullopt;
  const Factor::Exacto* f = escala.factor.como_exacto();
  if (g->es_exacto() || f == nullptr) return Expr::literal(Valor{*g, escala.dimension, {}});
  return div(Expr::literal(Valor{Magnitud::exacto(f->num), escala.dimension, {}}),
             Expr::literal(Valor::numero(Magnitud::exacto(f->den))));
}

}  // namespace

// Bottom-up over the tree without recursion: each node combines the
// derivatives of its children, so depth is no concern.
Expr derivar(const Expr& e, std::string_view nombre) {
  auto paso = [&](const Expr& nodo, std::span<Parcial> h) -> Parcial {
    bool dep = false;
    for (const auto& p : h) dep = dep || p.dep;
    if (const auto* v = nodo.como<Expr::Variable>()) {
      const bool es = v->nombre == nombre;
      return {n(es ? 1 : 0), es};
    }
    if (nodo.es<Expr::Literal>()) return {n(0), false};
    if (const auto* u = nodo.como<Expr::Unaria>()) {
      switch (u->op) {
        case OpUn::Mas:
          return {std::move(h[0].d), dep};
        case OpUn::Neg:
          return {Expr::unaria(OpUn::Neg, std::move(h[0].d)), dep};
        case OpUn::Porciento:
          return {div(std::move(h[0].d), n(100)), dep};
      }
    }
    if (const auto* b = nodo.como<Expr::Binaria>()) {
      const Expr& u = *b->izq;
      const Expr& v = *b->der;
      Expr& du = h[0].d;
      Expr& dv = h[1].d;
      // A comparison, like a remainder, is piecewise constant.
      const ClaseOp clase = clase_de(b->op);
      const auto* a = std::get_if<OpAritmetica>(&clase);
      if (a == nullptr) return {n(0), dep};
      switch (*a) {
        case OpAritmetica::Suma:
          return {suma(std::move(du), std::move(dv)), dep};
        case OpAritmetica::Resta:
          return {resta(std::move(du), std::move(dv)), dep};
        case OpAritmetica::Mult:
          // A reading «u °C» grows by one degree, an interval, per unit of u.
          if (const auto* l = v.como<Expr::Literal>(); l && l->valor.escala_de_uno()) {
            if (auto g = grado(*l->valor.escala_de_uno()))
              return {mult(std::move(du), std::move(*g)), dep};
          }
          return {suma(mult(std::move(du), v), mult(u, std::move(dv))), dep};
        case OpAritmetica::Div:
          return {div(resta(mult(std::move(du), v), mult(u, std::move(dv))), pot(v, n(2))), dep};
        case OpAritmetica::Pot:
          return {derivar_potencia(u, v, h[0], h[1]), dep};
        case OpAritmetica::Mod:
          return {n(0), dep};  // piecewise constant
      }
    }
    if (const auto* ll = nodo.como<Expr::Llamada>()) return {derivar_llamada(*ll, h), dep};
    // A conversion only changes how the value is shown.
    return {std::move(h[0].d), dep};
  };
  return detail::plegar<Parcial>(e, paso).d;
}

std::vector<Expr> gradiente(const Expr& e, std::span<const std::string> nombres) {
  std::vector<Expr> out;
  out.reserve(nombres.size());
  for (const auto& nombre : nombres) out.push_back(derivar(e, nombre));
  return out;
}

bool depende(const Expr& e, std::string_view nombre) {
  std::vector<const Expr*> pila{&e};
  while (!pila.empty()) {
    const Expr* x = pila.back();
    pila.pop_back();
    if (const auto* v = x->como<Expr::Variable>(); v && v->nombre == nombre) return true;
    for (std::size_t i = 0; i < x->num_hijos(); ++i) pila.push_back(&x->hijo(i));
  }
  return false;
}

}  // namespace sorvek::expr::derivar
