#include "sorvek/expr/simplificar.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sorvek/expr/escalar.hpp"
#include "sorvek/expr/eval.hpp"
#include "sorvek/expr/parse.hpp"
#include "sorvek/expr/recorrido_p.hpp"
#include "sorvek/expr/render.hpp"
#include "sorvek/expr/sobrecarga_p.hpp"

namespace sorvek::expr::simplificar {

namespace {

const Valor* literal_adimensional(const Expr& e) {
  const auto* l = e.como<Expr::Literal>();
  return l && l->valor.dimension.es_adimensional() ? &l->valor : nullptr;
}

bool magnitud_cero(const Magnitud& m) {
  if (const auto* d = m.decimal()) return d->is_zero();
  const double* x = m.binario();
  return x != nullptr && *x == 0.0;  // ±0.0; a NaN is not zero
}

bool exacto_igual(const Magnitud& m, std::int64_t n) {
  const auto* d = m.decimal();
  return d && *d == platform::Decimal::from_int64(n);
}

bool es_cero(const Expr& e) {
  const Valor* v = literal_adimensional(e);
  return v && magnitud_cero(v->magnitud);
}
bool es_uno(const Expr& e) {
  const Valor* v = literal_adimensional(e);
  return v && exacto_igual(v->magnitud, 1);
}
bool es_menos_uno_adim(const Expr& e) {
  const Valor* v = literal_adimensional(e);
  return v && exacto_igual(v->magnitud, -1);
}

Expr numero(Magnitud m) { return Expr::literal(Valor::numero(m)); }
Expr plano(std::int64_t n) { return numero(Magnitud::entero(n)); }

// ---- Folding of two literals ----------------------------------------------

std::optional<Valor> plegar_literales(OpBin op, const Valor& a, const Valor& b) {
  auto tomar = [](ResultadoValor r) -> std::optional<Valor> {
    if (!r) return std::nullopt;
    return std::move(*r);
  };
  const ClaseOp clase = clase_de(op);
  if (const auto* c = std::get_if<OpComparacion>(&clase)) {
    auto orden = Valor::comparar(a, b);
    if (!orden) return std::nullopt;
    return Valor::numero(Magnitud::entero(se_cumple(*c, *orden) ? 1 : 0));
  }
  switch (std::get<OpAritmetica>(clase)) {
    case OpAritmetica::Suma:
      return tomar(Valor::suma(a, b));
    case OpAritmetica::Resta:
      return tomar(Valor::resta(a, b));
    case OpAritmetica::Mult:
      return tomar(Valor::mult_literal(a, b));
    case OpAritmetica::Div:
      return tomar(Valor::div(a, b));
    case OpAritmetica::Pot:
      return tomar(Valor::pot(a, b));
    case OpAritmetica::Mod: {
      const Valor args[] = {a, b};
      return tomar(escalar::aplicar("mod", args));
    }
  }
  return std::nullopt;
}

// ---- Collection of like terms ----------------------------------------------

struct Termino {
  const Expr* e;
  bool negativo;
};

// The signed terms of l and of r (negated for a difference), left to right.
std::vector<Termino> extraer_terminos(const Expr& l, const Expr& r, bool resta) {
  std::vector<Termino> out;
  std::vector<Termino> pila{{&r, resta}, {&l, false}};
  while (!pila.empty()) {
    const Termino t = pila.back();
    pila.pop_back();
    if (const auto* u = t.e->como<Expr::Unaria>(); u && u->op == OpUn::Neg) {
      pila.push_back({&*u->hijo, !t.negativo});
    } else if (const auto* b = t.e->como<Expr::Binaria>();
               b && (b->op == OpBin::Suma || b->op == OpBin::Resta)) {
      pila.push_back({&*b->der, b->op == OpBin::Resta ? !t.negativo : t.negativo});
      pila.push_back({&*b->izq, t.negativo});
    } else {
      out.push_back(t);
    }
  }
  return out;
}

struct Par {
  Magnitud coef;
  Expr base;
};

// A pair being collected, with the signed terms collected into it, to write
// out as they were when the coefficient has no literal that reads back as
// itself.
struct Grupo {
  Par par;
  std::vector<Termino> terminos;
};

// «u °C»: a reading of u, whose factors are no coefficients of the reading
// ((2 x) °C is not twice x °C).
bool es_lectura(const Expr::Binaria& b) {
  const auto* l = b.der->como<Expr::Literal>();
  return l && l->valor.escala_de_uno();
}

// Products deeper than this are taken as one opaque term.
constexpr int kProfundidadFactor = 200;

// A term as coefficient times base; none when a coefficient cannot be formed
// (an overflow, or a division by a zero literal).
std::optional<Par> factor_numerico(const Expr& t, int prof = 0) {
  if (const Valor* v = literal_adimensional(t)) return Par{v->magnitud, plano(1)};
  // A zero quantity (0 km, folded from a derivative's 0 * 1 km) is a term that
  // cancelled; it keeps its dimension for the zero of a sum that all cancels.
  // A reading of absolute zero (-273.15 °C) is no such zero.
  if (const auto* l = t.como<Expr::Literal>();
      l && magnitud_cero(l->valor.magnitud) && !l->valor.es_lectura())
    return Par{Magnitud::entero(0), t};
  if (prof < kProfundidadFactor) {
    if (const auto* u = t.como<Expr::Unaria>(); u && u->op == OpUn::Neg) {
      auto p = factor_numerico(*u->hijo, prof + 1);
      if (p) p->coef = p->coef.negada();
      return p;
    }
    if (const auto* b = t.como<Expr::Binaria>(); b && b->op == OpBin::Mult && !es_lectura(*b)) {
      auto a = factor_numerico(*b->izq, prof + 1);
      if (!a) return std::nullopt;
      auto c = factor_numerico(*b->der, prof + 1);
      if (!c) return std::nullopt;
      auto coef = a->coef.mult(c->coef);
      if (!coef) return std::nullopt;
      if (es_uno(a->base)) return Par{*coef, std::move(c->base)};
      if (es_uno(c->base)) return Par{*coef, std::move(a->base)};
      return Par{*coef, Expr::binaria(OpBin::Mult, std::move(a->base), std::move(c->base))};
    }
  }
  if (const auto* b = t.como<Expr::Binaria>(); b && b->op == OpBin::Div) {
    std::optional<Magnitud> coef;
    if (const Valor* d = literal_adimensional(*b->der)) {
      auto c = Magnitud::entero(1).div(d->magnitud);
      if (!c) return std::nullopt;
      coef = *c;
    }
    // A zero over anything is a term that cancelled (a derivative's quotient
    // rule over constants: (0 kg) / (7 kg)^2).
    if (prof < kProfundidadFactor) {
      if (auto arriba = factor_numerico(*b->izq, prof + 1); arriba && magnitud_cero(arriba->coef))
        return Par{Magnitud::entero(0), t};
    }
    if (coef) return Par{*coef, *b->izq};
  }
  return Par{Magnitud::entero(1), t};
}

Expr termino(const Magnitud& coef, Expr base) {
  if (exacto_igual(coef, 1)) return base;
  if (exacto_igual(coef, -1)) return Expr::unaria(OpUn::Neg, std::move(base));
  if (es_uno(base)) return numero(coef);
  return Expr::binaria(OpBin::Mult, numero(coef), std::move(base));
}

bool se_escribe(const Valor& v);

// How many literals with a dimension the tree holds.
std::size_t literales_con_unidad(const Expr& e) {
  std::size_t n = 0;
  std::vector<const Expr*> pila{&e};
  while (!pila.empty()) {
    const Expr* x = pila.back();
    pila.pop_back();
    if (const auto* l = x->como<Expr::Literal>(); l && !l->valor.dimension.es_adimensional()) ++n;
    for (std::size_t i = 0; i < x->num_hijos(); ++i) pila.push_back(&x->hijo(i));
  }
  return n;
}

// The zero of a sum whose terms all cancelled. Every term of a sum that
// evaluates has the sum's dimension, and so has its base: zero times a base
// is that zero. A derivative's terms disagree, though: where it took a
// quantity's derivative as a plain 0 its term lost that quantity's unit, so
// the base that keeps the most quantities is taken.
Expr cero_de(std::vector<Grupo>& grupos) {
  auto mejor = grupos.begin();
  std::size_t mas = literales_con_unidad(mejor->par.base);
  for (auto it = std::next(grupos.begin()); it != grupos.end(); ++it) {
    if (const std::size_t n = literales_con_unidad(it->par.base); n > mas) {
      mejor = it;
      mas = n;
    }
  }
  // A literal's zero is shown in its unit, but a reading's (a temperature on
  // a scale) is the interval 0 K, not absolute zero.
  if (const auto* l = mejor->par.base.como<Expr::Literal>()) {
    const Valor& v = l->valor;
    return Expr::literal(
        Valor{Magnitud::entero(0), v.dimension, v.es_lectura() ? Presentacion{} : v.presentacion});
  }
  return Expr::binaria(OpBin::Mult, plano(0), std::move(mejor->par.base));
}

// The terms of one pair as they were before collection, joined onto `out`.
void juntar_terminos(std::optional<Expr>& out, const std::vector<Termino>& terminos) {
  for (const Termino& t : terminos) {
    if (!out) {
      out = t.negativo ? Expr::unaria(OpUn::Neg, *t.e) : *t.e;
    } else {
      out = Expr::binaria(t.negativo ? OpBin::Resta : OpBin::Suma, std::move(*out), *t.e);
    }
  }
}

// l + r or l - r with like terms collected. A coefficient that cannot be
// formed leaves the sum as it is rather than losing the term; one that no
// literal writes back (a binary64 such as 1/3, whose digits read back exact)
// leaves its terms as they were. Terms that cancel are dropped: in a sum that
// evaluates, every term has the sum's dimension, so the others still carry
// it; when all of them cancel, the sum is the zero of that dimension (a plain
// 0 for a sum known to be dimensionless, `adim`).
Expr recolectar(Expr l, Expr r, bool resta, bool adim) {
  std::vector<Grupo> grupos;
  bool ok = true;
  for (const Termino& t : extraer_terminos(l, r, resta)) {
    auto p = factor_numerico(*t.e);
    if (!p) {
      ok = false;
      break;
    }
    if (t.negativo) p->coef = p->coef.negada();
    auto igual = std::find_if(grupos.begin(), grupos.end(),
                              [&](const Grupo& g) { return g.par.base == p->base; });
    if (igual == grupos.end()) {
      grupos.push_back(Grupo{std::move(*p), {t}});
      continue;
    }
    auto s = igual->par.coef.suma(p->coef);
    if (!s) {
      ok = false;
      break;
    }
    igual->par.coef = *s;
    igual->terminos.push_back(t);
  }
  if (!ok) return Expr::binaria(resta ? OpBin::Resta : OpBin::Suma, std::move(l), std::move(r));

  const auto cancelado = [](const Grupo& g) { return magnitud_cero(g.par.coef); };
  if (std::all_of(grupos.begin(), grupos.end(), cancelado)) {
    return adim ? plano(0) : cero_de(grupos);
  }
  std::erase_if(grupos, cancelado);
  std::optional<Expr> out;
  for (Grupo& g : grupos) {
    Par& p = g.par;
    if (!p.coef.es_exacto() && !se_escribe(Valor::numero(p.coef))) {
      juntar_terminos(out, g.terminos);
      continue;
    }
    const bool menor = out && p.coef.comparar(Magnitud()) == std::weak_ordering::less;
    if (!out) {
      out = termino(p.coef, std::move(p.base));
    } else if (menor) {
      out =
          Expr::binaria(OpBin::Resta, std::move(*out), termino(p.coef.negada(), std::move(p.base)));
    } else {
      out = Expr::binaria(OpBin::Suma, std::move(*out), termino(p.coef, std::move(p.base)));
    }
  }
  return std::move(*out);
}

// ---- One node, its children already simplified ------------------------------

// A simplified subtree, and whether it is known to be a plain number whenever
// it evaluates. Rewrites that drop an operand (x * 0 to 0) would otherwise
// drop its dimension too.
struct Simple {
  Expr e;
  bool adim;
};

Expr legible(const Expr::Literal& l);

// Whether a folded value can stand as a literal: its printed form reads back
// as this very value, exactness and display unit included. A binary64 is
// printed in digits, which read back exact (1/3, pi h), and a value shown in
// a unit it is no exact decimal of prints rounded (1 h / 18): those stay as
// the operations that make them. No literal writes an infinity or a NaN.
bool se_escribe(const Valor& v) {
  const double* x = v.magnitud.binario();
  if (x != nullptr && !std::isfinite(*x)) return false;
  auto leido = parse::parsear(render::render(legible(Expr::Literal{v})));
  if (!leido) return false;
  auto otra_vez = eval::evaluar(*leido, SinVariables{});
  return otra_vez && *otra_vez == v && otra_vez->se_muestra_exacto() == v.se_muestra_exacto();
}

// `interior`: the node is an operand of a sum or difference, which collects
// the terms of the whole chain at once.
Expr binaria(OpBin op, Simple a, Simple b, bool interior) {
  Expr& l = a.e;
  Expr& r = b.e;
  // Two literals fold when the operation succeeds. A zero keeps its
  // dimension unless it has none, and an infinite or NaN result is not
  // folded: no literal could write it.
  const auto* la = l.como<Expr::Literal>();
  const auto* lb = r.como<Expr::Literal>();
  if (la && lb) {
    if (auto v = plegar_literales(op, la->valor, lb->valor); v && se_escribe(*v)) {
      if (magnitud_cero(v->magnitud) && v->dimension.es_adimensional()) return plano(0);
      return Expr::literal(std::move(*v));
    }
  }
  // Identities, first match wins; a remainder and the comparisons have none.
  const ClaseOp clase = clase_de(op);
  const auto* aritmetica = std::get_if<OpAritmetica>(&clase);
  if (aritmetica == nullptr) return Expr::binaria(op, std::move(l), std::move(r));
  switch (*aritmetica) {
    // The top of a chain collects its terms, zeros included; the links below
    // it only drop their zero operands.
    case OpAritmetica::Suma:
      if (!interior) return recolectar(std::move(l), std::move(r), false, a.adim || b.adim);
      if (es_cero(l)) return std::move(r);
      if (es_cero(r)) return std::move(l);
      break;
    case OpAritmetica::Resta:
      if (!interior) return recolectar(std::move(l), std::move(r), true, a.adim || b.adim);
      if (es_cero(r)) return std::move(l);
      if (es_cero(l)) return Expr::unaria(OpUn::Neg, std::move(r));
      break;
    case OpAritmetica::Mult:
      if ((es_cero(l) && b.adim) || (es_cero(r) && a.adim)) return plano(0);
      if (es_uno(l)) return std::move(r);
      if (es_uno(r)) return std::move(l);
      if (es_menos_uno_adim(l)) return Expr::unaria(OpUn::Neg, std::move(r));
      if (es_menos_uno_adim(r)) return Expr::unaria(OpUn::Neg, std::move(l));
      break;
    case OpAritmetica::Div:
      if (es_cero(l) && b.adim) return plano(0);
      if (es_uno(r)) return std::move(l);
      if (l == r) return plano(1);
      break;
    case OpAritmetica::Pot:
      if (es_uno(r)) return std::move(l);
      if (es_cero(r)) return plano(1);
      if (es_uno(l)) return plano(1);
      break;
    case OpAritmetica::Mod:
      break;
  }
  return Expr::binaria(op, std::move(l), std::move(r));
}

// Whether the node's value is a plain number whenever it evaluates, from
// what is known of its children.
bool adimensional(const Expr& nodo, std::span<const Simple> h) {
  auto todos = [&] {
    return std::all_of(h.begin(), h.end(), [](const Simple& x) { return x.adim; });
  };
  return std::visit(detail::Sobrecarga{
                        [](const Expr::Literal& l) { return l.valor.dimension.es_adimensional(); },
                        [](const Expr::Variable&) { return false; },
                        [&](const Expr::Unaria&) { return h[0].adim; },
                        [&](const Expr::Binaria& b) {
                          const ClaseOp clase = clase_de(b.op);
                          const auto* a = std::get_if<OpAritmetica>(&clase);
                          if (a == nullptr) return true;  // a comparison answers 0 or 1
                          switch (*a) {
                            // Both sides share the dimension, or it does not evaluate.
                            case OpAritmetica::Suma:
                            case OpAritmetica::Resta:
                            case OpAritmetica::Mod:
                              return h[0].adim || h[1].adim;
                            case OpAritmetica::Mult:
                            case OpAritmetica::Div:
                              return h[0].adim && h[1].adim;
                            case OpAritmetica::Pot:
                              return h[0].adim;
                          }
                          __builtin_unreachable();
                        },
                        // These answer with a plain number or not at all; the others keep
                        // their arguments' dimension, and none gives plain arguments one.
                        [&](const Expr::Llamada& ll) {
                          static constexpr std::string_view kPlanas[] = {
                              "sin",   "cos",   "tan",  "asin", "acos", "atan",
                              "atan2", "sinh",  "cosh", "tanh", "exp",  "ln",
                              "log",   "log10", "log2", "cbrt", "signo"};
                          return std::find(std::begin(kPlanas), std::end(kPlanas), ll.funcion) !=
                                     std::end(kPlanas) ||
                                 todos();
                        },
                        [](const Expr::En& en) { return en.unidad->dimension.es_adimensional(); },
                    },
                    nodo.variante());
}

bool es_suma(const Expr* e) {
  const auto* b = e ? e->como<Expr::Binaria>() : nullptr;
  return b && (b->op == OpBin::Suma || b->op == OpBin::Resta);
}

Expr unaria(OpUn op, Expr s) {
  switch (op) {
    case OpUn::Mas:
      return s;
    case OpUn::Neg:
      if (const auto* l = s.como<Expr::Literal>(); l && se_escribe(l->valor.neg()))
        return Expr::literal(l->valor.neg());
      if (const auto* u = s.como<Expr::Unaria>(); u && u->op == OpUn::Neg)
        return std::move(s).extraer(0);
      return Expr::unaria(OpUn::Neg, std::move(s));
    case OpUn::Porciento:
      if (const auto* l = s.como<Expr::Literal>()) {
        if (auto v = Valor::div(l->valor, Valor::numero(Magnitud::entero(100)));
            v && se_escribe(*v))
          return Expr::literal(std::move(*v));
      }
      return Expr::unaria(OpUn::Porciento, std::move(s));
  }
  return s;
}

// A folded literal as the parser would give its printed text back: printing
// and reading again then gives the same tree. The parser has no negative
// numbers, so a negative literal is the negation of its size; and a unit
// text written after a number is a display unit, so a literal shown in base
// symbols («500000 1/m») takes the unit its text reads back with.
Expr legible(const Expr::Literal& l) {
  const Valor& v = l.valor;
  // The sign the literal prints with: a reading's, of the number it shows.
  const auto mostrada = v.en_presentacion();
  const Magnitud& impresa = mostrada ? *mostrada : v.magnitud;
  if (std::signbit(impresa.a_f64()) && !magnitud_cero(impresa)) {
    Valor tamano = v.neg();
    return Expr::unaria(OpUn::Neg, legible(Expr::Literal{std::move(tamano)}));
  }
  Expr e = Expr::literal(v);
  if (v.presentacion || v.dimension.es_adimensional()) return e;
  auto leido = parse::parsear(render::render(e));
  if (!leido) return e;
  const auto* otro = leido->como<Expr::Literal>();
  if (otro == nullptr || !(otro->valor.magnitud == v.magnitud) ||
      !(otro->valor.dimension == v.dimension)) {
    return e;
  }
  return std::move(*leido);
}

// The whole tree with every literal made `legible`, without recursion.
Expr legibles(const Expr& raiz) {
  auto paso = [](const Expr& nodo, std::span<Expr> h) -> Expr {
    if (const auto* l = nodo.como<Expr::Literal>()) return legible(*l);
    if (nodo.es<Expr::Variable>()) return nodo;
    if (const auto* u = nodo.como<Expr::Unaria>()) return Expr::unaria(u->op, std::move(h[0]));
    if (const auto* b = nodo.como<Expr::Binaria>()) {
      return Expr::binaria(b->op, std::move(h[0]), std::move(h[1]));
    }
    if (const auto* ll = nodo.como<Expr::Llamada>()) {
      return Expr::llamada(ll->funcion, std::vector<Expr>(std::make_move_iterator(h.begin()),
                                                          std::make_move_iterator(h.end())));
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"  // GCC 12 cannot see a boxed unit is never null
    return Expr::en(std::move(h[0]), *nodo.como<Expr::En>()->unidad);
#pragma GCC diagnostic pop
  };
  return detail::plegar<Expr>(raiz, paso);
}

}  // namespace

// Bottom-up without recursion over the tree; each node sees its children
// already simplified. A chain of sums and differences collects its terms once,
// at its top, so a long chain costs no more than its terms.
Expr simplificar(const Expr& e) {
  auto paso = [](const Expr& nodo, std::span<Simple> h, const Expr* padre) -> Simple {
    const bool adim = adimensional(nodo, h);
    if (nodo.es<Expr::Literal>() || nodo.es<Expr::Variable>()) return {nodo, adim};
    if (const auto* u = nodo.como<Expr::Unaria>()) return {unaria(u->op, std::move(h[0].e)), adim};
    if (const auto* b = nodo.como<Expr::Binaria>()) {
      const bool interior = es_suma(&nodo) && es_suma(padre);
      return {binaria(b->op, std::move(h[0]), std::move(h[1]), interior), adim};
    }
    if (const auto* ll = nodo.como<Expr::Llamada>()) {
      // Calls are never evaluated, even on literals.
      std::vector<Expr> args;
      args.reserve(h.size());
      for (auto& a : h) args.push_back(std::move(a.e));
      return {Expr::llamada(ll->funcion, std::move(args)), adim};
    }
    const auto& en = *nodo.como<Expr::En>();
    if (const auto* l = h[0].e.como<Expr::Literal>()) {
      if (auto v = l->valor.presentar_en(*en.unidad); v && se_escribe(*v))
        return {Expr::literal(std::move(*v)), adim};
    }
    return {Expr::en(std::move(h[0].e), *en.unidad), adim};
  };
  return legibles(detail::plegar<Simple>(e, paso).e);
}

}  // namespace sorvek::expr::simplificar
